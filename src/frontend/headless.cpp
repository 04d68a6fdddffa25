#include "frontend/headless.h"

#include <algorithm>
#include <fstream>
#include <ostream>
#include <string>

#include "frontend/image_io.h"
#include "frontend/trace_writer.h"
#include "frontend/wav_io.h"

namespace kbfront {

namespace {

class HeadlessHost final : public kbpc::Host {
 public:
  HeadlessHost(kbpc::Machine& machine, const HeadlessOptions& options, const KeyScript& keys,
               std::ostream& out, std::ostream& err)
      : machine_(machine), options_(options), feeder_(keys), out_(out), err_(err) {
    shots_ = options.screenshots;
    std::stable_sort(shots_.begin(), shots_.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
  }

  bool open_outputs() {
    std::string error;
    if (!options_.trace.empty() && !trace_.open(options_.trace, error)) return fail(error);
    if (!options_.wav.empty() && !wav_.open(options_.wav, kbpc::Machine::kAudioRate, error)) {
      return fail(error);
    }
    return true;
  }

  // A frame's picture is taken as the frame ends, so that what the program changed in its
  // vertical blank (a palette loaded after the retrace wait) is in it, as on the display.
  void on_frame_end(uint64_t frame) override { take_shots_up_to(frame); }

  void on_frame(uint64_t frame) override {
    drain_audio();
    if (frame >= options_.max_frames && !stopped_) {
      stopped_ = true;
      machine_.request_stop(kExitMaxFrames);
    }
  }

  void on_input_wait(bool) override {
    BiosKey key;
    if (feeder_.next_due(machine_.frame_count(), key)) machine_.type_key(key.ascii, key.scan);
  }

  void on_trace(uint64_t frame, const kbpc::TraceEvent& event) override {
    if (trace_.is_open()) trace_.write(frame, event);
  }

  void on_stdout(const std::string& text) override {
    out_.write(text.data(), static_cast<std::streamsize>(text.size()));
    out_.flush();
  }

  // After the run: the last sound, the exit outputs, and the files closed.
  int finish(int status) {
    drain_audio();
    // The frame the run ended in is pictured as the run left it.
    uint64_t frames = machine_.frame_count();
    take_shots_up_to(frames);
    // A picture of a frame the run never reached is an output that could not be written.
    for (; next_shot_ < shots_.size(); ++next_shot_) {
      fail("no screenshot " + shots_[next_shot_].second.string() + ": the run ended at frame " +
           std::to_string(frames) + ", before frame " + std::to_string(shots_[next_shot_].first));
    }
    if (!options_.screenshot_at_exit.empty()) {
      machine_.render_shown_frame(shown_);
      write_shot(options_.screenshot_at_exit);
    }
    if (!options_.text_dump.empty()) {
      std::ofstream dump(options_.text_dump, std::ios::binary);
      dump << format_text_dump(machine_.text_screen());
      dump.close();
      if (!dump) fail("cannot write " + options_.text_dump.string());
    }
    std::string error;
    if (wav_.is_open() && !wav_.close(error)) fail(error);
    if (trace_.is_open() && !trace_.close(error)) fail(error);
    if (stopped_ && status == kExitMaxFrames) {
      err_ << "kalibagi-headless: the run did not end within " << options_.max_frames
           << " frames\n";
      return kExitMaxFrames;
    }
    if (output_failed_) return kExitOutputFailed;
    return status;
  }

 private:
  bool fail(const std::string& message) {
    err_ << "kalibagi-headless: " << message << "\n";
    output_failed_ = true;
    return false;
  }

  void drain_audio() {
    machine_.take_audio(audio_);
    if (wav_.is_open()) wav_.write(audio_.data(), audio_.size());
    audio_.clear();
  }

  void take_shots_up_to(uint64_t frame) {
    bool rendered = false;
    while (next_shot_ < shots_.size() && shots_[next_shot_].first <= frame) {
      if (!rendered) {
        machine_.render_shown_frame(shown_);
        rendered = true;
      }
      write_shot(shots_[next_shot_].second);
      ++next_shot_;
    }
  }

  void write_shot(const std::filesystem::path& path) {
    std::string error;
    if (!write_png(path, shown_.width, shown_.height, shown_.rgb, error)) fail(error);
  }

  kbpc::Machine& machine_;
  const HeadlessOptions& options_;
  KeyFeeder feeder_;
  std::ostream& out_;
  std::ostream& err_;
  std::vector<std::pair<uint64_t, std::filesystem::path>> shots_;
  size_t next_shot_ = 0;
  kbpc::ShownFrame shown_;
  std::vector<int16_t> audio_;
  TraceWriter trace_;
  WavWriter wav_;
  bool stopped_ = false;
  bool output_failed_ = false;
};

}  // namespace

int run_headless(const HeadlessOptions& options, const KeyScript& keys,
                 const std::function<int()>& program, std::ostream& out, std::ostream& err,
                 uint64_t* frames) {
  std::error_code ec;
  kbpc::MachineConfig config;
  if (!options.data_dir.empty() && !options.user_dir.empty()) {
    config.data_directory = options.data_dir;
    config.user_directory = options.user_dir;
  } else if (!std::filesystem::is_directory(options.dir, ec)) {
    err << "kalibagi-headless: --dir: no such directory \"" << options.dir.string() << "\"\n";
    return kExitUsage;
  }
  config.directory = options.dir;
  config.start_time_of_day_seconds = options.clock_seconds;
  config.hardware = options.hardware;
  if (options.memory_limit) config.memory_limit_bytes = *options.memory_limit;
  // Nobody hears the sound of a headless run: it is made only for a WAV file.
  config.synthesize_audio = !options.wav.empty();
  kbpc::Machine machine(config);
  HeadlessHost host(machine, options, keys, out, err);
  if (!host.open_outputs()) return kExitUsage;
  machine.set_host(&host);
  int status = machine.run(program);
  machine.set_host(nullptr);
  if (frames) *frames = machine.frame_count();
  return host.finish(status);
}

}  // namespace kbfront
