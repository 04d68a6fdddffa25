#include "frontend/headless.h"

#include <algorithm>
#include <fstream>
#include <ostream>
#include <string>

#include "frontend/frame_loop.h"
#include "frontend/image_io.h"
#include "frontend/output_file.h"
#include "frontend/trace_writer.h"
#include "frontend/wav_io.h"
#include "host/host_files.h"

namespace kbfront {

namespace {

// The runner's side of the frame loop: the program's output to `out`, the sound to the WAV
// file, every trace event to the trace file, the screenshots as their frames end.
class HeadlessFrontEnd final : public FrontEnd, public RunObserver {
 public:
  HeadlessFrontEnd(const HeadlessOptions& options, std::ostream& out, std::ostream& err)
      : options_(options), out_(out), err_(err) {}

  bool open_outputs() {
    // Every output is looked at before the run: none may go over a folder, a socket or the
    // record.
    std::vector<std::filesystem::path> named = {options_.trace, options_.wav, options_.text_dump,
                                                options_.screenshot_at_exit};
    for (const auto& shot : options_.screenshots) named.push_back(shot.second);
    for (const std::filesystem::path& path : named) {
      if (path.empty()) continue;
      if (std::string why = output_refusal(path, options_.record_dir); !why.empty()) {
        return fail(why);
      }
    }
    std::string error;
    if (!options_.trace.empty() && !trace_.open(options_.trace, error)) return fail(error);
    if (!options_.wav.empty() && !wav_.open(options_.wav, kbpc::Machine::kAudioRate, error)) {
      return fail(error);
    }
    return true;
  }

  // A frame's picture is taken as the frame ends, so that what the program changed in its
  // vertical blank (a palette loaded after the retrace wait) is in it, as on the display.
  void ask_screenshots(FrameLoop& loop) {
    for (const auto& [frame, path] : options_.screenshots) {
      loop.capture(frame, [this, frame = frame, path = path, &loop](const kbpc::ShownFrame* shown) {
        // A picture of a frame the run never reached is an output that could not be written.
        if (!shown) {
          fail("tangkapan layar " + kbhost::utf8_from_path(path) +
               " tidak dibuat: program berakhir pada frame " +
               std::to_string(loop.machine().frame_count()) + ", sebelum frame " +
               std::to_string(frame));
          return;
        }
        write_shot(path, *shown);
      });
    }
  }

  bool play(const std::vector<int16_t>& samples) override {
    if (wav_.is_open()) wav_.write(samples.data(), samples.size());
    return false;
  }

  void on_trace(uint64_t frame, const kbpc::TraceEvent& event) override {
    if (trace_.is_open()) trace_.write(frame, event);
  }

  void write_stdout(const std::string& text) override {
    out_.write(text.data(), static_cast<std::streamsize>(text.size()));
    out_.flush();
  }

  // After the run: the exit outputs, and the files closed.
  int finish(kbpc::Machine& machine, bool stopped, int status) {
    if (!options_.screenshot_at_exit.empty()) {
      kbpc::ShownFrame shown;
      machine.render_shown_frame(shown);
      write_shot(options_.screenshot_at_exit, shown);
    }
    if (!options_.text_dump.empty()) {
      std::string error;
      if (!write_whole_output(options_.text_dump, format_text_dump(machine.text_screen()), error))
        fail(error);
    }
    std::string error;
    if (wav_.is_open() && !wav_.close(error)) fail(error);
    if (trace_.is_open() && !trace_.close(error)) fail(error);
    if (stopped && status == kExitMaxFrames) {
      err_ << "kalibagi-headless: program tidak selesai dalam " << options_.max_frames
           << " frame\n";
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

  void write_shot(const std::filesystem::path& path, const kbpc::ShownFrame& shown) {
    std::string error;
    if (!write_png(path, shown.width, shown.height, shown.rgb, error)) fail(error);
  }

  const HeadlessOptions& options_;
  std::ostream& out_;
  std::ostream& err_;
  TraceWriter trace_;
  WavWriter wav_;
  bool output_failed_ = false;
};

}  // namespace

int run_headless(const HeadlessOptions& options, const KeyScript& keys,
                 const std::function<int()>& program, std::ostream& out, std::ostream& err,
                 uint64_t* frames, const std::vector<RunObserver*>& observers) {
  std::error_code ec;
  kbpc::MachineConfig config;
  if (!options.data_dir.empty() && !options.user_dir.empty()) {
    config.data_directory = options.data_dir;
    config.user_directory = options.user_dir;
    config.user_only_files = options.user_only_files;
  } else if (!std::filesystem::is_directory(options.dir, ec)) {
    err << "kalibagi-headless: --dir: folder \"" << kbhost::utf8_from_path(options.dir)
        << "\" tidak ada\n";
    return kExitUsage;
  }
  config.directory = options.dir;
  config.start_time_of_day_seconds = options.clock_seconds;
  config.hardware = options.hardware;
  if (options.memory_limit) config.memory_limit_bytes = *options.memory_limit;
  // Nobody hears the sound of a headless run: it is made only for a WAV file.
  config.synthesize_audio = !options.wav.empty();
  kbpc::Machine machine(config);
  HeadlessFrontEnd front_end(options, out, err);
  if (!front_end.open_outputs()) return kExitUsage;
  FrameLoop loop(machine, front_end);
  loop.add_observer(&front_end);
  for (RunObserver* o : observers) loop.add_observer(o);
  loop.keys(keys);
  loop.stop_at(options.max_frames, kExitMaxFrames);
  front_end.ask_screenshots(loop);
  int status = loop.run(program);
  if (frames) *frames = machine.frame_count();
  return front_end.finish(machine, loop.stopped_at_frame(), status);
}

}  // namespace kbfront
