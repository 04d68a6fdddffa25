// The wait rules alone (wait_detector.h), one test per rule, on a clock at 70 frames a second
// with the timer interrupt held back.
#include "platform/wait_detector.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "common/run.h"

namespace {

constexpr int64_t kFrame = 17045;  // the first frames' length at 70 Hz
constexpr int64_t kRetrace = 681;  // 4 % of it

struct NoListener : kbpc::ClockListener {
  int refresh_hz() const override { return 70; }
  void frame_ending(uint64_t) override {}
  void retrace_started(uint64_t) override {}
  void timer_interrupt() override {}
};

// The detector's host is the tests' runner (its own machine stays idle), hearing each wait.
struct InputWaits {
  kbtest::Runner runner;
  std::vector<bool> waits;  // blocking or not, in order
  std::function<void()> at_wait;
  InputWaits() {
    runner.on_input_wait_hook = [this](bool blocking) {
      waits.push_back(blocking);
      if (at_wait) at_wait();
    };
  }
};

struct Waits : ::testing::Test {
  kbpc::Pit pit;
  kbpc::Pic pic;
  NoListener listener;
  kbpc::Scheduler clock{pit, pic, listener};
  kbpc::Keyboard keyboard;
  InputWaits host;
  kbpc::WaitDetector waits{clock, keyboard};
  Waits() {
    clock.start(70);
    clock.set_interrupts(false);
    waits.set_host(&host.runner.host());
  }
  // Types a key at the host's n-th input wait (1-based).
  void type_at_wait(size_t n) {
    host.at_wait = [this, n] {
      if (host.waits.size() == n) keyboard.type('a', 0x1E);
    };
  }
};

// Rule 2: a repeated read jumps to the next change of the retrace bit, either way.
TEST_F(Waits, RepeatedStatusReadsJumpToEachChangeOfTheRetraceBit) {
  EXPECT_FALSE(waits.status_read());
  EXPECT_EQ(clock.now(), 0);  // rule 3: the first read takes no time
  EXPECT_TRUE(waits.status_read());
  EXPECT_EQ(clock.now(), kFrame);
  EXPECT_FALSE(waits.status_read());
  EXPECT_EQ(clock.now(), kFrame + kRetrace);
  EXPECT_TRUE(waits.status_read());
  EXPECT_EQ(clock.frame(), 2u);
  EXPECT_TRUE(host.waits.empty());
}

// Rules 1 and 3: work between two reads makes the second one cost a tick, not a wait. A key test
// is not such work.
TEST_F(Waits, WorkBetweenReadsMakesAReadCostOneTick) {
  waits.status_read();
  waits.note_access();
  EXPECT_FALSE(waits.status_read());
  EXPECT_EQ(clock.now(), 1);
  waits.key_test();
  EXPECT_TRUE(waits.status_read());
  EXPECT_EQ(clock.now(), kFrame);
}

// Rule 4: a key found costs nothing; a repeated test that finds none lets a frame pass, unless
// the host types a key at the wait.
TEST_F(Waits, RepeatedKeyTestsWaitAFrameUnlessAKeyComes) {
  EXPECT_FALSE(waits.key_test());
  EXPECT_EQ(clock.now(), 0);
  EXPECT_TRUE(host.waits.empty());
  EXPECT_FALSE(waits.key_test());
  EXPECT_EQ(clock.now(), kFrame);
  EXPECT_EQ(host.waits, std::vector<bool>{false});

  waits.note_access();  // work between two tests: not a wait
  EXPECT_FALSE(waits.key_test());
  EXPECT_EQ(clock.now(), kFrame);

  type_at_wait(2);
  EXPECT_TRUE(waits.key_test());
  EXPECT_EQ(clock.now(), kFrame);  // the key came at the wait: no frame passed
  EXPECT_EQ(host.waits, (std::vector<bool>{false, false}));
  EXPECT_TRUE(waits.key_test());
  EXPECT_EQ(host.waits.size(), 2u);
}

// Rule 5: a key test that found none, then a retrace wait: the host hears of a wait for input
// once, before the clock moves.
TEST_F(Waits, ARetraceWaitAfterAFruitlessKeyTestIsAnInputWait) {
  waits.status_read();
  EXPECT_FALSE(waits.key_test());
  int64_t heard_at = -1;
  host.at_wait = [&] { heard_at = clock.now(); };
  waits.status_read();
  EXPECT_EQ(host.waits, std::vector<bool>{false});
  EXPECT_EQ(heard_at, 0);
  waits.status_read();
  waits.status_read();
  EXPECT_EQ(host.waits.size(), 1u);
}

// Rule 5: the mark is cleared by a key found or read.
TEST_F(Waits, AKeyFoundOrReadEndsTheWaitForInput) {
  struct Case {
    const char* name;
    std::function<void()> after_fruitless_test;
  };
  const Case cases[] = {
      {"key found",
       [&] {
         keyboard.type('a', 0x1E);
         EXPECT_TRUE(waits.key_test());
       }},
      {"key read",
       [&] {
         keyboard.type('a', 0x1E);
         waits.wait_for_key();
       }},
  };
  for (const Case& c : cases) {
    host.waits.clear();
    waits.status_read();
    EXPECT_FALSE(waits.key_test()) << c.name;
    c.after_fruitless_test();
    keyboard.read();
    waits.status_read();
    waits.status_read();
    EXPECT_TRUE(host.waits.empty()) << c.name;
  }
}

// Rule 6: a read with no key waiting asks the host, and lets a frame pass each time it gets none.
TEST_F(Waits, AKeyReadWaitsFrameByFrameUntilAKeyComes) {
  type_at_wait(3);
  waits.wait_for_key();
  EXPECT_TRUE(keyboard.waiting());
  EXPECT_EQ(host.waits, (std::vector<bool>{true, true, true}));
  EXPECT_EQ(clock.frame(), 2u);
  EXPECT_EQ(clock.now(), 2 * kFrame);
  // With a key already waiting the read costs nothing.
  int64_t before = clock.now();
  host.waits.clear();
  waits.wait_for_key();
  EXPECT_EQ(clock.now(), before);
  EXPECT_TRUE(host.waits.empty());
}

// Rule 7: every kind of wait ends the program when a stop was asked for.
TEST_F(Waits, EveryWaitHonoursAStop) {
  struct Case {
    const char* name;
    std::function<void()> wait;
  };
  const Case cases[] = {
      {"status poll",
       [&] {
         waits.status_read();
         waits.status_read();
       }},
      {"key test",
       [&] {
         waits.key_test();
         waits.key_test();
       }},
      {"key read", [&] { waits.wait_for_key(); }},
  };
  for (const Case& c : cases) {
    clock.request_stop(7);
    int status = 0;
    try {
      c.wait();
    } catch (const kbpc::ProgramExit& exit) {
      status = exit.status;
    }
    EXPECT_EQ(status, 7) << c.name;
    clock.end_run();
  }
}

}  // namespace
