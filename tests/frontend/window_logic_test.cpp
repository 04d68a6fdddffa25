#include <gtest/gtest.h>

#include <algorithm>

#include "frontend/window_logic.h"

namespace kbfront {
namespace {

TEST(Letterbox, PictureIsTheLargestCentred4By3) {
  struct Case {
    int w, h;
    Rect r;
  };
  const Case cases[] = {
      {960, 720, {0, 0, 960, 720}},      // exactly 4:3
      {1920, 1080, {240, 0, 1440, 1080}},  // wide: bars left and right
      {800, 1000, {0, 200, 800, 600}},     // tall: bars above and below
      {321, 240, {0, 0, 320, 240}},        // one column too many: rounding keeps it inside
      {1, 1, {0, 0, 1, 0}},
      {0, 600, {}},
  };
  for (const Case& c : cases) {
    Rect r = letterbox_4_3(c.w, c.h);
    EXPECT_EQ(r, c.r) << c.w << "x" << c.h;
    EXPECT_LE(r.x + r.w, c.w);
    EXPECT_LE(r.y + r.h, c.h);
  }
}

TEST(Pacer, SleepsWhileTheVirtualClockIsAhead) {
  Pacer p;
  constexpr int64_t ms = 1'000'000;
  EXPECT_EQ(p.sleep_ns(0, 5000 * ms), 0);               // the first call joins the clocks
  EXPECT_EQ(p.sleep_ns(16 * ms, 5001 * ms), 15 * ms);   // 16 ms of program time after 1 ms
  EXPECT_EQ(p.sleep_ns(32 * ms, 5032 * ms), 0);         // exactly on time
  EXPECT_EQ(p.sleep_ns(48 * ms, 5060 * ms), 0);         // a little late: no sleep, no catching up
  EXPECT_EQ(p.sleep_ns(64 * ms, 5061 * ms), 3 * ms);    // ...and the plan still holds
  EXPECT_EQ(p.resyncs(), 0);
}

TEST(Pacer, AStallJoinsTheClocksAgainInsteadOfRacing) {
  Pacer p;
  constexpr int64_t ms = 1'000'000;
  p.sleep_ns(0, 0);
  EXPECT_EQ(p.sleep_ns(16 * ms, 2000 * ms), 0);       // two seconds stalled
  EXPECT_EQ(p.resyncs(), 1);
  EXPECT_EQ(p.sleep_ns(32 * ms, 2001 * ms), 15 * ms); // paced from the stall on
  // A virtual leap far ahead does not put the window to sleep for long either.
  EXPECT_EQ(p.sleep_ns(100000 * ms, 2002 * ms), 0);
  EXPECT_EQ(p.resyncs(), 2);
}

TEST(AudioQueue, LatencyStaysUnderFiftyMilliseconds) {
  AudioQueuePolicy policy(44100);
  EXPECT_EQ(policy.prefill(), 661);
  EXPECT_EQ(policy.cap(), 1543);
  struct Case {
    int queued, incoming;
    AudioPlan plan;
  };
  const Case cases[] = {
      {0, 735, {661, 0}},       // ran dry: lead silence first
      {500, 735, {0, 0}},       // normal
      {1000, 735, {0, 192}},    // too full: the oldest new samples go
      {2000, 735, {0, 735}},    // far too full: the whole block goes
      {0, 1500, {43, 0}},       // big block after a dry queue: less lead
      {0, 2000, {0, 457}},
  };
  for (const Case& c : cases) {
    AudioPlan p = policy.plan(c.queued, c.incoming);
    EXPECT_EQ(p.silence_before, c.plan.silence_before) << c.queued << "+" << c.incoming;
    EXPECT_EQ(p.skip, c.plan.skip) << c.queued << "+" << c.incoming;
    // Whatever happens, the queue stays at or below its cap.
    int added = p.silence_before + c.incoming - p.skip;
    EXPECT_LE(c.queued + added, std::max(c.queued, policy.cap()));
  }
}

}  // namespace
}  // namespace kbfront
