// kalibagi in a web page: the program on the virtual PC in the frame loop the window runs, shown
// on a canvas, heard through WebAudio. The loop paces the virtual clock to the page's clock and
// asks the page (site/page.js) for each wait; the program's waits give the browser its turn at
// the frame's end (Asyncify).
#include <emscripten.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <new>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "frontend/frame_loop.h"
#include "frontend/key_script.h"
#include "frontend/run_composition.h"
#include "frontend/trace_writer.h"
#include "frontend/web/dom_keys.h"
#include "frontend/web/web_record.h"
#include "host/main_guard.h"
#include "platform/dos_disk.h"
#include "platform/dos_files.h"
#include "platform/machine.h"

namespace {

// The program's current directory: the data files packed into the page, and CONFIG.INI
// copied in from (and back out to) the browser's storage by the page.
constexpr const char* kRunDir = "/run";
constexpr const char* kConfigPath = "/run/CONFIG.INI";

// clang-format off
EM_ASYNC_JS(void, js_open_storage, (), { await Kalibagi.open_storage(FS, IDBFS); });
// The end of a frame for the page's hook (its number, the pictures a test asked for).
EM_JS(void, js_frame_done, (double frame), { Kalibagi.frame_done(frame); });
// The page's turn: a wait of sleep_ms that a key ends early (true then). The other figures are
// for the page's timing statistics.
EM_ASYNC_JS(bool, js_sleep, (double frame, double sleep_ms, double behind_ms, double frame_ms,
                             int resyncs), {
  return await Kalibagi.sleep(frame, sleep_ms, behind_ms, frame_ms, resyncs);
});
// pause_at: time and sound stop here for good, the picture stays.
EM_ASYNC_JS(void, js_pause, (), { await Kalibagi.pause(); });
EM_JS(void, js_show, (const uint8_t* rgba, int width, int height, double frame), {
  Kalibagi.show(HEAPU8.subarray(rgba, rgba + width * height * 4), width, height, frame);
});
EM_JS(void, js_audio, (const int16_t* samples, int count), {
  Kalibagi.audio(HEAP16.subarray(samples >> 1, (samples >> 1) + count));
});
EM_JS(void, js_persist_config, (), { Kalibagi.persist_config(); });
EM_JS(void, js_waiting_for_key, (double frame), { Kalibagi.waiting_for_key(frame); });
// The seed of the program's random numbers, for the page's test hook (when it has one).
EM_JS(void, js_seeded, (double frame, double seed), {
  if (Kalibagi.seeded) Kalibagi.seeded(frame, seed);
});
// A note of the program (a level's events, a menu's lines) as the trace writes it, for the
// page's spoken region (site/speech.js) and its test hook.
EM_JS(void, js_note, (double frame, const char* fields), {
  if (Kalibagi.note) Kalibagi.note(frame, UTF8ToString(fields));
});
EM_JS(void, js_program_ended, (int status), { Kalibagi.program_ended(status); });
EM_JS(void, js_fatal, (const char* message), { Kalibagi.fatal(UTF8ToString(message)); });
// The program failed (an exception): the page says so and the run is over.
EM_JS(void, js_program_failed, (const char* message), {
  Kalibagi.program_failed(UTF8ToString(message));
});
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

// The page's side of the frame loop: pictures to the canvas, sound to WebAudio, the keys the
// page queued, the page's turn for each wait, CONFIG.INI to the browser's storage.
class WebFrontEnd final : public kbfront::FrontEnd, public kbfront::RunObserver {
 public:
  explicit WebFrontEnd(int64_t pause_at) : pause_at_(pause_at) {
    config_stamp_ = config_stamp(kConfigPath);
  }

  void show(const kbpc::ShownFrame& picture, uint64_t frame) override {
    rgba_.resize(picture.rgb.size() * 4);
    uint8_t* out = rgba_.data();
    for (uint32_t rgb : picture.rgb) {
      out[0] = static_cast<uint8_t>(rgb >> 16);
      out[1] = static_cast<uint8_t>(rgb >> 8);
      out[2] = static_cast<uint8_t>(rgb);
      out[3] = 255;
      out += 4;
    }
    js_show(rgba_.data(), picture.width, picture.height, static_cast<double>(frame));
  }

  bool play(const std::vector<int16_t>& samples) override {
    if (!samples.empty()) js_audio(samples.data(), static_cast<int>(samples.size()));
    return std::any_of(samples.begin(), samples.end(), [](int16_t v) { return v != 0; });
  }

  int64_t wall_ns() override { return static_cast<int64_t>(emscripten_get_now() * 1e6); }

  // The page has its turn at every paced frame end, and a key ends it early whether or not the
  // loop rests.
  bool sleep(const kbfront::PaceTurn& turn, bool, kbfront::FrameLoop&) override {
    return js_sleep(static_cast<double>(turn.frame), static_cast<double>(turn.sleep_ns) / 1e6,
                    static_cast<double>(turn.behind_ns) / 1e6,
                    static_cast<double>(turn.frame_ns) / 1e6, turn.resyncs);
  }

  void read_events(kbfront::FrameLoop& loop) override {
    char name[32];
    int flags;
    while ((flags = js_next_key(name, sizeof name)) >= 0) {
      kbfront::DomModifiers mods{(flags & 2) != 0, (flags & 4) != 0, (flags & 8) != 0};
      if (auto key = kbfront::bios_key_for_dom(name, (flags & 1) != 0, mods)) loop.press(*key);
    }
  }

  // The page's test hook hears of a blocking read; keys the page holds are typed at once.
  void input_wait(bool blocking, kbfront::FrameLoop& loop) override {
    if (blocking) js_waiting_for_key(static_cast<double>(loop.machine().frame_count()));
    read_events(loop);
  }

  void on_trace(uint64_t frame, const kbpc::TraceEvent& event) override {
    if (const auto* seed = std::get_if<kbpc::SeedEvent>(&event)) {
      js_seeded(static_cast<double>(frame), static_cast<double>(seed->value));
    } else if (std::holds_alternative<kbpc::NoteEvent>(event)) {
      js_note(static_cast<double>(frame), kbfront::trace_fields(event).c_str());
    }
  }

  void frame_done(uint64_t frame) override {
    js_frame_done(static_cast<double>(frame));
    // A CONFIG.INI the program wrote goes to the browser's storage.
    if (std::string stamp = config_stamp(kConfigPath); stamp != config_stamp_) {
      config_stamp_ = stamp;
      js_persist_config();
    }
    if (pause_at_ >= 0 && frame >= static_cast<uint64_t>(pause_at_)) js_pause();
  }

  // Size and time of the last change of a file (CONFIG.INI), empty when there is none.
  static std::string config_stamp(const std::filesystem::path& path) {
    std::error_code ec;
    auto size = std::filesystem::file_size(path, ec);
    if (ec) return {};
    auto time = std::filesystem::last_write_time(path, ec);
    if (ec) return {};
    return std::to_string(static_cast<unsigned long long>(size)) + ":" +
           std::to_string(static_cast<long long>(time.time_since_epoch().count()));
  }

 private:
  int64_t pause_at_;
  std::vector<uint8_t> rgba_;
  std::string config_stamp_;
};

// The browser compiles each function of the program at its first call, and the page's file
// system code is cold until used: the program's first file written (CONFIG.INI, as the set-up
// ends) would pay for both within one frame, more than a frame's time on a slow phone. The same
// write, through the same disk code, is done once before the machine starts, into a folder of
// its own that is removed again.
void warm_file_writes() {
  const std::filesystem::path dir = "/tmp/kalibagi-warm-up";
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  {
    kbpc::DosDisk disk(dir);
    kbpc::DosFiles files(disk);
    if (DosFile* handle = files.open("CONFIG.INI", "wb")) {
      if (kbpc::DosDisk::File* file = files.file(handle)) file->put('k');
      files.close(handle);
    }
  }
  WebFrontEnd::config_stamp(dir / "CONFIG.INI");
  std::filesystem::remove_all(dir, ec);
}

}  // namespace

namespace {

int page_main() {
  kbfront::KeyScript keys;
  char* script = js_key_script();
  std::string error;
  bool parsed = kbfront::parse_key_script(script, keys, error);
  std::free(script);
  if (!parsed) {
    js_fatal(("keys: " + error).c_str());
    return 2;
  }
  warm_file_writes();
  js_open_storage();

  kbpc::MachineConfig config;
  config.directory = kRunDir;
  config.start_time_of_day_seconds = static_cast<uint32_t>(js_start_seconds());
  kbpc::Machine machine(config);
  WebFrontEnd front_end(static_cast<int64_t>(js_pause_at()));
  kbfront::FrameLoop loop(machine, front_end, kbfront::Pacing::kShowThenSleep);
  loop.add_observer(&front_end);
  loop.keys(std::move(keys));
  // Who plays, the record of levels and answers and the drill (run_composition.h), the page's
  // parameters deciding (web_record.h).
  kbfront::PageRecordSink* sink = nullptr;
  kbfront::RunComposition run(kbfront::page_run_parts(config.start_time_of_day_seconds, sink));
  run.observe(loop);
  // The level in progress kept in the page, after the recorder has seen each event.
  std::optional<kbfront::LevelJournal> journal;
  if (run.recorder()) {
    journal.emplace(*run.recorder(), *sink);
    loop.add_observer(&*journal);
  }
  // A failure of the program goes on to main, which tells it as the window does.
  const int status = loop.run(run.program());
  // The last picture once the program has ended (its message, or the blank text screen).
  kbpc::ShownFrame shown;
  machine.render_shown_frame(shown);
  front_end.show(shown, machine.frame_count());
  js_program_ended(status);
  return status;
}

}  // namespace

// Whatever escapes the run is told on the page as a failed run, not an abort.
int main() {
  try {
    return page_main();
  } catch (...) {
    js_program_failed(kbhost::failure_text(std::current_exception()).c_str());
  }
  return 1;
}
