// The SDL2 window and audio device of the `kalibagi` front end.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

#include "frontend/window_logic.h"
#include "platform/machine.h"

namespace kbfront {

// SDL itself, initialised for video (and audio when a device opens) for the object's lifetime.
//
// The picture goes one of two ways. With graphics hardware an SDL renderer scales it. Without
// (no DRI on the X server, as under Xvfb, VNC or a PC without a GPU driver, where OpenGL would be
// drawn by the processor at great cost in memory, threads and time), or when
// SDL_FRAMEBUFFER_ACCELERATION=0 asks for it, the window's own surface is drawn with
// FrameScaler and only the changed part sent to the display.
class SdlWindow {
 public:
  SdlWindow() = default;
  ~SdlWindow();
  SdlWindow(const SdlWindow&) = delete;
  SdlWindow& operator=(const SdlWindow&) = delete;

  // A window of scale x (320 x 240), or full screen. False with a message when there is no
  // display.
  bool open(const char* title, int scale, bool fullscreen, std::string& error);
  // Opens sound; when no device can be opened it falls back to a silent dummy device and
  // returns the warning to print once (empty when sound works).
  std::string open_audio(int rate);

  // Shows a frame, letterboxed at 4:3 with sharp pixels. A frame that looks the same as the one
  // shown is not presented again; of one that differs only the rows that changed are.
  void show(const kbpc::ShownFrame& frame);
  // Shows the last frame again with its borders (after an expose or resize).
  void redraw();
  void toggle_fullscreen();
  void set_title(const std::string& title);

  // Queues a frame's sound for the device (see AudioQueue: the device sleeps through silence).
  void queue_audio(const std::vector<int16_t>& samples);

  // Without a sound device, shuts SDL's audio down: it keeps a thread watching for devices,
  // and shutting it down waits for that thread (up to a tenth of a second), so it is done when
  // the window is at rest rather than at the start.
  void release_unused_audio();

  // True while the sound device plays (it sleeps through silence).
  bool audio_playing() const { return audio_ != 0 && audio_queue_.awake(); }

  // "surface" or the SDL renderer's name.
  std::string presentation() const;

 private:
  bool use_surface();
  void set_fullscreen(bool on);
  void present(bool whole_window);
  void present_surface(bool whole_window, RowSpan rows);
  void present_renderer();
  void sleep_audio();
  void wake_audio();

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  int texture_w_ = 0;
  int texture_h_ = 0;
  bool video_ = false;
  bool surface_ = false;  // drawing into the window's surface, no renderer
  bool fullscreen_ = false;
  // Full screen made by the window itself (no window manager): the window's rectangle before.
  bool own_fullscreen_ = false;
  SDL_Rect windowed_{0, 0, 0, 0};

  std::vector<uint32_t> frame_;  // the frame shown last
  int frame_w_ = 0;
  int frame_h_ = 0;
  FrameScaler scaler_;

  bool audio_subsystem_ = false;
  SDL_AudioDeviceID audio_ = 0;
  bool audio_locked_ = false;  // asleep: its thread held at the device's lock
  AudioQueue audio_queue_{kbpc::Machine::kAudioRate, kAudioBuffer};
  std::vector<int16_t> silence_;

 public:
  // Samples the device takes at a time: 23 ms, a wake-up of its thread about 43 times a second
  // while it plays.
  static constexpr int kAudioBuffer = 1024;
};

}  // namespace kbfront
