// kalibagi in a web page: the program on the virtual PC, shown on a canvas, heard through
// WebAudio, paced by the page (site/kalibagi.js) to the virtual clock. The program's blocking
// waits give the browser its turn once a frame, at the frame's end (Asyncify).
#include <emscripten.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include "frontend/key_script.h"
#include "frontend/web/dom_keys.h"
#include "frontend/window_logic.h"
#include "platform/machine.h"
#include "shell/shell.h"

namespace {

// The program's current directory: the data files packed into the page, and CONFIG.INI
// copied in from (and back out to) the browser's storage by the page.
constexpr const char* kRunDir = "/run";
constexpr const char* kConfigPath = "/run/CONFIG.INI";

// clang-format off
EM_ASYNC_JS(void, js_open_storage, (), { await Kalibagi.open_storage(FS, IDBFS); });
// The end of a frame for the page's hook (its number, the pictures a test asked for).
EM_JS(void, js_frame_done, (double frame), { Kalibagi.frame_done(frame); });
// The page's turn until the frame's virtual time is due; with stop, for good (pause_at).
EM_ASYNC_JS(void, js_frame_end, (double frame, double virtual_ms, bool stop), {
  await Kalibagi.frame_end(frame, virtual_ms, stop);
});
EM_JS(void, js_show, (const uint8_t* rgba, int width, int height, double frame), {
  Kalibagi.show(HEAPU8.subarray(rgba, rgba + width * height * 4), width, height, frame);
});
EM_JS(void, js_audio, (const int16_t* samples, int count), {
  Kalibagi.audio(HEAP16.subarray(samples >> 1, (samples >> 1) + count));
});
EM_JS(void, js_persist_config, (), { Kalibagi.persist_config(); });
EM_JS(void, js_waiting_for_key, (double frame), { Kalibagi.waiting_for_key(frame); });
EM_JS(void, js_program_ended, (int status), { Kalibagi.program_ended(status); });
EM_JS(void, js_fatal, (const char* message), { Kalibagi.fatal(UTF8ToString(message)); });
// For the page's test hook: the random generator was seeded (the runner traces the same).
EM_JS(void, js_seeded, (double frame, double seed), { Kalibagi.seeded(frame, seed); });
// The next key press the page has queued: its DOM key name into `key`, flags 1 keypad,
// 2 shift, 4 ctrl, 8 alt; -1 when there is none.
EM_JS(int, js_next_key, (char* key, int size), {
  const next = Kalibagi.next_key();
  if (!next) return -1;
  stringToUTF8(next[0], key, size);
  return next[1];
});
// The URL's test parameters: the key script (empty without one), the frame to stop at (-1),
// and the time of day the clock starts at in seconds (the local time unless given).
EM_JS(char*, js_key_script, (), { return allocateUTF8(Kalibagi.params.keys || ""); });
EM_JS(double, js_pause_at, (), { return Kalibagi.params.pause_at; });
EM_JS(int, js_start_seconds, (), { return Kalibagi.params.clock_seconds; });
// clang-format on

int64_t virtual_ns(int64_t ticks) {
  return ticks / kbpc::kPitHz * 1'000'000'000 + ticks % kbpc::kPitHz * 1'000'000'000 / kbpc::kPitHz;
}

class WebHost final : public kbpc::Host {
 public:
  WebHost(kbpc::Machine& machine, kbfront::KeyScript keys, int64_t pause_at)
      : machine_(machine), feeder_(std::move(keys)), pause_at_(pause_at) {
    config_stamp_ = config_stamp();
  }

  // A frame is shown as it ends, then the page has its turn until the frame is due. At rest
  // (nothing shown changed and nothing sounded for a while) the page has it every kRestFrames
  // frames instead, and a key wakes it at once; the frames in between run on without waiting,
  // for nothing they do shows or sounds until the picture or the sound changes again.
  void on_frame_end(uint64_t frame) override {
    machine_.take_audio(audio_);
    const bool sounded = std::any_of(audio_.begin(), audio_.end(),
                                     [](int16_t v) { return v != 0; });
    if (!audio_.empty()) js_audio(audio_.data(), static_cast<int>(audio_.size()));
    audio_.clear();
    bool changed = machine_.take_display_changed();
    if (changed || first_ || (text_mode_ && kbfront::cursor_phase_changes(frame))) show(frame);
    first_ = false;
    quiet_frames_ = (changed || sounded) ? 0 : quiet_frames_ + 1;
    js_frame_done(static_cast<double>(frame));
    // A CONFIG.INI the program wrote goes to the browser's storage.
    if (std::string stamp = config_stamp(); stamp != config_stamp_) {
      config_stamp_ = stamp;
      js_persist_config();
    }
    const bool stop = pause_at_ >= 0 && frame >= static_cast<uint64_t>(pause_at_);
    const bool resting = quiet_frames_ >= kQuietBeforeRest;
    if (stop || !resting || frame % kRestFrames == 0) {
      js_frame_end(static_cast<double>(frame),
                   static_cast<double>(virtual_ns(machine_.now_ticks())) / 1e6, stop);
    }
    pump_keys();
  }

  void on_input_wait(bool blocking) override {
    if (blocking) js_waiting_for_key(static_cast<double>(machine_.frame_count()));
    pump_keys();
    kbfront::BiosKey key;
    if (feeder_.next_due(machine_.frame_count(), key)) machine_.type_key(key.ascii, key.scan);
  }

  void on_trace(uint64_t frame, const kbpc::TraceEvent& event) override {
    if (const auto* seed = std::get_if<kbpc::SeedEvent>(&event)) {
      js_seeded(static_cast<double>(frame), static_cast<double>(seed->value));
    }
  }

  // The last picture once the program has ended (its message, or the blank text screen).
  void show_final() { show(machine_.frame_count()); }

 private:
  void show(uint64_t frame) {
    machine_.render_shown_frame(shown_);
    text_mode_ = shown_.text_mode;
    rgba_.resize(shown_.rgb.size() * 4);
    uint8_t* out = rgba_.data();
    for (uint32_t rgb : shown_.rgb) {
      out[0] = static_cast<uint8_t>(rgb >> 16);
      out[1] = static_cast<uint8_t>(rgb >> 8);
      out[2] = static_cast<uint8_t>(rgb);
      out[3] = 255;
      out += 4;
    }
    js_show(rgba_.data(), shown_.width, shown_.height, static_cast<double>(frame));
  }

  void pump_keys() {
    char name[32];
    int flags;
    while ((flags = js_next_key(name, sizeof name)) >= 0) {
      kbfront::DomModifiers mods{(flags & 2) != 0, (flags & 4) != 0, (flags & 8) != 0};
      if (auto key = kbfront::bios_key_for_dom(name, (flags & 1) != 0, mods)) {
        machine_.type_key(key->ascii, key->scan);
      }
    }
  }

  // Size and time of the last change of CONFIG.INI, empty when there is none.
  static std::string config_stamp() {
    std::error_code ec;
    auto size = std::filesystem::file_size(kConfigPath, ec);
    if (ec) return {};
    auto time = std::filesystem::last_write_time(kConfigPath, ec);
    if (ec) return {};
    return std::to_string(static_cast<unsigned long long>(size)) + ":" +
           std::to_string(static_cast<long long>(time.time_since_epoch().count()));
  }

  // Quiet frames before the page rests, and the frames of one turn at rest (as the window).
  static constexpr int kQuietBeforeRest = 35;
  static constexpr uint64_t kRestFrames = 4;

  kbpc::Machine& machine_;
  kbfront::KeyFeeder feeder_;
  int quiet_frames_ = 0;
  int64_t pause_at_;
  kbpc::ShownFrame shown_;
  std::vector<uint8_t> rgba_;
  std::vector<int16_t> audio_;
  std::string config_stamp_;
  bool first_ = true;
  bool text_mode_ = true;
};

}  // namespace

int main() {
  kbfront::KeyScript keys;
  char* script = js_key_script();
  std::string error;
  bool parsed = kbfront::parse_key_script(script, keys, error);
  std::free(script);
  if (!parsed) {
    js_fatal(("keys: " + error).c_str());
    return 2;
  }
  js_open_storage();

  kbpc::MachineConfig config;
  config.directory = kRunDir;
  config.start_time_of_day_seconds = static_cast<uint32_t>(js_start_seconds());
  kbpc::Machine machine(config);
  WebHost host(machine, std::move(keys), static_cast<int64_t>(js_pause_at()));
  machine.set_host(&host);
  int status = machine.run([] { return kalibagi_main(); });
  machine.set_host(nullptr);
  host.show_final();
  js_program_ended(status);
  return status;
}
