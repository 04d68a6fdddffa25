// Samples a second of the module player's mixing (the output routine's block mixer and song
// ticks, mono, 11000 a second) on M1.MUS and M2.MUS, beside libopenmpt rendering the same
// modules mono at the same rate with nearest-neighbour resampling; and the whole output routine
// on the virtual PC, port writes and timer interrupts included.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "platform/pc.h"
#include "sound/music.h"
#include "sound/music_internal.h"

#ifdef KB_HAVE_OPENMPT
#include <libopenmpt/libopenmpt.hpp>
#endif

namespace {

constexpr int kRate = 11000;
constexpr int kChunk = 4096;

std::string module_path(int n) {
  return std::string(KB_RUN_DIR) + "/M" + std::to_string(n) + ".MUS";
}

std::vector<uint8_t> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), {});
}

void BM_PlayerMix(benchmark::State& state) {
  const std::vector<uint8_t> bytes = read_file(module_path(int(state.range(0))));
  auto player = std::make_unique<MusicState>();
  music_set_volume(*player, 255, 255, 255, 255);
  uint16_t status = 9;
  music_open_memory(*player, bytes.data(), bytes.size(), 4, 0, kRate, &status);
  if (status != 0) {
    state.SkipWithError("module does not load");
    return;
  }
  std::vector<uint8_t> out(kChunk);
  for (auto _ : state) {
    music_render(*player, out.data(), nullptr, kChunk);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kChunk);
  music_close_memory(*player);
}
BENCHMARK(BM_PlayerMix)->Arg(1)->Arg(2)->ArgName("M");

#ifdef KB_HAVE_OPENMPT
void BM_OpenmptMix(benchmark::State& state) {
  const std::vector<uint8_t> bytes = read_file(module_path(int(state.range(0))));
  openmpt::module mod(bytes);
  mod.set_render_param(openmpt::module::RENDER_INTERPOLATIONFILTER_LENGTH, 1);
  mod.ctl_set_boolean("render.resampler.emulate_amiga", false);
  mod.set_repeat_count(-1);
  std::vector<int16_t> out(kChunk);
  for (auto _ : state) {
    const size_t n = mod.read(kRate, kChunk, out.data());
    if (n == 0) mod.set_position_seconds(0);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kChunk);
}
BENCHMARK(BM_OpenmptMix)->Arg(1)->Arg(2)->ArgName("M");
#endif

// The output routine as the program runs it: one timer interrupt per sample on the virtual PC,
// ten seconds of music on the LPT1 DAC.
void BM_PlayerOnTheVirtualPc(benchmark::State& state) {
  const std::filesystem::path file = module_path(int(state.range(0)));
  kbpc::MachineConfig config;
  config.directory = file.parent_path();
  const std::string name = file.filename().string();
  int64_t samples = 0;
  for (auto _ : state) {
    kbpc::Machine machine(config);
    machine.run([&] {
      music_init();
      music_set_volume(255, 255, 255, 255);
      uint16_t status;
      music_start(name.c_str(), 4, 0, kRate, 1, &status);
      for (int frame = 0; frame < 700; ++frame) {
        while (port_in(vga::port::kInputStatus1) & vga::status::kRetrace) {
        }
        while (!(port_in(vga::port::kInputStatus1) & vga::status::kRetrace)) {
        }
      }
      music_stop();
      return 0;
    });
    samples += 1193182 / (1193182 / kRate) * 10;
    std::vector<int16_t> audio;
    machine.take_audio(audio);
  }
  state.SetItemsProcessed(samples);
}
BENCHMARK(BM_PlayerOnTheVirtualPc)->Arg(1)->ArgName("M")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
