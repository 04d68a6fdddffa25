#include "frontend/sdl/window.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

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

// Some audio libraries print their own complaints on standard error while SDL probes them;
// the front end says once what happened instead.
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

}  // namespace

SdlWindow::~SdlWindow() {
  if (audio_) SDL_CloseAudioDevice(audio_);
  if (audio_subsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  if (texture_) SDL_DestroyTexture(texture_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
  if (video_) SDL_Quit();
}

bool SdlWindow::open(const char* title, std::string& error) {
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    error = SDL_GetError();
    return false;
  }
  video_ = true;
  // With no display SDL falls back to drawing off screen, which nobody would see.
  const char* driver = SDL_GetCurrentVideoDriver();
  const char* asked = std::getenv("SDL_VIDEODRIVER");
  if (driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) &&
      !(asked && std::strcmp(asked, driver) == 0)) {
    error = "no display found (is DISPLAY set?)";
    return false;
  }
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  window_ = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 960, 720,
                             SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!window_) {
    error = SDL_GetError();
    return false;
  }
  // The frames are paced by the program's own clock, so no vsync. SDL's software renderer is
  // much cheaper than OpenGL in software where acceleration is switched off.
  Uint32 flags = 0;
  const char* accel = std::getenv("SDL_FRAMEBUFFER_ACCELERATION");
  if (accel && std::strcmp(accel, "0") == 0) flags = SDL_RENDERER_SOFTWARE;
  renderer_ = SDL_CreateRenderer(window_, -1, flags);
  if (renderer_ && flags == 0 && renders_gl_in_software(renderer_)) {
    // OpenGL drawn by the processor costs several times what SDL's own software renderer does.
    // The window's own surface must then not go through OpenGL either.
    SDL_DestroyRenderer(renderer_);
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
  }
  if (!renderer_ && flags == 0) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
  if (!renderer_) {
    error = SDL_GetError();
    return false;
  }
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  SDL_RenderPresent(renderer_);
  return true;
}

std::string SdlWindow::open_audio(int rate) {
  SDL_AudioSpec want{};
  want.freq = rate;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = 256;  // about 6 ms: the device's own share of the latency
  auto try_open = [&]() -> bool {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    audio_subsystem_ = true;
    audio_ = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
    if (audio_ != 0) return true;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    audio_subsystem_ = false;
    return false;
  };
  std::string warning;
  bool opened = false;
  {
    QuietStderr quiet;
    opened = try_open();
  }
  if (!opened) {
    warning = std::string("kalibagi: no sound device (") + SDL_GetError() + "); running silent";
    // The dummy driver takes the sound at its real rate, so everything else stays the same.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    try_open();
  }
  if (audio_) SDL_PauseAudioDevice(audio_, 0);
  return warning;
}

void SdlWindow::queue_audio(const std::vector<int16_t>& samples) {
  if (!audio_ || samples.empty()) return;
  int queued = static_cast<int>(SDL_GetQueuedAudioSize(audio_) / sizeof(int16_t));
  AudioPlan plan = audio_policy_.plan(queued, static_cast<int>(samples.size()));
  if (plan.silence_before > 0) {
    silence_.assign(plan.silence_before, 0);
    SDL_QueueAudio(audio_, silence_.data(), static_cast<Uint32>(silence_.size() * sizeof(int16_t)));
  }
  size_t count = samples.size() - plan.skip;
  if (count > 0) {
    SDL_QueueAudio(audio_, samples.data() + plan.skip, static_cast<Uint32>(count * sizeof(int16_t)));
  }
}

void SdlWindow::show(const kbpc::ShownFrame& frame) {
  if (frame.width <= 0 || frame.height <= 0 ||
      frame.rgb.size() != static_cast<size_t>(frame.width) * frame.height) {
    return;
  }
  if (!texture_ || texture_w_ != frame.width || texture_h_ != frame.height) {
    if (texture_) SDL_DestroyTexture(texture_);
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                 frame.width, frame.height);
    if (!texture_) return;
    texture_w_ = frame.width;
    texture_h_ = frame.height;
  }
  SDL_UpdateTexture(texture_, nullptr, frame.rgb.data(), frame.width * 4);
  present();
}

void SdlWindow::redraw() { present(); }

void SdlWindow::present() {
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  if (texture_) {
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer_, &w, &h);
    Rect r = letterbox_4_3(w, h);
    SDL_Rect dst{r.x, r.y, r.w, r.h};
    SDL_RenderCopy(renderer_, texture_, nullptr, &dst);
  }
  SDL_RenderPresent(renderer_);
}

void SdlWindow::toggle_fullscreen() {
  bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
  SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  present();
}

}  // namespace kbfront
