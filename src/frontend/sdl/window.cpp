#include "frontend/sdl/window.h"

#include <SDL_syswm.h>
#ifndef _WIN32
#include <fcntl.h>
#include <glob.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(KB_WINDOW_X11)
#include <X11/Xlib.h>
#endif

namespace kbfront {

namespace {

// True for an OpenGL renderer whose GL is Mesa's software rasteriser (no graphics hardware,
// as under Xvfb or in many virtual machines).
bool renders_gl_in_software(SDL_Renderer* renderer) {
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(renderer, &info) != 0 || !info.name) return false;
  if (std::strncmp(info.name, "opengl", 6) != 0) return false;
  using GetString = const unsigned char* (*)(unsigned int);
  auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  if (!get_string) return false;
  constexpr unsigned int kGlRenderer = 0x1F01;
  const char* name = reinterpret_cast<const char*>(get_string(kGlRenderer));
  if (!name) return false;
  return std::strstr(name, "llvmpipe") || std::strstr(name, "softpipe") ||
         std::strstr(name, "swrast") || std::strstr(name, "Software Rasterizer");
}

// Whether OpenGL could be drawn by graphics hardware here: there is a DRI device, Mesa is not
// told to draw in software, and an X server offers DRI (Xvfb, VNC servers and forwarded
// displays do not, and their OpenGL is drawn by the processor). Asking OpenGL itself would
// load the driver this is meant to avoid.
bool hardware_gl_possible(SDL_Window* window) {
#ifdef _WIN32
  // Windows draws with Direct3D, which has its own software fallback.
  (void)window;
  return true;
#else
  const char* software = std::getenv("LIBGL_ALWAYS_SOFTWARE");
  if (software && *software && std::strcmp(software, "0") != 0) return false;
  glob_t found{};
  const bool dri = glob("/dev/dri/*", 0, nullptr, &found) == 0 && found.gl_pathc > 0;
  globfree(&found);
  if (!dri) return false;
#if defined(KB_WINDOW_X11)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11) {
    int opcode = 0, event = 0, error = 0;
    Display* display = info.info.x11.display;
    return XQueryExtension(display, "DRI3", &opcode, &event, &error) ||
           XQueryExtension(display, "DRI2", &opcode, &event, &error);
  }
#else
  (void)window;
#endif
  return true;
#endif
}

// Whether a window manager runs on the window's X display: one that follows the EWMH
// conventions sets _NET_SUPPORTING_WM_CHECK on the root window. Without one (a bare X server,
// as kiosk set-ups run) nobody carries out SDL's request for full screen, so the window does it
// itself. Any other video system has its own compositor: true.
bool window_manager_runs(SDL_Window* window) {
#if defined(KB_WINDOW_X11)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return true;
  Display* display = info.info.x11.display;
  const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
  if (check == None) return false;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const bool found = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False,
                                        AnyPropertyType, &type, &format, &count, &after,
                                        &data) == Success &&
                     type != None && count > 0;
  if (data) XFree(data);
  return found;
#else
  (void)window;
  return true;
#endif
}

// Some audio libraries print their own complaints on standard error while SDL probes them;
// the front end says once what happened instead.
#ifdef _WIN32
// Windows' sound systems print nothing.
class QuietStderr {
 public:
  QuietStderr() {}
};
#else
class QuietStderr {
 public:
  QuietStderr() {
    std::fflush(stderr);
    saved_ = dup(2);
    int null_fd = open("/dev/null", O_WRONLY);
    if (saved_ >= 0 && null_fd >= 0) dup2(null_fd, 2);
    if (null_fd >= 0) close(null_fd);
  }
  ~QuietStderr() {
    std::fflush(stderr);
    if (saved_ >= 0) {
      dup2(saved_, 2);
      close(saved_);
    }
  }
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

 private:
  int saved_ = -1;
};
#endif

}  // namespace

SdlWindow::~SdlWindow() {
  if (audio_) {
    if (audio_locked_) SDL_UnlockAudioDevice(audio_);
    SDL_CloseAudioDevice(audio_);
  }
  if (audio_subsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  if (texture_) SDL_DestroyTexture(texture_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
  if (video_) SDL_Quit();
}

bool SdlWindow::open(const char* title, int scale, bool fullscreen, std::string& error) {
  // The window reads keys, not text: no input method is started for it.
  SDL_SetHint(SDL_HINT_IME_INTERNAL_EDITING, "1");
#ifdef _WIN32
  // The manifest makes the program aware of each monitor's scale; SDL then sizes the window in
  // points and draws it in the monitor's own pixels, sharp on a scaled display.
  SDL_SetHint(SDL_HINT_WINDOWS_DPI_SCALING, "1");
#endif
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    error = SDL_GetError();
    return false;
  }
  video_ = true;
  SDL_StopTextInput();
  // With no display SDL falls back to drawing off screen, which nobody would see.
  const char* driver = SDL_GetCurrentVideoDriver();
  const char* asked = std::getenv("SDL_VIDEODRIVER");
  if (driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) &&
      !(asked && std::strcmp(asked, driver) == 0)) {
    error = "apakah DISPLAY diisi?";
    return false;
  }
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  // Full screen is entered once the window exists, when it is known who carries it out.
  const Uint32 window_flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  window_ = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 320 * scale,
                             240 * scale, window_flags);
  if (!window_) {
    error = SDL_GetError();
    return false;
  }
  if (fullscreen) set_fullscreen(true);
  const char* accel = std::getenv("SDL_FRAMEBUFFER_ACCELERATION");
  const bool software_asked = accel && std::strcmp(accel, "0") == 0;
  if (!software_asked && hardware_gl_possible(window_)) {
    // The frames are paced by the program's own clock, so no vsync.
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED);
    if (renderer_ && renders_gl_in_software(renderer_)) {
      SDL_DestroyRenderer(renderer_);
      renderer_ = nullptr;
    }
  }
  if (!renderer_ && !use_surface()) {
    // A window surface this scaler cannot draw (not 32-bit RGB): SDL's software renderer
    // converts.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer_) {
      error = SDL_GetError();
      return false;
    }
  }
  present(true);
  return true;
}

// The window's surface without any renderer (the hint keeps SDL from making one for it).
bool SdlWindow::use_surface() {
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  surface_ = surface && surface->format->BytesPerPixel == 4 &&
             (surface->format->format == SDL_PIXELFORMAT_RGB888 ||
              surface->format->format == SDL_PIXELFORMAT_ARGB8888);
  return surface_;
}

std::string SdlWindow::presentation() const {
  if (surface_) return "surface";
  SDL_RendererInfo info;
  if (renderer_ && SDL_GetRendererInfo(renderer_, &info) == 0 && info.name) return info.name;
  return "none";
}

std::string SdlWindow::open_audio(int rate) {
  SDL_AudioSpec want{};
  want.freq = rate;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = kAudioBuffer;
  std::string warning;
#ifdef _WIN32
  // WASAPI, Windows' own sound system since Vista, plays with the least delay and no resampling
  // by a layer in between; DirectSound and winmm (both emulated on top of it, with large or
  // uneven buffers that crackle on many machines) only where it fails. SDL_AUDIODRIVER in the
  // environment picks another: it wins over this hint.
  SDL_SetHint(SDL_HINT_AUDIODRIVER, "wasapi,directsound,winmm");
#endif
  {
    QuietStderr quiet;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
      audio_subsystem_ = true;
      audio_ = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
    }
  }
  if (!audio_) {
    // Without a device the sound is simply not queued; nothing else depends on it. The audio
    // subsystem stays up for now (see release_unused_audio).
    warning = std::string("kalibagi: tidak ada perangkat suara (") + SDL_GetError() +
              "); berjalan tanpa suara";
  }
  // The device opens paused and sleeps until there is something to hear.
  if (audio_) sleep_audio();
  return warning;
}

void SdlWindow::release_unused_audio() {
  if (audio_ || !audio_subsystem_) return;
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  audio_subsystem_ = false;
}

// A paused SDL device still runs its thread, playing silence a buffer at a time; holding the
// device's lock keeps that thread waiting instead, using no processor time at all.
void SdlWindow::sleep_audio() {
  SDL_PauseAudioDevice(audio_, 1);
  SDL_ClearQueuedAudio(audio_);
  if (!audio_locked_) {
    SDL_LockAudioDevice(audio_);
    audio_locked_ = true;
  }
}

void SdlWindow::wake_audio() {
  SDL_PauseAudioDevice(audio_, 0);
  if (audio_locked_) {
    SDL_UnlockAudioDevice(audio_);
    audio_locked_ = false;
  }
}

void SdlWindow::queue_audio(const std::vector<int16_t>& samples) {
  if (!audio_ || samples.empty()) return;
  int queued = 0;
  if (audio_queue_.awake())
    queued = static_cast<int>(SDL_GetQueuedAudioSize(audio_) / sizeof(int16_t));
  const AudioQueue::Step step = audio_queue_.push(samples.data(), static_cast<int>(samples.size()),
                                                  queued);
  if (step.sleep) {
    sleep_audio();
    return;
  }
  if (step.silence_before > 0) {
    silence_.assign(step.silence_before, 0);
    SDL_QueueAudio(audio_, silence_.data(), static_cast<Uint32>(silence_.size() * sizeof(int16_t)));
  }
  if (step.count > 0) {
    SDL_QueueAudio(audio_, samples.data() + step.from,
                   static_cast<Uint32>(step.count * sizeof(int16_t)));
  }
  if (step.wake) wake_audio();
}

void SdlWindow::show(const kbpc::ShownFrame& frame) {
  if (frame.width <= 0 || frame.height <= 0 ||
      frame.rgb.size() != static_cast<size_t>(frame.width) * frame.height) {
    return;
  }
  const bool resized = frame.width != frame_w_ || frame.height != frame_h_;
  RowSpan rows{0, frame.height};
  if (!resized) {
    rows = changed_rows(frame.rgb.data(), frame_.data(), frame.width, frame.height);
    if (rows.first == rows.end) return;  // looks the same: nothing to present
  }
  frame_.assign(frame.rgb.begin(), frame.rgb.end());
  frame_w_ = frame.width;
  frame_h_ = frame.height;
  if (surface_) {
    present_surface(resized, rows);
  } else {
    present_renderer();
  }
}

void SdlWindow::redraw() { present(true); }

void SdlWindow::present(bool whole_window) {
  if (surface_) {
    present_surface(whole_window, RowSpan{0, frame_h_});
  } else {
    present_renderer();
  }
}

void SdlWindow::present_surface(bool whole_window, RowSpan rows) {
  // After a resize SDL makes a new surface; asking again is cheap otherwise.
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (!surface) return;
  const Rect picture = letterbox_4_3(surface->w, surface->h);
  if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
  if (whole_window || frame_.empty()) {
    if (frame_.empty()) {
      SDL_FillRect(surface, nullptr, 0);
    } else {
      Rect borders[4];
      const int n = border_rects(surface->w, surface->h, picture, borders);
      for (int i = 0; i < n; ++i) {
        SDL_Rect r{borders[i].x, borders[i].y, borders[i].w, borders[i].h};
        SDL_FillRect(surface, &r, 0);
      }
    }
    rows = RowSpan{0, frame_h_};
  }
  Rect drawn;
  if (!frame_.empty()) {
    drawn = scaler_.scale(frame_.data(), frame_w_, frame_h_,
                          static_cast<uint32_t*>(surface->pixels), surface->pitch / 4, picture,
                          rows.first, rows.end);
  }
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  if (whole_window || frame_.empty()) {
    SDL_UpdateWindowSurface(window_);
  } else if (drawn.w > 0 && drawn.h > 0) {
    // Only the rows that changed go to the display.
    SDL_Rect r{drawn.x, drawn.y, drawn.w, drawn.h};
    SDL_UpdateWindowSurfaceRects(window_, &r, 1);
  }
}

void SdlWindow::present_renderer() {
  if (!frame_.empty() && (!texture_ || texture_w_ != frame_w_ || texture_h_ != frame_h_)) {
    if (texture_) SDL_DestroyTexture(texture_);
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                 frame_w_, frame_h_);
    texture_w_ = texture_ ? frame_w_ : 0;
    texture_h_ = texture_ ? frame_h_ : 0;
  }
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(renderer_, &w, &h);
  const Rect picture = letterbox_4_3(w, h);
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  if (!texture_) {
    SDL_RenderClear(renderer_);
  } else {
    // The picture covers its rectangle: only the borders are cleared.
    Rect borders[4];
    SDL_Rect rects[4];
    const int n = border_rects(w, h, picture, borders);
    for (int i = 0; i < n; ++i)
      rects[i] = SDL_Rect{borders[i].x, borders[i].y, borders[i].w, borders[i].h};
    if (n > 0) SDL_RenderFillRects(renderer_, rects, n);
    SDL_UpdateTexture(texture_, nullptr, frame_.data(), frame_w_ * 4);
    SDL_Rect dst{picture.x, picture.y, picture.w, picture.h};
    SDL_RenderCopy(renderer_, texture_, nullptr, &dst);
  }
  SDL_RenderPresent(renderer_);
}

void SdlWindow::set_title(const std::string& title) {
  if (window_) SDL_SetWindowTitle(window_, title.c_str());
}

void SdlWindow::toggle_fullscreen() {
  set_fullscreen(!fullscreen_);
  present(true);
}

void SdlWindow::set_fullscreen(bool on) {
  if (on == fullscreen_) return;
  if (own_fullscreen_ || (on && !window_manager_runs(window_))) {
    // No window manager: a borderless window over the whole display, and back.
    if (on) {
      SDL_GetWindowPosition(window_, &windowed_.x, &windowed_.y);
      SDL_GetWindowSize(window_, &windowed_.w, &windowed_.h);
      SDL_Rect bounds{0, 0, 0, 0};
      SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(window_)), &bounds);
      SDL_SetWindowBordered(window_, SDL_FALSE);
      SDL_SetWindowPosition(window_, bounds.x, bounds.y);
      SDL_SetWindowSize(window_, bounds.w, bounds.h);
      SDL_RaiseWindow(window_);
      own_fullscreen_ = true;
    } else {
      SDL_SetWindowBordered(window_, SDL_TRUE);
      SDL_SetWindowSize(window_, windowed_.w, windowed_.h);
      SDL_SetWindowPosition(window_, windowed_.x, windowed_.y);
      own_fullscreen_ = false;
    }
  } else {
    SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  }
  fullscreen_ = on;
}

}  // namespace kbfront
