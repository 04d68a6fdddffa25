// Interrupt delivery: only while the clock moves in a wait, in due order, never nested, held
// back by the mask at 21h, by CLI and by a missing end of interrupt.
#include <gtest/gtest.h>

#include <vector>

#include "test_host.h"

namespace {

using kbpc::kPitHz;

kbpc::Machine* g_machine = nullptr;
std::vector<int64_t> g_times;
int g_depth = 0;
int g_max_depth = 0;
bool g_send_eoi = true;
int g_waits_in_handler = 0;
int g_slow_calls = 1 << 30;  // the first this many calls make the wait

void recording_handler() {
  ++g_depth;
  if (g_depth > g_max_depth) g_max_depth = g_depth;
  g_times.push_back(g_machine->now_ticks());
  if (static_cast<int>(g_times.size()) <= g_slow_calls) kbtest::wait_frames(g_waits_in_handler);
  if (g_send_eoi) port_out(0x20, 0x20);
  --g_depth;
}

class Interrupts : public ::testing::Test {
 protected:
  void SetUp() override {
    g_times.clear();
    g_depth = g_max_depth = 0;
    g_send_eoi = true;
    g_waits_in_handler = 0;
    g_slow_calls = 1 << 30;
    g_machine = &machine;
  }
  // Programs channel 0 as the module player does.
  static void set_rate(int divisor) {
    port_out(0x43, 0x34);
    port_out(0x40, static_cast<uint8_t>(divisor));
    port_out(0x40, static_cast<uint8_t>(divisor >> 8));
  }
  kbpc::Machine machine{kbpc::MachineConfig{}};
};

TEST_F(Interrupts, DeliveredAtTheirDueTimesDuringAWait) {
  int64_t loaded = 0;
  machine.run([&] {
    dos_set_vector(8, recording_handler);
    set_rate(119);
    loaded = machine.now_ticks();
    // Nothing runs outside a wait, however long the program computes.
    for (int i = 0; i < 1000; ++i) port_in(0x61);
    EXPECT_TRUE(g_times.empty());
    kbtest::wait_retrace();
    return 0;
  });
  ASSERT_GT(g_times.size(), 100u);
  for (size_t i = 0; i < g_times.size(); ++i) {
    EXPECT_EQ(g_times[i], loaded + 119 * static_cast<int64_t>(i + 1)) << i;
  }
}

TEST_F(Interrupts, MaskHoldsThemBackAndTheyMergeIntoOne) {
  size_t while_masked = 0;
  machine.run([&] {
    dos_set_vector(8, recording_handler);
    set_rate(119);
    port_out(0x21, port_in(0x21) | 0x01);
    kbtest::wait_frames(5);
    while_masked = g_times.size();
    port_out(0x21, port_in(0x21) & 0xFE);
    int64_t unmasked_at = machine.now_ticks();
    kbtest::wait_retrace();
    // The held request comes first, at once; then the timer's own pace.
    EXPECT_GE(g_times.size(), 2u);
    EXPECT_EQ(g_times[0], unmasked_at);
    return 0;
  });
  EXPECT_EQ(while_masked, 0u);
}

TEST_F(Interrupts, CliHoldsThemBack) {
  size_t during_cli = 99;
  machine.run([&] {
    dos_set_vector(8, recording_handler);
    set_rate(119);
    cpu_disable_interrupts();
    kbtest::wait_frames(3);
    during_cli = g_times.size();
    cpu_enable_interrupts();
    kbtest::wait_frames(1);
    return 0;
  });
  EXPECT_EQ(during_cli, 0u);
  EXPECT_GT(g_times.size(), 50u);
}

TEST_F(Interrupts, WithoutEndOfInterruptNoSecondOneComes) {
  g_send_eoi = false;
  machine.run([&] {
    dos_set_vector(8, recording_handler);
    set_rate(119);
    kbtest::wait_frames(3);
    EXPECT_EQ(g_times.size(), 1u);
    port_out(0x20, 0x20);  // the program acknowledges it late
    kbtest::wait_frames(1);
    EXPECT_EQ(g_times.size(), 2u);
    return 0;
  });
}

TEST_F(Interrupts, HandlerThatWaitsIsNeverEnteredTwice) {
  // A handler that waits two frames on a 18.2 Hz timer (as the result screen's tick handler
  // does): the clock moves inside it, but no second handler runs inside the first.
  g_waits_in_handler = 2;
  int64_t elapsed = 0;
  machine.run([&] {
    dos_set_vector(8, recording_handler);
    kbtest::wait_frames(70 * 5);
    elapsed = machine.now_ticks();
    return 0;
  });
  EXPECT_EQ(g_max_depth, 1);
  // The handler's waits take frames from the program's own, but every tick is still served.
  EXPECT_GT(elapsed, 5 * kPitHz);
  EXPECT_EQ(static_cast<int64_t>(g_times.size()), elapsed / 65536);
  for (size_t i = 0; i < g_times.size(); ++i) {
    EXPECT_EQ(g_times[i], 65536 * static_cast<int64_t>(i + 1)) << i;
  }
}

TEST_F(Interrupts, FastTimerDueDuringAWaitingHandlerIsDeliveredLateNotNested) {
  // At 10 kHz a handler that waits a whole frame lets about 166 periods pass; they merge into one
  // request, served when the handler has returned. The first two calls wait, the rest do not.
  g_waits_in_handler = 1;
  g_slow_calls = 2;
  int64_t loaded = 0;
  machine.run([&] {
    dos_set_vector(8, recording_handler);
    set_rate(119);
    loaded = machine.now_ticks();
    kbtest::wait_frames(6);
    return 0;
  });
  EXPECT_EQ(g_max_depth, 1);
  ASSERT_GE(g_times.size(), 10u);
  int64_t frame = kPitHz / 70;
  EXPECT_EQ(g_times[0], loaded + 119);
  EXPECT_GE(g_times[1] - g_times[0], frame / 2) << "one late delivery for all the missed periods";
  EXPECT_GE(g_times[2] - g_times[1], frame / 2);
  // Then the timer's own pace again, in step with its count.
  for (size_t i = 4; i < g_times.size(); ++i) {
    EXPECT_EQ(g_times[i] - g_times[i - 1], 119) << i;
    EXPECT_EQ((g_times[i] - loaded) % 119, 0) << i;
  }
}

TEST_F(Interrupts, BiosHandlerCallsTheUserTickAndChains) {
  static int user_ticks;
  user_ticks = 0;
  struct Hook {
    static void tick() { ++user_ticks; }
  };
  InterruptHandler previous_1c = nullptr;
  machine.run([&] {
    previous_1c = dos_get_vector(0x1C);
    dos_set_vector(0x1C, Hook::tick);
    EXPECT_EQ(dos_get_vector(0x1C), &Hook::tick);
    kbtest::wait_frames(70 * 2);
    dos_set_vector(0x1C, previous_1c);
    return 0;
  });
  EXPECT_NE(previous_1c, nullptr) << "the default 1Ch vector must be callable";
  EXPECT_GE(user_ticks, 36);
  EXPECT_LE(user_ticks, 37);
}

TEST_F(Interrupts, ModulePlayerStyleChainingToTheBiosKeepsTheClock) {
  // The player's handler runs at 10 kHz and jumps to the saved BIOS handler every 549th time,
  // acknowledging the others itself.
  static InterruptHandler bios;
  static int countdown;
  bios = nullptr;
  countdown = 549;
  struct Player {
    static void output() {
      if (--countdown == 0) {
        countdown = 549;
        bios();
        return;
      }
      port_out(0x20, 0x20);
    }
  };
  DosTime before{}, after{};
  machine.run([&] {
    bios = dos_get_vector(8);
    before = dos_get_time();
    dos_set_vector(8, Player::output);
    set_rate(119);
    kbtest::wait_frames(70 * 60);
    after = dos_get_time();
    return 0;
  });
  // 10026.7 / 549 = 18.26 BIOS ticks a second: the DOS clock runs a little fast, as on the PC.
  int elapsed = (after.minute - before.minute) * 60 + (after.second - before.second);
  EXPECT_GE(elapsed, 60);
  EXPECT_LE(elapsed, 61);
}

}  // namespace
