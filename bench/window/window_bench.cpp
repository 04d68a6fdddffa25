// The window's work for one frame: composing the shown 320 x 240 frame into RGB (goal: at most
// three copies of its bytes, beside a memcpy of them here), the check that it changed, and
// scaling it into a 960 x 720 window (3x) or a 1920 x 1080 screen (goal: under 0.3 ms a frame
// at 3x, composition and scaling together).
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "frontend/window_logic.h"
#include "gfx/modex.h"
#include "platform/machine.h"
#include "platform/pc.h"
#include "platform/vga.h"

namespace {

// A machine showing the 320 x 240 mode with every pixel and colour random.
struct ShownMode {
  kbpc::Machine machine{kbpc::MachineConfig{}};
  ShownMode() {
    machine.run([&] {
      vga_set_mode(4, 320, 240, 3);
      std::mt19937 random(3);
      for (int p = 0; p < 4; ++p) {
        for (int i = 0; i < kbpc::Vga::kPlaneSize; ++i)
          machine.vga().plane(p)[i] = static_cast<uint8_t>(random());
      }
      port_out(0x3C8, 0);
      for (int i = 0; i < 768; ++i) port_out(0x3C9, static_cast<uint8_t>(random() & 63));
      return 0;
    });
  }
};

constexpr size_t kFrameBytes = 320 * 240 * 4;

void BM_ComposeFrame320x240(benchmark::State& state) {
  ShownMode mode;
  kbpc::ShownFrame frame;
  for (auto _ : state) {
    mode.machine.render_shown_frame(frame);
    benchmark::DoNotOptimize(frame.rgb.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFrameBytes));
}
BENCHMARK(BM_ComposeFrame320x240);

void BM_MemcpyFrame320x240(benchmark::State& state) {
  std::vector<uint8_t> from(kFrameBytes, 1), to(kFrameBytes);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), kFrameBytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFrameBytes));
}
BENCHMARK(BM_MemcpyFrame320x240);

// What the window does for a frame it presents: compose, compare with the frame shown, keep it,
// scale it into the window's surface (the X server's copy to the screen is not counted).
void window_frame(benchmark::State& state, int window_w, int window_h) {
  ShownMode mode;
  kbpc::ShownFrame frame;
  std::vector<uint32_t> shown(320 * 240, 0);
  std::vector<uint32_t> surface(static_cast<size_t>(window_w) * window_h);
  kbfront::FrameScaler scaler;
  const kbfront::Rect to = kbfront::letterbox_4_3(window_w, window_h);
  for (auto _ : state) {
    mode.machine.render_shown_frame(frame);
    if (std::memcmp(frame.rgb.data(), shown.data(), kFrameBytes) != 0) {
      std::memcpy(shown.data(), frame.rgb.data(), kFrameBytes);
    }
    scaler.scale(shown.data(), 320, 240, surface.data(), window_w, to);
    shown[0] ^= 1;  // the next frame differs again
    benchmark::DoNotOptimize(surface.data());
    benchmark::ClobberMemory();
  }
}

void BM_WindowFrame960x720(benchmark::State& state) { window_frame(state, 960, 720); }
BENCHMARK(BM_WindowFrame960x720)->Unit(benchmark::kMicrosecond);

void BM_WindowFrame1920x1080(benchmark::State& state) { window_frame(state, 1920, 1080); }
BENCHMARK(BM_WindowFrame1920x1080)->Unit(benchmark::kMicrosecond);

void scale_only(benchmark::State& state, int src_w, int src_h, int window_w, int window_h) {
  std::vector<uint32_t> src(static_cast<size_t>(src_w) * src_h, 0x123456);
  std::vector<uint32_t> surface(static_cast<size_t>(window_w) * window_h);
  kbfront::FrameScaler scaler;
  const kbfront::Rect to = kbfront::letterbox_4_3(window_w, window_h);
  for (auto _ : state) {
    scaler.scale(src.data(), src_w, src_h, surface.data(), window_w, to);
    benchmark::DoNotOptimize(surface.data());
    benchmark::ClobberMemory();
  }
}

void BM_Scale320x240To960x720(benchmark::State& state) { scale_only(state, 320, 240, 960, 720); }
BENCHMARK(BM_Scale320x240To960x720)->Unit(benchmark::kMicrosecond);

void BM_Scale320x240To1280x960(benchmark::State& state) { scale_only(state, 320, 240, 1280, 960); }
BENCHMARK(BM_Scale320x240To1280x960)->Unit(benchmark::kMicrosecond);

void BM_ScaleText720x400To960x720(benchmark::State& state) {
  scale_only(state, 720, 400, 960, 720);
}
BENCHMARK(BM_ScaleText720x400To960x720)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
