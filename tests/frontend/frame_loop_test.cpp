// The frame loop every front end runs, with a front end of the test's own: a clock that moves
// only when the loop sleeps, and a record of what the loop asked for at which frame.
#include "frontend/frame_loop.h"

#include <gtest/gtest.h>

#include <map>
#include <new>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/run.h"
#include "platform/machine.h"
#include "platform/pc.h"

namespace kbfront {
namespace {

using kbtest::wait_frames;

struct Recorded {
  std::vector<uint64_t> shown;  // frames shown
  std::vector<uint64_t> slept;  // frames at whose end the loop slept
  std::vector<PaceTurn> turns;
  std::vector<bool> woken_by_input;  // per sleep: an input could end it
  std::vector<uint64_t> rests;       // frames of the wake-ups at rest
  size_t samples = 0;
  std::string out;
};

class FakeFrontEnd final : public FrontEnd {
 public:
  Recorded r;
  bool sound = true;
  // Keys the front end reads at its first look at its events in or after these frames.
  std::map<uint64_t, BiosKey> keys_at;
  uint64_t frame = 0;

  bool takes_sound() const override { return sound; }
  void show(const kbpc::ShownFrame&, uint64_t f) override { r.shown.push_back(f); }
  bool play(const std::vector<int16_t>& samples) override {
    r.samples += samples.size();
    return false;
  }
  int64_t wall_ns() override { return wall_; }
  bool sleep(const PaceTurn& turn, bool wake_on_input, FrameLoop&) override {
    r.slept.push_back(turn.frame);
    r.turns.push_back(turn);
    r.woken_by_input.push_back(wake_on_input);
    wall_ += turn.sleep_ns;
    return false;
  }
  void resting() override { r.rests.push_back(frame); }
  void frame_started(uint64_t f) override { frame = f; }
  void read_events(FrameLoop& loop) override {
    auto it = keys_at.begin();
    if (it != keys_at.end() && it->first <= frame) {
      loop.press(it->second);
      keys_at.erase(it);
    }
  }
  void write_stdout(const std::string& text) override { r.out += text; }

 private:
  int64_t wall_ = 1'000'000'000;
};

class EventLog final : public RunObserver {
 public:
  std::vector<std::pair<uint64_t, kbpc::TraceEvent>> events;
  std::vector<int> ends;
  void on_trace(uint64_t frame, const kbpc::TraceEvent& event) override {
    events.emplace_back(frame, event);
  }
  void on_run_end(int status) override { ends.push_back(status); }
};

TEST(FrameLoop, ObserversSeeEveryEventInOrderAndTheEnd) {
  kbpc::Machine machine({});
  FakeFrontEnd front;
  FrameLoop loop(machine, front);
  EventLog first, second;
  loop.add_observer(&first);
  loop.add_observer(&second);
  loop.keys([] {
    KeyScript s;
    std::string error;
    EXPECT_TRUE(parse_key_script("+5 a b", s, error)) << error;
    return s;
  }());
  const int status = loop.run([] {
    rt_sound(440);
    wait_frames(3);
    rt_nosound();
    key_read();
    key_read();
    dos_write_stdout("done");
    return 7;
  });
  EXPECT_EQ(status, 7);
  EXPECT_EQ(front.r.out, "done");
  EXPECT_EQ(first.ends, std::vector<int>{7});
  ASSERT_EQ(first.events.size(), second.events.size());
  std::vector<int> tones, keys;
  uint64_t last_frame = 0;
  for (const auto& [frame, event] : first.events) {
    EXPECT_GE(frame, last_frame);
    last_frame = frame;
    if (const auto* t = std::get_if<kbpc::ToneEvent>(&event)) tones.push_back(t->hz);
    if (const auto* k = std::get_if<kbpc::KeyEvent>(&event)) keys.push_back(k->code);
  }
  EXPECT_EQ(tones, (std::vector<int>{440, 0}));
  EXPECT_EQ(keys, (std::vector<int>{'a', 'b'}));
  EXPECT_TRUE(std::holds_alternative<kbpc::ExitEvent>(first.events.back().second));
  EXPECT_TRUE(loop.all_keys_typed());
}

TEST(FrameLoop, AFailedRunEndsForTheObserversAndIsPassedOn) {
  kbpc::Machine machine({});
  FakeFrontEnd front;
  FrameLoop loop(machine, front);
  EventLog log;
  loop.add_observer(&log);
  EXPECT_THROW(loop.run([]() -> int {
    wait_frames(2);
    throw std::runtime_error("broken");
  }),
               std::runtime_error);
  EXPECT_EQ(log.ends, std::vector<int>{kRunFailed});
}

TEST(FrameLoop, UnpacedItShowsNothingButTakesTheCapturesAndStopsAtItsFrame) {
  kbpc::Machine machine({});
  FakeFrontEnd front;
  FrameLoop loop(machine, front);
  std::vector<std::pair<uint64_t, bool>> taken;  // frame asked for, picture given
  for (uint64_t f : {30u, 10u, 10u, 500u}) {
    loop.capture(f,
                 [&taken, f](const kbpc::ShownFrame* p) { taken.emplace_back(f, p != nullptr); });
  }
  loop.stop_at(100, 42);
  const int status = loop.run([] {
    for (;;) wait_frames(1);
    return 0;
  });
  EXPECT_EQ(status, 42);
  EXPECT_TRUE(loop.stopped_at_frame());
  EXPECT_EQ(machine.frame_count(), 100u);
  EXPECT_TRUE(front.r.shown.empty());
  EXPECT_TRUE(front.r.slept.empty());
  EXPECT_EQ(taken, (std::vector<std::pair<uint64_t, bool>>{
                       {10, true}, {10, true}, {30, true}, {500, false}}));
  // A second's sound, taken frame by frame.
  EXPECT_NEAR(static_cast<double>(front.r.samples), 100.0 / 70 * kbpc::Machine::kAudioRate, 1000);
}

TEST(FrameLoop, ATestThatReadsTheSoundItselfFindsItThere) {
  kbpc::Machine machine({});
  FakeFrontEnd front;
  front.sound = false;
  FrameLoop loop(machine, front);
  loop.run([] {
    wait_frames(10);
    return 0;
  });
  std::vector<int16_t> samples;
  machine.take_audio(samples);
  EXPECT_GT(samples.size(), 5000u);
  EXPECT_EQ(front.r.samples, 0u);
}

// A text screen written at frame 20, then left alone: shown at the first frame, at the change,
// and at each change of the cursor's blink phase; the loop sleeps every frame until it has been
// quiet for kQuietFramesBeforeRest frames, then every kFramesPerRestWake frames, until a key.
TEST(FrameLoop, PacedItShowsChangesAndTheBlinkAndRestsWhenQuiet) {
  kbpc::Machine machine({});
  FakeFrontEnd front;
  front.keys_at[200] = BiosKey{'x', 0x2D};
  FrameLoop loop(machine, front, Pacing::kSleepThenShow);
  loop.stop_at(2000, -2);  // a key that never comes fails the test instead of hanging it
  EXPECT_EQ(0, loop.run([] {
    wait_frames(20);
    con_putch('A');
    while (!key_waiting()) wait_frames(1);
    key_read();
    con_putch('B');
    wait_frames(20);
    return 0;
  }));
  const std::set<uint64_t> shown(front.r.shown.begin(), front.r.shown.end());
  EXPECT_EQ(shown.size(), front.r.shown.size());
  for (uint64_t f : {0u, 8u, 16u, 24u, 200u}) EXPECT_TRUE(shown.count(f)) << f;
  EXPECT_TRUE(shown.count(20) || shown.count(21));
  for (uint64_t f : shown) {
    EXPECT_TRUE(f % kbpc::Machine::kCursorBlinkFrames == 0 || (f >= 20 && f <= 21) ||
                (f >= 200 && f <= 202))
        << f;
  }
  // Every frame slept until quiet long enough; then only every fourth, as rest wake-ups.
  const std::set<uint64_t> slept(front.r.slept.begin(), front.r.slept.end());
  for (uint64_t f = 1; f < 50; ++f) EXPECT_TRUE(slept.count(f)) << f;
  for (uint64_t f = 80; f < 190; ++f) {
    EXPECT_EQ(slept.count(f) == 1, f % kFramesPerRestWake == 0) << f;
  }
  EXPECT_FALSE(front.r.rests.empty());
  // After the key the picture changed: every frame sleeps again.
  for (uint64_t f = 205; f < 215; ++f) EXPECT_TRUE(slept.count(f)) << f;
  // At rest the sleeps can be ended by input, otherwise not.
  for (size_t i = 0; i < front.r.slept.size(); ++i) {
    const uint64_t f = front.r.slept[i];
    if (f < 50) {
      EXPECT_FALSE(front.r.woken_by_input[i]) << f;
    } else if (f >= 80 && f < 190) {
      EXPECT_TRUE(front.r.woken_by_input[i]) << f;
    }
  }
}

// The clock moves only by the sleeps: the loop sleeps exactly as long as the virtual clock is
// ahead, one frame's time each frame, and says that time.
TEST(FrameLoop, PacedSleepsKeepTheVirtualClockOnTheWallClock) {
  kbpc::Machine machine({});
  FakeFrontEnd front;
  FrameLoop loop(machine, front, Pacing::kShowThenSleep);
  loop.run([] {
    for (int i = 0; i < 30; ++i) {
      con_putch('.');
      wait_frames(1);
    }
    return 0;
  });
  ASSERT_GT(front.r.turns.size(), 20u);
  const double frame_ns = 1e9 / 70.086;
  for (size_t i = 2; i < front.r.turns.size(); ++i) {
    EXPECT_NEAR(static_cast<double>(front.r.turns[i].sleep_ns), frame_ns, frame_ns * 0.01) << i;
    EXPECT_NEAR(static_cast<double>(front.r.turns[i].frame_ns), frame_ns, frame_ns * 0.01) << i;
    EXPECT_EQ(front.r.turns[i].behind_ns, 0);
  }
  EXPECT_EQ(front.r.turns.back().resyncs, 0);
}

// Graphics mode with a black picture and no sound: the frames run without waiting until the
// first pixel that is not black (or kMaxBlackFrames).
TEST(FrameLoop, ABlackSilentStartIsNotWaitedFor) {
  kbpc::Machine machine({});
  FakeFrontEnd front;
  FrameLoop loop(machine, front, Pacing::kSleepThenShow);
  loop.run([] {
    bios_set_video_mode(0x13);
    wait_frames(10);
    port_out(0x3C8, 0);  // colour 0 bright: the whole picture shows
    port_out(0x3C9, 63);
    port_out(0x3C9, 63);
    port_out(0x3C9, 63);
    wait_frames(10);
    return 0;
  });
  ASSERT_FALSE(front.r.slept.empty());
  EXPECT_GE(front.r.slept.front(), 10u);
  EXPECT_LE(front.r.slept.front(), 13u);
}

// Keys a front end reads go in at the loop's next look at them, before the scripted ones.
TEST(FrameLoop, LiveKeysAreTypedAsTheyAreRead) {
  kbpc::Machine machine({});
  FakeFrontEnd front;
  front.keys_at[40] = BiosKey{'q', 0x10};
  FrameLoop loop(machine, front, Pacing::kSleepThenShow);
  loop.stop_at(2000, -2);
  uint64_t read_at = 0;
  EXPECT_EQ(0, loop.run([&] {
    key_read();
    read_at = machine.frame_count();
    return 0;
  }));
  EXPECT_GE(read_at, 40u);
  EXPECT_LE(read_at, 41u);
}

// A key that comes while the program waits without asking for input (a fade): the window types
// it at once, so the buffer drain that follows a menu's fade drops it, as the old program did;
// a key script types it at the next input wait, after the drain, where it is taken.
TEST(FrameLoop, AKeyInAWaitWithoutInputIsTypedLiveAtOnceAndFromAScriptAfterIt) {
  auto program = [](kbpc::Machine& machine, uint64_t& read_at) {
    return [&machine, &read_at] {
      for (int frame = 0; frame < 100; ++frame) {  // retraces only, as a fade waits
        while ((port_in(0x3DA) & 8) != 0) {
        }
        while ((port_in(0x3DA) & 8) == 0) {
        }
      }
      while (key_waiting()) key_read();
      const uint8_t key = key_read();
      read_at = machine.frame_count();
      return static_cast<int>(key);
    };
  };
  {
    kbpc::Machine machine({});
    FakeFrontEnd front;
    front.keys_at[40] = BiosKey{'q', 0x10};
    FrameLoop loop(machine, front, Pacing::kSleepThenShow);
    loop.stop_at(300, -2);
    uint64_t read_at = 0;
    EXPECT_EQ(-2, loop.run(program(machine, read_at))) << "the live key was dropped: no key read";
  }
  {
    kbpc::Machine machine({});
    FakeFrontEnd front;
    FrameLoop loop(machine, front, Pacing::kNone);
    KeyScript script;
    std::string error;
    ASSERT_TRUE(parse_key_script("+40 q", script, error)) << error;
    loop.keys(script);
    loop.stop_at(300, -2);
    uint64_t read_at = 0;
    EXPECT_EQ('q', loop.run(program(machine, read_at)));
    EXPECT_GE(read_at, 100u);
  }
}

}  // namespace
}  // namespace kbfront
