// How fast the virtual PC runs its clock: frames (retrace waits) per host second, the set-up
// dialogs' typewriter pattern (a character, a beep, seven frames), and module playback at 10 kHz
// interrupts. "realtime_x" is virtual seconds per host second.
#include <benchmark/benchmark.h>

#include "platform/machine.h"
#include "platform/pc.h"

namespace {

void wait_retrace() {
  while (port_in(vga::port::kInputStatus1) & vga::status::kRetrace) {
  }
  while (!(port_in(vga::port::kInputStatus1) & vga::status::kRetrace)) {
  }
}

// Waits for the end of a retrace, as the set-up dialogs do.
void wait_retrace_end() {
  while (!(port_in(vga::port::kInputStatus1) & vga::status::kRetrace)) {
  }
  while (port_in(vga::port::kInputStatus1) & vga::status::kRetrace) {
  }
}

template <class Program>
void run_timed(benchmark::State& state, Program program, int64_t frames_per_run) {
  int64_t virtual_ticks = 0;
  for (auto _ : state) {
    kbpc::Machine m{kbpc::MachineConfig{}};
    m.run([&] {
      program();
      return 0;
    });
    std::vector<int16_t> audio;
    m.take_audio(audio);
    benchmark::DoNotOptimize(audio.data());
    virtual_ticks += m.now_ticks();
  }
  state.SetItemsProcessed(state.iterations() * frames_per_run);
  state.counters["realtime_x"] = benchmark::Counter(
      static_cast<double>(virtual_ticks) / kbpc::kPitHz, benchmark::Counter::kIsRate);
}

void BM_RetraceWaits(benchmark::State& state) {
  run_timed(
      state,
      [] {
        for (int i = 0; i < 7000; ++i) wait_retrace();
      },
      7000);
}
BENCHMARK(BM_RetraceWaits)->Unit(benchmark::kMillisecond);

void BM_TypewriterDialog(benchmark::State& state) {
  // One dialog's worth: about 130 characters, each with a 550 Hz beep for 2 frames and 5 frames
  // of silence, then three pauses of 30 frames.
  run_timed(
      state,
      [] {
        con_set_background(1);
        con_clear();
        for (int i = 0; i < 130; ++i) {
          con_putch(static_cast<char>('a' + i % 26));
          rt_sound(550);
          for (int f = 0; f < 2; ++f) wait_retrace_end();
          rt_nosound();
          for (int f = 0; f < 5; ++f) wait_retrace_end();
        }
        for (int f = 0; f < 90; ++f) wait_retrace_end();
      },
      130 * 7 + 90);
}
BENCHMARK(BM_TypewriterDialog)->Unit(benchmark::kMillisecond);

uint8_t g_sample = 0;
void dac_output() {
  g_sample = static_cast<uint8_t>(g_sample + 37);
  port_out(0x378, g_sample);
  port_out(0x20, 0x20);
}

void BM_ModuleOutputAt10kHz(benchmark::State& state) {
  run_timed(
      state,
      [] {
        dos_set_vector(8, dac_output);
        port_out(0x43, 0x34);
        port_out(0x40, 119);
        port_out(0x40, 0);
        for (int i = 0; i < 700; ++i) wait_retrace();
      },
      700);
}
BENCHMARK(BM_ModuleOutputAt10kHz)->Unit(benchmark::kMillisecond);

}  // namespace
