// The SDL2 window, renderer and audio device of the `kalibagi` front end.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

#include "frontend/window_logic.h"
#include "platform/machine.h"

namespace kbfront {

// SDL itself, initialised for video (and audio when a device opens) for the object's lifetime.
class SdlWindow {
 public:
  SdlWindow() = default;
  ~SdlWindow();
  SdlWindow(const SdlWindow&) = delete;
  SdlWindow& operator=(const SdlWindow&) = delete;

  // False with a message when there is no display.
  bool open(const char* title, std::string& error);
  // Opens sound; when no device can be opened it falls back to a silent dummy device and
  // returns the warning to print once (empty when sound works).
  std::string open_audio(int rate);

  // Shows a frame, letterboxed at 4:3 with sharp pixels.
  void show(const kbpc::ShownFrame& frame);
  // Shows the last frame again (after an expose or resize).
  void redraw();
  void toggle_fullscreen();

  // Queues sound for the device, keeping the latency low.
  void queue_audio(const std::vector<int16_t>& samples);

 private:
  void present();

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  int texture_w_ = 0;
  int texture_h_ = 0;
  bool video_ = false;
  bool audio_subsystem_ = false;
  SDL_AudioDeviceID audio_ = 0;
  AudioQueuePolicy audio_policy_{kbpc::Machine::kAudioRate};
  std::vector<int16_t> silence_;
};

}  // namespace kbfront
