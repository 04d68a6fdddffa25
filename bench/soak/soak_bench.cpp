// The long soak: seeded random-key runs of the whole program through the headless runner, over
// every menu choice and sound set-up in turn, for as many frames as asked. Prints the process's
// resident and peak memory at each thousand frames' checkpoint that is a power of ten times 1, 2
// or 5 (and at the end), so that memory can be seen to stay flat; ends with status 1 when a run
// ends otherwise than normally (0) or at its frame limit (3).
//
//   soak_bench [--frames N] [--seed S] [--run-frames N] [--csv FILE]
//
// The CSV has a row per run: frames so far, resident kB, peak kB.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "soak.h"

namespace {

namespace fs = std::filesystem;

void next_checkpoint(uint64_t& checkpoint) {
  // 1, 2, 5, 10, 20, 50 ... thousand frames.
  uint64_t scale = 1000;
  while (checkpoint >= 10 * scale) scale *= 10;
  const uint64_t digit = checkpoint / scale;
  checkpoint = digit == 1 ? 2 * scale : digit == 2 ? 5 * scale : 10 * scale;
}

}  // namespace

int main(int argc, char** argv) {
  uint64_t total = 10'000'000, seed = 1, run_frames = 12'500;
  std::string csv_path;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--frames")) total = std::strtoull(argv[i + 1], nullptr, 10);
    else if (!std::strcmp(argv[i], "--seed")) seed = std::strtoull(argv[i + 1], nullptr, 10);
    else if (!std::strcmp(argv[i], "--run-frames"))
      run_frames = std::strtoull(argv[i + 1], nullptr, 10);
    else if (!std::strcmp(argv[i], "--csv")) csv_path = argv[i + 1];
    else {
      std::fprintf(stderr,
                   "usage: soak_bench [--frames N] [--seed S] [--run-frames N] [--csv FILE]\n");
      return 2;
    }
  }
  std::string pattern = (fs::temp_directory_path() / "kb-soak-XXXXXX").string();
  if (!mkdtemp(pattern.data())) return 2;
  const fs::path dir = pattern;
  kbsoak::put_program_files(KB_SOAK_RUN_DIR, dir);
  std::ofstream csv;
  if (!csv_path.empty()) {
    csv.open(csv_path);
    csv << "frames,resident_kb,peak_kb\n";
  }
  const auto choices = kbsoak::every_menu_choice();
  uint64_t frames = 0, checkpoint = 1000, runs = 0, levels = 0, results = 0, songs = 0;
  int failures = 0;
  std::printf("%14s %12s %10s\n", "frames", "resident kB", "peak kB");
  while (frames < total) {
    kbsoak::SoakRun run;
    run.seed = seed * 1'000'003 + runs;
    run.choice = choices[runs % choices.size()];
    run.sound = static_cast<kbsoak::SoundSetUp>((runs + runs / choices.size()) %
                                                kbsoak::kSoundSetUps);
    run.max_frames = run_frames;
    const kbsoak::SoakResult r = kbsoak::run_soak(run, dir);
    ++runs;
    frames += r.frames;
    levels += r.levels;
    results += r.result_screens;
    songs += r.songs;
    if (r.status != 0 && r.status != 3) {
      ++failures;
      std::fprintf(stderr, "run with seed %llu ended with status %d:\n%s%s\n",
                   static_cast<unsigned long long>(run.seed), r.status, r.out.c_str(),
                   r.err.c_str());
    }
    const kbsoak::MemoryUse use = kbsoak::memory_use();
    if (csv.is_open()) csv << frames << ',' << use.resident_kb << ',' << use.peak_kb << '\n';
    if (frames >= checkpoint || frames >= total) {
      std::printf("%14llu %12llu %10llu\n", static_cast<unsigned long long>(frames),
                  static_cast<unsigned long long>(use.resident_kb),
                  static_cast<unsigned long long>(use.peak_kb));
      std::fflush(stdout);
      while (checkpoint <= frames) next_checkpoint(checkpoint);
    }
  }
  std::printf(
      "%llu runs, %llu frames: %llu level runs, %llu result screens, %llu songs, %d runs "
      "ended badly\n",
      static_cast<unsigned long long>(runs), static_cast<unsigned long long>(frames),
      static_cast<unsigned long long>(levels), static_cast<unsigned long long>(results),
      static_cast<unsigned long long>(songs), failures);
  std::error_code ec;
  fs::remove_all(dir, ec);
  return failures == 0 ? 0 : 1;
}
