// kalibagi: the program in an SDL2 window, with sound, paced to the wall clock.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <string>
#include <thread>
#include <vector>

#include "frontend/sdl/sdl_keys.h"
#include "frontend/sdl/start_messages.h"
#include "frontend/sdl/window.h"
#include "frontend/window_logic.h"
#include "frontend/window_options.h"
#include "platform/machine.h"
#include "shell/shell.h"

namespace {

using kbfront::SdlWindow;

int64_t wall_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

int64_t virtual_ns(int64_t ticks) {
  return ticks / kbpc::kPitHz * 1'000'000'000 + ticks % kbpc::kPitHz * 1'000'000'000 / kbpc::kPitHz;
}

class WindowHost final : public kbpc::Host {
 public:
  WindowHost(kbpc::Machine& machine, SdlWindow& window) : machine_(machine), window_(window) {}

  bool closed() const { return closed_; }

  // A frame is presented as it ends, with what the program changed in its vertical blank. The
  // thread sleeps until the frame is due, then reads the events once. At rest (nothing shown
  // changed and nothing sounded for a while) it sleeps for kRestFrames frames at a time instead,
  // woken at once by input; the frames in between run on without waiting, for nothing they do
  // shows or sounds until the picture or the sound changes again.
  //
  // Until the first picture (a pixel that is not black) or the first sound, and for at most
  // kMaxBlackFrames, the frames are not waited for either: the window is black, the program's
  // mode set and first loading show nothing, and the clocks are joined at the first picture.
  void on_frame_end(uint64_t frame) override {
    const bool resting = quiet_frames_ >= kQuietBeforeRest;
    if (!seen_anything_ && frame < kMaxBlackFrames) {
      SDL_Event event;
      while (SDL_PollEvent(&event)) handle(event);
    } else if (!resting || frame % kRestFrames == 0) {
      if (resting) window_.release_unused_audio();
      int64_t sleep = pacer_.sleep_ns(virtual_ns(machine_.now_ticks()), wall_ns());
      wait_for_frame(sleep, resting);
    }
    machine_.take_audio(audio_);
    window_.queue_audio(audio_);
    audio_.clear();
    bool changed = machine_.take_display_changed();
    // In text mode the cursor blinks, which is no change of the screen's contents.
    if (changed || (last_text_mode_ && kbfront::cursor_phase_changes(frame))) show();
    quiet_frames_ = (changed || window_.audio_playing()) ? 0 : quiet_frames_ + 1;
    if (!seen_anything_) {
      seen_anything_ = window_.audio_playing() || std::any_of(shown_.rgb.begin(), shown_.rgb.end(),
                                                              [](uint32_t p) { return p != 0; });
    }
  }

  // Keys arrive with the frame's one look at the event queue (on_frame_end): a wait for a key
  // lets frames pass, so polling here as well would only read an empty queue many times a frame.

  void on_stdout(const std::string& text) override {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
  }

  // The program ended with a message on the text screen: keep it in view, the cursor still
  // blinking (8 frames of 70 Hz on, 8 off), until a key is pressed or the window is closed.
  void hold_message() {
    machine_.take_audio(audio_);
    window_.queue_audio(audio_);
    audio_.clear();
    SDL_FlushEvents(SDL_KEYDOWN, SDL_TEXTINPUT);
    constexpr int kBlinkMs = 8 * 1000 / 70;
    bool cursor_on = true;
    while (true) {
      machine_.render_shown_frame(shown_, cursor_on);
      window_.show(shown_);
      SDL_Event event;
      if (!SDL_WaitEventTimeout(&event, kBlinkMs)) {
        cursor_on = !cursor_on;
        continue;
      }
      do {
        if (event.type == SDL_QUIT) return;
        if (event.type == SDL_KEYDOWN) {
          if (kbfront::is_fullscreen_toggle(event.key.keysym.sym, event.key.keysym.mod)) {
            window_.toggle_fullscreen();
          } else if (kbfront::bios_key_for_sdl(event.key.keysym.sym, event.key.keysym.mod)) {
            return;
          }
        }
      } while (SDL_PollEvent(&event));
    }
  }

 private:
  void show() {
    machine_.render_shown_frame(shown_);
    last_text_mode_ = shown_.text_mode;
    window_.show(shown_);
  }

  // Sleeps for sleep_ns (in the event wait when woken_by_input, so that a key ends the sleep),
  // then handles the events waiting.
  void wait_for_frame(int64_t sleep_ns, bool woken_by_input) {
    if (!woken_by_input) {
      if (sleep_ns > 0) std::this_thread::sleep_for(std::chrono::nanoseconds(sleep_ns));
    } else {
      const int64_t deadline = wall_ns() + sleep_ns;
      for (int64_t left = sleep_ns; left > 0; left = deadline - wall_ns()) {
        SDL_Event event;
        if (SDL_WaitEventTimeout(&event, static_cast<int>((left + 999'999) / 1'000'000))) {
          handle(event);
          quiet_frames_ = 0;
          break;
        }
      }
    }
    SDL_Event event;
    while (SDL_PollEvent(&event)) handle(event);
  }

  void handle(const SDL_Event& event) {
    switch (event.type) {
      case SDL_QUIT:
        if (!closed_) {
          closed_ = true;
          machine_.request_stop(0);
        }
        break;
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
            event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
          window_.redraw();
        }
        break;
      case SDL_KEYDOWN: {
        SDL_Keycode sym = event.key.keysym.sym;
        Uint16 mod = event.key.keysym.mod;
        if (kbfront::is_fullscreen_toggle(sym, mod)) {
          if (!event.key.repeat) window_.toggle_fullscreen();
        } else if (auto key = kbfront::bios_key_for_sdl(sym, mod)) {
          machine_.type_key(key->ascii, key->scan);
        }
        break;
      }
      default: break;
    }
  }

  // Frames without a change of the picture or any sound before the window rests, and the
  // frames it then runs per wake-up (0.5 s and 4 frames at 70 Hz).
  static constexpr int kQuietBeforeRest = 35;
  static constexpr uint64_t kRestFrames = 4;
  // Half a second at most of a black, silent start run without waiting.
  static constexpr uint64_t kMaxBlackFrames = 35;

  kbpc::Machine& machine_;
  SdlWindow& window_;
  kbfront::Pacer pacer_;
  kbpc::ShownFrame shown_;
  std::vector<int16_t> audio_;
  bool closed_ = false;
  bool last_text_mode_ = true;
  int quiet_frames_ = 0;
  bool seen_anything_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  kbfront::WindowStart start;
  kbfront::StartMessages messages;
  if (auto status = kbfront::prepare_window_start(
          {argv + 1, argv + argc}, [](const char* name) { return std::getenv(name); },
          kbfront::installed_data_directory(kbfront::executable_directory()), start,
          messages.out(), messages.err())) {
    messages.show(*status != 0);
    return *status;
  }
  // A hint, so that a driver chosen in SDL_VIDEODRIVER still wins.
  if (!start.video_driver.empty()) SDL_SetHint(SDL_HINT_VIDEODRIVER, start.video_driver.c_str());
  SdlWindow window;
  std::string error;
  if (!window.open("Kalibagi", start.options.scale, start.options.fullscreen, error)) {
    std::fprintf(messages.err(), "kalibagi: no display: %s\n", error.c_str());
    messages.show(true);
    return 1;
  }
  std::string warning = window.open_audio(kbpc::Machine::kAudioRate);
  if (!warning.empty()) std::fprintf(stderr, "%s\n", warning.c_str());

  // The data and the user's directory and the usual devices; the clock starts at the local
  // time of day, as a PC's would.
  kbpc::MachineConfig config;
  config.data_directory = start.disk.data;
  config.user_directory = start.disk.user;
  std::time_t now = std::time(nullptr);
#ifdef _WIN32
  if (std::tm local{}; localtime_s(&local, &now) == 0) {
#else
  if (std::tm local{}; localtime_r(&now, &local)) {
#endif
    config.start_time_of_day_seconds = static_cast<uint32_t>(local.tm_hour * 3600 +
                                                             local.tm_min * 60 + local.tm_sec);
  }
  kbpc::Machine machine(config);
  WindowHost host(machine, window);
  machine.set_host(&host);
  int status = 0;
  try {
    status = machine.run([] { return kalibagi_main(); });
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kalibagi: internal error: %s\n", e.what());
    return 1;
  }
  machine.set_host(nullptr);
  if (host.closed()) return 0;
  if (status == 1) host.hold_message();
  return status;
}
