// The soak in the test suite: every level, question type, layout and count, each with one of
// the sound set-ups, under seeded random keys for about a million frames in all. Every run must
// end normally (status 0) or be stopped at its frame limit (3), and the process's memory must
// not grow from the first runs to the last.
#include <gtest/gtest.h>

#include "common/temp_dir.h"
#include "soak.h"

namespace {

TEST(Soak, EveryMenuChoiceUnderRandomKeysEndsWellInFlatMemory) {
  kbtest::TempDir dir;
  kbsoak::put_program_files(KB_SOAK_RUN_DIR, dir.path());
  const std::vector<kbsoak::MenuChoice> choices = kbsoak::every_menu_choice();
  uint64_t frames = 0;
  int stopped = 0, levels = 0, result_screens = 0, songs = 0;
  kbsoak::MemoryUse warm{};
  // Each choice twice, with two of the four sound set-ups, so that every level and question
  // type meets all four.
  for (size_t i = 0; i < 2 * choices.size(); ++i) {
    kbsoak::SoakRun run;
    run.seed = 1000 + i;
    run.choice = choices[i % choices.size()];
    run.sound = static_cast<kbsoak::SoundSetUp>((i + i / choices.size()) % kbsoak::kSoundSetUps);
    run.max_frames = 7000;
    const kbsoak::SoakResult r = kbsoak::run_soak(run, dir.path());
    SCOPED_TRACE(testing::Message()
                 << "seed " << run.seed << ", menus " << run.choice.difficulty
                 << run.choice.question_type << run.choice.layout << run.choice.count
                 << ", sound set-up " << static_cast<int>(run.sound));
    ASSERT_TRUE(r.status == 0 || r.status == 3) << "status " << r.status << "\n" << r.out << r.err;
    EXPECT_EQ(r.first_level, run.choice.difficulty);
    frames += r.frames;
    stopped += r.status == 3;
    levels += r.levels;
    result_screens += r.result_screens;
    songs += r.songs;
    if (i == 19) warm = kbsoak::memory_use();
  }
  const kbsoak::MemoryUse last = kbsoak::memory_use();
  RecordProperty("frames", std::to_string(frames));
  std::printf(
      "soak: %zu runs, %llu frames, %d stopped at the limit, %d level runs, %d result "
      "screens, %d songs; resident %llu kB after 20 runs, %llu kB at the end (peak %llu kB)\n",
      2 * choices.size(), static_cast<unsigned long long>(frames), stopped, levels, result_screens,
      songs, static_cast<unsigned long long>(warm.resident_kb),
      static_cast<unsigned long long>(last.resident_kb),
      static_cast<unsigned long long>(last.peak_kb));
  EXPECT_GT(frames, 800000u);
  // Most runs get through their level to a result screen; some play module music.
  EXPECT_GT(result_screens, 80);
  EXPECT_GT(songs, 40);
  // A leak of a few hundred bytes a frame would show as megabytes here. Under AddressSanitizer
  // freed memory is held back in quarantine, so the resident size says nothing (its leak
  // checker does the work there).
#if defined(__SANITIZE_ADDRESS__)
  constexpr bool kResidentSizeMeans = false;
#elif defined(__has_feature)
  constexpr bool kResidentSizeMeans = !__has_feature(address_sanitizer);
#else
  constexpr bool kResidentSizeMeans = true;
#endif
  if (kResidentSizeMeans) {
    EXPECT_LT(last.resident_kb, warm.resident_kb + 4096);
  }
}

}  // namespace
