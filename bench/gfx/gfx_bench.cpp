// Costs of the library's bulk operations on the virtual PC, each beside a plain memcpy of the
// same number of bytes (goal: under four copies; the rendered frame under three).
#include <benchmark/benchmark.h>

#include <cstring>
#include <iterator>
#include <random>
#include <vector>

#include "gfx/modex.h"
#include "platform/machine.h"
#include "platform/vga.h"

namespace {

// Runs the benchmark loop as the program of a machine in the 320 x 240 three-page mode.
template <typename Body>
void on_machine(benchmark::State& state, Body body) {
  kbpc::Machine machine{kbpc::MachineConfig{}};
  machine.run([&] {
    vga_set_mode(4, 320, 240, 3);
    body(state, machine);
    return 0;
  });
}

void plain_copy(benchmark::State& state, size_t bytes) {
  std::vector<uint8_t> from(bytes, 1), to(bytes);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

std::vector<uint8_t> sprite_picture() {
  std::vector<uint8_t> p(320 * 120);
  std::mt19937 random(7);
  for (size_t i = 0; i < p.size(); ++i) {
    // Shapes over a transparent background, as the program's sprites are.
    const int x = static_cast<int>(i % 320), y = static_cast<int>(i / 320);
    p[i] = ((x / 20 + y / 15) % 3 == 0) ? 0 : static_cast<uint8_t>(1 + random() % 255);
  }
  return p;
}

void BM_PutSprite320x120(benchmark::State& state) {
  const std::vector<uint8_t> picture = sprite_picture();
  on_machine(state, [&](benchmark::State& s, kbpc::Machine&) {
    for (auto _ : s) vga_put_sprite(picture.data(), 0, 60, 320, 120);
  });
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * picture.size()));
}
BENCHMARK(BM_PutSprite320x120);

void BM_PutImage320x120(benchmark::State& state) {
  const std::vector<uint8_t> picture = sprite_picture();
  on_machine(state, [&](benchmark::State& s, kbpc::Machine&) {
    for (auto _ : s) vga_put_image(picture.data(), 0, 60, 320, 120);
  });
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * picture.size()));
}
BENCHMARK(BM_PutImage320x120);

void BM_Memcpy320x120(benchmark::State& state) { plain_copy(state, 320 * 120); }
BENCHMARK(BM_Memcpy320x120);

void BM_FillRectFullPage(benchmark::State& state) {
  on_machine(state, [](benchmark::State& s, kbpc::Machine&) {
    int colour = 0;
    for (auto _ : s) vga_fill_rect(0, 0, 319, 239, ++colour);
  });
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * 320 * 240));
}
BENCHMARK(BM_FillRectFullPage);

void BM_CopyPage(benchmark::State& state) {
  on_machine(state, [](benchmark::State& s, kbpc::Machine&) {
    for (auto _ : s) vga_copy_page(2, 0);
  });
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * 320 * 240));
}
BENCHMARK(BM_CopyPage);

void BM_Memcpy320x240(benchmark::State& state) { plain_copy(state, 320 * 240); }
BENCHMARK(BM_Memcpy320x240);

// The load of one fade step: colours 1-255 to the DAC.
void BM_FadeStepPaletteLoad(benchmark::State& state) {
  std::vector<uint8_t> palette(255 * 3, 30);
  on_machine(state, [&](benchmark::State& s, kbpc::Machine&) {
    for (auto _ : s) vga_set_palette(palette.data(), 1, 255, 0);
  });
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * palette.size()));
}
BENCHMARK(BM_FadeStepPaletteLoad);

// A whole fade step as fade_to_black makes it: the lowering pass, the retrace wait (a jump of
// the virtual clock) and the load. An all-black palette takes exactly one step.
void BM_FadeStepWithRetrace(benchmark::State& state) {
  std::vector<uint8_t> palette(255 * 3, 0);
  on_machine(state, [&](benchmark::State& s, kbpc::Machine&) {
    for (auto _ : s) fade_to_black(palette.data(), 1, 255, 0);
  });
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * palette.size()));
}
BENCHMARK(BM_FadeStepWithRetrace);

// One frame of the machine alone, the part of a fade step that is not the library's work.
void BM_RetraceWait(benchmark::State& state) {
  on_machine(state, [](benchmark::State& s, kbpc::Machine&) {
    for (auto _ : s) vga_wait_retrace();
  });
}
BENCHMARK(BM_RetraceWait);

void BM_Memcpy765(benchmark::State& state) { plain_copy(state, 255 * 3); }
BENCHMARK(BM_Memcpy765);

// The shown 320 x 240 frame to RGB, beside a copy of the same number of output bytes, at the
// widest vector instructions the CPU has (and with At: at each width, narrowed to what it has).
void render_320x240(benchmark::State& state, kbpc::Simd simd) {
  kbpc::MachineConfig config;
  config.simd = simd;
  kbpc::Machine machine{config};
  machine.run([&] {
    vga_set_mode(4, 320, 240, 3);
    std::mt19937 random(3);
    for (int p = 0; p < 4; ++p) {
      for (int i = 0; i < kbpc::Vga::kPlaneSize; ++i)
        machine.vga().plane(p)[i] = static_cast<uint8_t>(random());
    }
    return 0;
  });
  const kbpc::Vga& vga = machine.vga();
  std::vector<uint32_t> rgb;
  for (auto _ : state) {
    vga.render(rgb);
    benchmark::DoNotOptimize(rgb.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * 320 * 240 * 4));
  state.SetLabel(kbpc::simd_name(vga.simd()));
}
void BM_VgaRender320x240(benchmark::State& state) {
  render_320x240(state, kbpc::MachineConfig{}.simd);
}
BENCHMARK(BM_VgaRender320x240);
void BM_VgaRender320x240At(benchmark::State& state) {
  render_320x240(state, kbpc::kSimdLevels[state.range(0)]);
}
BENCHMARK(BM_VgaRender320x240At)->DenseRange(0, std::size(kbpc::kSimdLevels) - 1);

void BM_Memcpy320x240x4(benchmark::State& state) { plain_copy(state, 320 * 240 * 4); }
BENCHMARK(BM_Memcpy320x240x4);

// The same bytes by a loop of 64-bit moves: the library's memcpy may take a slower road for
// blocks of this size on some machines, so this is the second yardstick.
void BM_LoopCopy320x240x4(benchmark::State& state) {
  const size_t words = 320 * 240 / 2;
  std::vector<uint64_t> from(words, 1), to(words);
  for (auto _ : state) {
    const uint64_t* f = from.data();
    uint64_t* t = to.data();
    for (size_t i = 0; i < words; ++i) t[i] = f[i];
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * words * 8));
}
BENCHMARK(BM_LoopCopy320x240x4);

}  // namespace

BENCHMARK_MAIN();
