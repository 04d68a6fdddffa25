#include "frontend/sdl/window.h"

#include <cstdlib>
#include <cstring>

namespace kbfront {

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
  if (!try_open()) {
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
