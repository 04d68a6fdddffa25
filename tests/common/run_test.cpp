// The tests' runner itself: keys typed as the headless runner types them, the events it records
// with their frames, the frames it keeps, and a run stopped at a frame.
#include "common/run.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "platform/pc.h"

namespace kbtest {
namespace {

TEST(Runner, TypesTheScriptAtTheProgramsWaitsWithTheGapsItAsksFor) {
  const RunResult r = run_program(
      [] {
        // Five reads for four keys: F1 takes two, first 0 and then its code 0x3B.
        for (int i = 0; i < 5; ++i) key_read();
        return 7;
      },
      {}, "a Enter +30 Esc F1");
  EXPECT_EQ(r.status, 7);
  EXPECT_EQ(r.keys_read(), (std::vector<int>{'a', 13, 27, 0, 0x3B}));
  const auto keys = r.of<kbpc::KeyEvent>();
  ASSERT_EQ(keys.size(), 5u);
  EXPECT_EQ(keys[0].frame, 0u) << "the first key comes at the first wait";
  // At least 30, not exactly 30: the gap only makes the key due, and it is typed at the next input
  // wait after that.
  EXPECT_GE(keys[2].frame, keys[1].frame + 30);
  EXPECT_EQ(r.all<kbpc::ExitEvent>(), (std::vector<kbpc::ExitEvent>{{7}}));
}

TEST(Runner, RecordsEveryEventWithItsFrameAndStandardOutput) {
  const RunResult r = run_program([] {
    wait_frames(3);
    rt_sound(550);
    wait_frames(2);
    rt_nosound();
    dos_write_stdout("a\"b\n");
    rt_srand(1234);
    return 0;
  });
  EXPECT_EQ(r.out, "a\"b\n");
  EXPECT_EQ(r.tones(), (std::vector<int>{550, 0}));
  const auto tones = r.of<kbpc::ToneEvent>();
  ASSERT_EQ(tones.size(), 2u);
  // The two tones are separated by wait_frames(2), so their frames differ by exactly 2, whatever
  // frame the first fell in.
  EXPECT_EQ(tones[1].frame - tones[0].frame, 2u);
  EXPECT_EQ(r.all<kbpc::StdoutEvent>(), (std::vector<kbpc::StdoutEvent>{{"a\"b\n"}}));
  EXPECT_EQ(r.all<kbpc::SeedEvent>(), (std::vector<kbpc::SeedEvent>{{1234}}));
  ASSERT_EQ(r.screen.size(), 25u);
}

TEST(Runner, KeepsTheFramesAskedForAndStopsARunThatGoesOn) {
  Runner runner;
  // The frames are out of order on purpose of the check below, and 1000000 lies far beyond the
  // stop at frame 50, so it must leave no entry.
  runner.capture({5, 2, 1000000});
  runner.stop_at(50, 99);
  std::vector<uint64_t> frames_seen;
  runner.on_frame_hook = [&](uint64_t f) { frames_seen.push_back(f); };
  // The program loops for good, so the status 99 can only come from stop_at.
  const RunResult& r = runner.run([] {
    bios_set_video_mode(3);
    while (true) wait_frames(1);
    return 0;
  });
  EXPECT_EQ(r.status, 99);
  ASSERT_FALSE(frames_seen.empty());
  EXPECT_EQ(frames_seen.back(), 50u);
  // Frames 2 and 5 as shown; the run ended long before the last one asked for.
  ASSERT_EQ(r.frames.size(), 2u);
  EXPECT_EQ(r.frames.at(2).width, 720);
  EXPECT_EQ(r.frames.at(5).height, 400);
  EXPECT_FALSE(r.frames.at(5).rgb.empty());
}

TEST(Runner, AHookTypesBeforeTheScript) {
  Runner runner;
  runner.keys("x");
  bool typed = false;
  runner.on_input_wait_hook = [&](bool blocking) {
    // The hook is called at every wait. Without the typed flag it would type another q at the
    // second read, ahead of the script's x.
    if (blocking && !typed) {
      typed = true;
      runner.machine().type_key('q', 0x10);
    }
  };
  const RunResult& r = runner.run([] {
    key_read();
    key_read();
    return 0;
  });
  EXPECT_EQ(r.keys_read(), (std::vector<int>{'q', 'x'}));
  EXPECT_TRUE(runner.all_keys_typed());
}

TEST(Runner, ABadScriptFailsTheTest) {
  // key_script reports through ADD_FAILURE, which is nonfatal; the macro catches that failure and
  // requires its message to contain the refused key.
  EXPECT_NONFATAL_FAILURE(key_script("Enter Ctrl+Q"), "Ctrl+Q");
}

}  // namespace
}  // namespace kbtest
