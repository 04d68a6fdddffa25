// How fast the headless runner runs the program: the first-run set-up dialogs, typed from a key
// script, on a fresh machine in an empty directory (it ends on the missing font after them).
// "x_real_time" is virtual seconds run per host second; the goal is well over 1000.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "frontend/key_script.h"
#include "platform/machine.h"
#include "shell/shell.h"

namespace {

namespace fs = std::filesystem;

class ScriptHost final : public kbpc::Host {
 public:
  ScriptHost(kbpc::Machine& machine, kbfront::KeyScript script)
      : machine_(machine), feeder_(std::move(script)) {}
  void on_frame(uint64_t frame) override {
    machine_.take_audio(audio_);  // as the runner does, so sound is made and taken each frame
    audio_.clear();
    // A script that no longer answers the dialogs would wait for ever: stop it as the runner's
    // --max-frames would.
    if (frame == kMaxFrames) machine_.request_stop(kStopped);
  }
  static constexpr uint64_t kMaxFrames = 100000;
  static constexpr int kStopped = 3;
  void on_input_wait(bool) override {
    kbfront::BiosKey key;
    if (feeder_.next_due(machine_.frame_count(), key)) machine_.type_key(key.ascii, key.scan);
  }

 private:
  kbpc::Machine& machine_;
  kbfront::KeyFeeder feeder_;
  std::vector<int16_t> audio_;
};

void BM_HeadlessSetupDialogs(benchmark::State& state) {
  std::string pattern = (fs::temp_directory_path() / "kb-bench-XXXXXX").string();
  fs::path dir = mkdtemp(pattern.data());
  kbfront::KeyScript script;
  std::string error;
  if (!kbfront::parse_key_script("2 Enter 3 Enter", script, error)) {
    state.SkipWithError(error.c_str());
    fs::remove_all(dir);
    return;
  }
  double virtual_seconds = 0;
  uint64_t frames = 0;
  for (auto _ : state) {
    fs::remove(dir / "CONFIG.INI");
    kbpc::MachineConfig config;
    config.directory = dir;
    kbpc::Machine machine(config);
    ScriptHost host(machine, script);
    machine.set_host(&host);
    int status = machine.run([] { return kalibagi_main(); });
    machine.set_host(nullptr);
    // The dialogs answered, the run ends on the missing font file.
    if (status != 1) {
      state.SkipWithError(("the run ended with status " + std::to_string(status)).c_str());
      break;
    }
    virtual_seconds += static_cast<double>(machine.now_ticks()) / kbpc::kPitHz;
    frames += machine.frame_count();
  }
  state.counters["x_real_time"] = benchmark::Counter(virtual_seconds, benchmark::Counter::kIsRate);
  state.counters["frames_per_s"] = benchmark::Counter(static_cast<double>(frames),
                                                      benchmark::Counter::kIsRate);
  state.counters["virtual_s"] =
      benchmark::Counter(virtual_seconds, benchmark::Counter::kAvgIterations);
  std::error_code ec;
  fs::remove_all(dir, ec);
}
BENCHMARK(BM_HeadlessSetupDialogs)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
