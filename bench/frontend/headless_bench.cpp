// How fast the headless runner runs the program: the first-run set-up dialogs, typed from a key
// script, on a fresh machine in an empty directory (it ends on the missing font after them).
// "x_real_time" is virtual seconds run per host second; the goal is well over 1000.
// Then a whole level of 10 questions and its result screen, with the sound made and taken each
// frame (as the runner did before it made sound only for --wav) and without it (the runner
// without --wav): the goal is the second in at most half the time of the first.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "frontend/frame_loop.h"
#include "frontend/headless.h"
#include "frontend/key_script.h"
#include "platform/machine.h"
#include "shell/shell.h"

namespace {

namespace fs = std::filesystem;

// The run as the headless runner makes it: the frame loop, the sound made and taken each frame.
// A script that no longer answers the dialogs would wait for ever: it is stopped as the runner's
// --max-frames would stop it.
constexpr uint64_t kMaxFrames = 100000;
constexpr int kStopped = 3;

int run_script(kbpc::Machine& machine, const kbfront::KeyScript& script) {
  kbfront::FrontEnd no_output;
  kbfront::FrameLoop loop(machine, no_output);
  loop.keys(script);
  loop.stop_at(kMaxFrames, kStopped);
  return loop.run([] { return kalibagi_main(); });
}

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
    int status = run_script(machine, script);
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
  state.counters["virtual_s"] = benchmark::Counter(virtual_seconds,
                                                   benchmark::Counter::kAvgIterations);
  std::error_code ec;
  fs::remove_all(dir, ec);
}
BENCHMARK(BM_HeadlessSetupDialogs)->Unit(benchmark::kMillisecond);

// A directory with the program's data files and the CONFIG.INI of the set-up answered
// "2 Enter 3 Enter", and the key script of a level: the opening ended, level 1 "A x B = ?",
// horizontal, 10 questions each answered 1, the result screen, the try-again menu, the end.
struct LevelRun {
  fs::path dir;
  kbfront::KeyScript keys;
  std::string error;

  LevelRun() {
    std::string pattern = (fs::temp_directory_path() / "kb-bench-XXXXXX").string();
    dir = mkdtemp(pattern.data());
    for (const char* name : {"BAHAMS.FNT", "ARIAL.FNT", "L1.BTM", "M1.MUS", "M2.MUS"}) {
      std::error_code ec;
      fs::copy_file(fs::path(KB_BENCH_RUN_DIR) / name, dir / name, ec);
      if (ec) error = std::string("no ") + name + " in the run directory: build the program's data";
    }
    kbfront::KeyScript setup;
    kbfront::parse_key_script("2 Enter 3 Enter", setup, error);
    kbfront::HeadlessOptions o;
    o.dir = dir;
    o.max_frames = 2200;  // past the dialogs, into the opening
    std::ostringstream out, err;
    kbfront::run_headless(
        o, setup, [] { return kalibagi_main(); }, out, err);
    if (!fs::exists(dir / "CONFIG.INI")) error = "the set-up did not write CONFIG.INI";
    std::string script = "+300 Space 1 1 2 1 1 Enter";
    for (int i = 1; i < 10; ++i) script += " +700 1 Enter";
    script += " +800 T +100 T +100 9";
    if (!kbfront::parse_key_script(script, keys, error)) error = "bad level script: " + error;
  }
  ~LevelRun() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

void level(benchmark::State& state, bool sound) {
  LevelRun run;
  if (!run.error.empty()) {
    state.SkipWithError(run.error.c_str());
    return;
  }
  for (auto _ : state) {
    kbpc::MachineConfig config;
    config.directory = run.dir;
    config.synthesize_audio = sound;
    kbpc::Machine machine(config);
    int status = run_script(machine, run.keys);
    if (status != 0) {
      state.SkipWithError(("the level ended with status " + std::to_string(status)).c_str());
      break;
    }
  }
}

void BM_HeadlessLevelSoundMade(benchmark::State& state) { level(state, true); }
BENCHMARK(BM_HeadlessLevelSoundMade)->Unit(benchmark::kMillisecond);

void BM_HeadlessLevelNoSound(benchmark::State& state) { level(state, false); }
BENCHMARK(BM_HeadlessLevelNoSound)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
