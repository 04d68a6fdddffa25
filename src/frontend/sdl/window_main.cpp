// kalibagi: the program in an SDL2 window, with sound, paced to the wall clock.
#include <signal.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <optional>
#include <new>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "frontend/frame_loop.h"
#include "frontend/run_composition.h"
#include "frontend/sdl/sdl_keys.h"
#include "frontend/sdl/start_messages.h"
#include "frontend/sdl/window.h"
#include "frontend/window_logic.h"
#include "frontend/window_options.h"
#include "host/command_line.h"
#include "host/local_clock.h"
#include "host/main_guard.h"
#include "host/user_folders.h"
#include "platform/machine.h"

namespace {

using kbfront::SdlWindow;

// The window's side of the frame loop: pictures to the window, sound to its device, the events
// of its queue, sleeps that a key may end.
class WindowFrontEnd final : public kbfront::FrontEnd {
 public:
  explicit WindowFrontEnd(SdlWindow& window) : window_(window) {}

  void show(const kbpc::ShownFrame& picture, uint64_t) override { window_.show(picture); }

  bool play(const std::vector<int16_t>& samples) override {
    window_.queue_audio(samples);
    return window_.audio_playing();
  }

  void resting() override { window_.release_unused_audio(); }

  int64_t wall_ns() override {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }

  // Sleeps for the turn (in the event wait when woken by input, so that a key ends the sleep).
  // Keys arrive with the frame's one look at the event queue: a wait for a key lets frames pass,
  // so looking at input waits as well would only read an empty queue many times a frame.
  bool sleep(const kbfront::PaceTurn& turn, bool wake_on_input, kbfront::FrameLoop& loop) override {
    if (!wake_on_input) {
      if (turn.sleep_ns > 0) std::this_thread::sleep_for(std::chrono::nanoseconds(turn.sleep_ns));
      return false;
    }
    const int64_t deadline = wall_ns() + turn.sleep_ns;
    for (int64_t left = turn.sleep_ns; left > 0; left = deadline - wall_ns()) {
      SDL_Event event;
      if (SDL_WaitEventTimeout(&event, static_cast<int>((left + 999'999) / 1'000'000))) {
        handle(event, loop);
        return true;
      }
    }
    return false;
  }

  void read_events(kbfront::FrameLoop& loop) override {
    SDL_Event event;
    while (SDL_PollEvent(&event)) handle(event, loop);
  }

  void write_stdout(const std::string& text) override {
    if (text.empty()) return;
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
    line_open_ = text.back() != '\n';
  }

  // The program's last words on the terminal ("Tunggu..." among them) may end without a
  // newline: the shell's prompt then starts on a line of its own.
  void end_stdout_line() {
    if (!line_open_) return;
    std::fputc('\n', stdout);
    std::fflush(stdout);
    line_open_ = false;
  }

  // The program ended with a message on the text screen: keep it in view, the cursor still
  // blinking at the display's pace, until a key is pressed or the window is closed.
  void hold_message(kbpc::Machine& machine) {
    SDL_FlushEvents(SDL_KEYDOWN, SDL_TEXTINPUT);
    constexpr int kBlinkMs = static_cast<int>(kbpc::Machine::kCursorBlinkFrames * 1000 / 70);
    bool cursor_on = true;
    kbpc::ShownFrame shown;
    while (true) {
      machine.render_shown_frame(shown, cursor_on);
      window_.show(shown);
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
  void handle(const SDL_Event& event, kbfront::FrameLoop& loop) {
    switch (event.type) {
      case SDL_QUIT: loop.close(0); break;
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
          loop.press(*key);
        }
        break;
      }
      default: break;
    }
  }

  SdlWindow& window_;
  bool line_open_ = false;  // the program's standard output ended within a line
};

// SDL turns SIGTERM and SIGINT into a request to close the window, which ends the run in order.
// A hang-up (the terminal closed, a logout) is the same request, passed on as SIGTERM; one that
// was ignored when the program started (nohup) stays ignored.
#ifdef _WIN32
void treat_hang_up_as_termination() {}  // Windows closes the window instead
#else
void on_hang_up(int) { std::raise(SIGTERM); }

void treat_hang_up_as_termination() {
  struct sigaction old {};
  if (sigaction(SIGHUP, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) return;
  struct sigaction hang_up {};
  hang_up.sa_handler = on_hang_up;
  sigemptyset(&hang_up.sa_mask);
  sigaction(SIGHUP, &hang_up, nullptr);
}
#endif

int window_main(int argc, char** argv) {
  kbfront::WindowStart start;
  kbfront::StartMessages messages;
  if (auto status = kbfront::prepare_window_start(
          kbhost::program_arguments(argc, argv), [](const char* name) { return std::getenv(name); },
          kbfront::installed_data_directory(kbhost::program_folder()), start, messages.out(),
          messages.err())) {
    messages.show(*status != 0);
    return *status;
  }
  // A hint, so that a driver chosen in SDL_VIDEODRIVER still wins.
  if (!start.video_driver.empty()) SDL_SetHint(SDL_HINT_VIDEODRIVER, start.video_driver.c_str());
  // Before the window shows: a hang-up then always finds SDL's handler of SIGTERM.
  treat_hang_up_as_termination();
  SdlWindow window;
  std::string error;
  if (!window.open("Kalibagi", start.options.scale, start.options.fullscreen, error)) {
    std::fprintf(messages.err(), "kalibagi: tidak ada layar: %s\n", error.c_str());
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
  config.user_only_files = start.disk.user_only_files;
  if (const std::optional<kbhost::LocalTime> now = kbhost::local_time_now()) {
    const std::tm& local = now->calendar;
    config.start_time_of_day_seconds = static_cast<uint32_t>(local.tm_hour * 3600 +
                                                             local.tm_min * 60 + local.tm_sec);
  }
  kbpc::Machine machine(config);
  WindowFrontEnd front_end(window);
  kbfront::FrameLoop loop(machine, front_end, kbfront::Pacing::kSleepThenShow);
  // Who plays, the record of the levels and answers and the drill (run_composition.h): with a
  // class list the pupil picker runs first, on the same machine. A row not kept is said in the
  // title at once and on stderr at the end, and never stops the program.
  kbfront::RunParts parts = kbfront::window_run_parts(start);
  parts.on_first_loss = [&window] { window.set_title("Kalibagi - catatan tidak tersimpan"); };
  kbfront::RunComposition run(std::move(parts));
  run.observe(loop);
  int status = 0;
  try {
    status = loop.run(run.program());
  } catch (...) {
    front_end.end_stdout_line();
    std::fprintf(stderr, "kalibagi: %s\n", kbhost::failure_text(std::current_exception()).c_str());
    return 1;
  }
  front_end.end_stdout_line();
  std::fputs(run.end_message("kalibagi").c_str(), stderr);
  if (loop.closed()) return 0;
  if (status == 1) front_end.hold_message(machine);
  return status;
}

}  // namespace

// Whatever escapes the run ends it with a message and a status of its own, not an abort.
int main(int argc, char** argv) {
  return kbhost::guarded_main("kalibagi", 1, [&] { return window_main(argc, argv); });
}
