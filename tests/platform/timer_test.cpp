// The timer: channel 0's interrupt rate over virtual time, the periodic and one-shot counts, and
// the BIOS time-of-day count that the timer interrupt drives.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/pit.h"
#include "test_host.h"

namespace {

using kbpc::kPitHz;
using kbpc::Pit;

// Shared by the tests that install counting_handler. It is a global because the handler is a plain
// function without captures, so each test must reset it before counting.
int g_ticks = 0;
// Takes the place of the BIOS handler and does not call it, so the BIOS time count stands still
// while it is installed. The write of 0x20 to port 0x20 is the end of interrupt; without it the
// interrupt controller would hold back the next timer interrupts.
void counting_handler() {
  ++g_ticks;
  port_out(0x20, 0x20);
}

struct RateCase {
  const char* name;
  int divisor;  // written to channel 0 (0 = 65536)
  double expect_hz;
};

class TimerRate : public ::testing::TestWithParam<RateCase> {};

// Programs channel 0, then counts interrupts over a window measured in the machine's own ticks.
// The window need not begin on an interrupt, so the count can be off by one, which is why the
// tolerance is 1 / seconds.
TEST_P(TimerRate, InterruptsPerVirtualSecond) {
  const RateCase& c = GetParam();
  kbpc::Machine m{kbpc::MachineConfig{}};
  int64_t start = 0, end = 0;
  g_ticks = 0;
  m.run([&] {
    dos_set_vector(8, counting_handler);
    port_out(0x43, 0x34);  // channel 0, low then high byte, rate generator
    // Access mode 3 wants the low byte first. Divisor 119 goes out as 119 then 0; divisor 0 goes
    // out as two zero bytes, which the timer takes as 65536, about 18.2 Hz.
    port_out(0x40, static_cast<uint8_t>(c.divisor & 0xFF));
    port_out(0x40, static_cast<uint8_t>(c.divisor >> 8));
    kbtest::wait_retrace();
    // Drops the interrupts counted while the channel was being set up, so that count and start
    // time belong to the same moment.
    g_ticks = 0;
    start = m.now_ticks();
    kbtest::wait_frames(700);  // ten seconds of text-mode frames
    end = m.now_ticks();
    return 0;
  });
  double seconds = static_cast<double>(end - start) / kPitHz;
  EXPECT_GT(seconds, 9.9);
  double hz = g_ticks / seconds;
  // Counting whole interrupts over ten seconds: within one interrupt of the exact rate.
  EXPECT_NEAR(hz, c.expect_hz, 1.0 / seconds + 1e-9) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Divisors, TimerRate,
                         ::testing::Values(RateCase{"bios_default_65536", 0, 1193182.0 / 65536},
                                           RateCase{"module_player_119", 119, 1193182.0 / 119},
                                           RateCase{"module_player_108", 108, 1193182.0 / 108},
                                           RateCase{"module_player_99", 99, 1193182.0 / 99}),
                         [](const auto& info) { return std::string(info.param.name); });

// Channel 0 is not programmed here, so its start-up state is what counts. Interrupts are expected
// at each multiple of 65536 ticks from tick 0: twenty seconds are about 23.86 million ticks, and
// the division rounds down to 364.
TEST(TimerRate, MachineStartsAtTheBiosRate) {
  kbpc::Machine m{kbpc::MachineConfig{}};
  g_ticks = 0;
  int64_t ticks = 0;
  m.run([&] {
    dos_set_vector(8, counting_handler);
    kbtest::wait_frames(70 * 20);
    ticks = m.now_ticks();
    return 0;
  });
  EXPECT_EQ(g_ticks, ticks / 65536);
}

// One count loaded into one channel. All writes happen at tick load_at, so the expected edges can
// be worked out from that tick.
struct EdgeCase {
  const char* name;
  uint8_t control;
  int count;  // written low then high (or low only for access 1)
  int64_t load_at;
  int64_t after;
  int64_t expect;  // next rising edge strictly after `after`
};

class PitEdges : public ::testing::TestWithParam<EdgeCase> {};

// Takes channel and access mode out of the control word itself. For 0x90 the top two bits give
// channel 2, hence port 0x42, and bits 4-5 give 1, so a single low byte completes the count.
TEST_P(PitEdges, NextRisingEdge) {
  const EdgeCase& c = GetParam();
  Pit pit;
  pit.write(0x43, c.control, c.load_at);
  int channel = c.control >> 6;
  uint16_t port = static_cast<uint16_t>(0x40 + channel);
  if (((c.control >> 4) & 3) == 1) {
    pit.write(port, static_cast<uint8_t>(c.count), c.load_at);
  } else {
    pit.write(port, static_cast<uint8_t>(c.count & 0xFF), c.load_at);
    pit.write(port, static_cast<uint8_t>(c.count >> 8), c.load_at);
  }
  // Channel 2 counts only while its gate is open. Opening it at the load tick lets the last case
  // end at 7 + 32 = 39.
  if (channel == 2) pit.set_gate(2, true, c.load_at);
  EXPECT_EQ(pit.next_rising_edge(channel, c.after), c.expect) << c.name;
}

// An edge at exactly `after` does not count: asked at 1119, the 119-tick rate gives 1238. The
// square wave asked at 500 must skip the falling edge at 510 and give 1010. A one-shot has a
// single edge, so asking at its end gives kNever.
INSTANTIATE_TEST_SUITE_P(
    Modes, PitEdges,
    ::testing::Values(EdgeCase{"rate_first_period", 0x34, 119, 1000, 1000, 1119},
                      EdgeCase{"rate_on_an_edge_gives_the_next", 0x34, 119, 1000, 1119, 1238},
                      EdgeCase{"rate_far_later", 0x34, 119, 0, 119 * 1000 + 5, 119 * 1001},
                      EdgeCase{"divisor_zero_is_65536", 0x34, 0, 0, 0, 65536},
                      EdgeCase{"square_wave", 0x36, 1000, 10, 500, 1010},
                      EdgeCase{"one_shot_fires_once", 0x30, 50, 100, 100, 150},
                      EdgeCase{"one_shot_after_its_end", 0x30, 50, 100, 150, Pit::kNever},
                      EdgeCase{"speaker_one_shot_low_byte", 0x90, 32, 7, 7, 39}),
    [](const auto& info) { return std::string(info.param.name); });

// The count starts from the tick of its last byte: low byte at 5 and high byte at 9 give the first
// edge at 9 + 119 = 128, not 124.
TEST(Pit, ControlWordHoldsTheCounterUntilTheCountIsComplete) {
  Pit pit;
  pit.write(0x43, 0x34, 0);
  EXPECT_EQ(pit.next_rising_edge(0, 0), Pit::kNever);
  pit.write(0x40, 119, 5);
  EXPECT_EQ(pit.next_rising_edge(0, 5), Pit::kNever) << "the high byte is still due";
  pit.write(0x40, 0, 9);
  EXPECT_EQ(pit.next_rising_edge(0, 9), 9 + 119);
}

TEST(Pit, NewCountWithoutControlWordTakesEffectAtTheNextPeriod) {
  Pit pit;
  pit.write(0x43, 0x34, 0);
  pit.write(0x40, 100, 0);
  pit.write(0x40, 0, 0);
  // Half way through the first period the count becomes 40: the period in progress ends at 100,
  // then periods of 40 follow.
  pit.write(0x40, 40, 50);
  // The high byte completes the new count; it then waits for the edge at 100 before it takes over.
  pit.write(0x40, 0, 50);
  EXPECT_EQ(pit.next_rising_edge(0, 50), 100);
  EXPECT_EQ(pit.next_rising_edge(0, 100), 140);
  EXPECT_EQ(pit.next_rising_edge(0, 140), 180);
}

// A control word with access bits 0 latches the count and leaves the mode alone. Both reads must
// return halves of the value at tick 96, which is 4000 or 0x0FA0: first 0xA0, then 0x0F. A live
// count would already be down to 3596 at tick 500.
TEST(Pit, LatchedCountReadsLowThenHigh) {
  Pit pit;
  pit.write(0x43, 0x34, 0);
  pit.write(0x40, 0x00, 0);
  pit.write(0x40, 0x10, 0);   // 4096
  pit.write(0x43, 0x00, 96);  // latch channel 0 at 96 ticks
  uint16_t low = pit.read(0x40, 500);
  uint16_t high = pit.read(0x40, 900);
  EXPECT_EQ(low | (high << 8), 4096 - 96);
}

// ---- The time of day --------------------------------------------------------------------------

TEST(TimeOfDay, BiosHandlerCountsTicksAndDosReadsThem) {
  kbpc::MachineConfig cfg;
  cfg.start_time_of_day_seconds = 8 * 3600;
  kbpc::Machine m{cfg};
  uint32_t before = 0, after = 0;
  DosTime start{}, later{};
  // Each is divided by 65536 on its own below, which counts the interrupt boundaries crossed. From
  // 65000 to 66000 that gives 1, while dividing the difference would give 0.
  int64_t t0 = 0, t1 = 0;
  m.run([&] {
    start = dos_get_time();
    // The BIOS keeps the count as two words, the low one at 0x6C and the high one at 0x6E.
    before = bios_data_word(0x6C) | (static_cast<uint32_t>(bios_data_word(0x6E)) << 16);
    t0 = m.now_ticks();
    kbtest::wait_frames(70 * 61);  // a minute and a second
    t1 = m.now_ticks();
    after = bios_data_word(0x6C) | (static_cast<uint32_t>(bios_data_word(0x6E)) << 16);
    later = dos_get_time();
    return 0;
  });
  EXPECT_EQ(start.hour, 8);
  EXPECT_EQ(start.minute, 0);
  EXPECT_EQ(start.second, 0);
  EXPECT_EQ(before, 524347u);  // 8 hours of 1573040 ticks a day, rounded up
  // One BIOS tick per 65536 timer ticks.
  EXPECT_EQ(after - before, static_cast<uint32_t>(t1 / 65536 - t0 / 65536));
  EXPECT_EQ(later.hour, 8);
  EXPECT_EQ(later.minute, 1);
  EXPECT_LE(later.second, 1);
}

TEST(TimeOfDay, CountWrapsAtMidnightAndTheDateMovesOn) {
  kbpc::MachineConfig cfg;
  // One second before midnight, so the three-second wait is sure to cross it.
  cfg.start_time_of_day_seconds = 23 * 3600 + 59 * 60 + 59;
  kbpc::Machine m{cfg};
  uint32_t time_before = 0, time_after = 0;
  DosTime after{};
  m.run([&] {
    time_before = rt_time();
    kbtest::wait_frames(70 * 3);
    after = dos_get_time();
    time_after = rt_time();
    return 0;
  });
  EXPECT_EQ(after.hour, 0);
  EXPECT_EQ(after.minute, 0);
  EXPECT_GE(after.second, 1);
  EXPECT_LE(after.second, 2);
  EXPECT_EQ(time_before, 1767225600u + 86399u);  // 2026-01-01 23:59:59
  // The subtraction is unsigned: if the count wrapped without the date moving on, the result would
  // be huge and fail the upper limit.
  EXPECT_GE(time_after - time_before, 2u);
  EXPECT_LE(time_after - time_before, 3u);
}

// DOS time comes from the interrupt-driven count and loses the masked minute; the real-time clock
// does not need the interrupt and reaches 08:01. Its fields are BCD, so 0x08 is eight.
TEST(TimeOfDay, MaskedTimerLosesTicksButTheRtcKeepsTime) {
  kbpc::Machine m{kbpc::MachineConfig{}};
  DosTime dos{};
  RtcTime rtc{};
  m.run([&] {
    // Bit 0 of the mask register is the timer's line. Reading the register first keeps the other
    // lines as they were.
    port_out(0x21, port_in(0x21) | 1);  // mask the timer for a minute
    kbtest::wait_frames(70 * 60);
    port_out(0x21, port_in(0x21) & ~1);
    dos = dos_get_time();
    rtc = bios_read_rtc();
    return 0;
  });
  EXPECT_EQ(dos.minute, 0);
  EXPECT_EQ(rtc.hours_bcd, 0x08);
  EXPECT_EQ(rtc.minutes_bcd, 0x01);
}

struct SetTimeCase {
  DosTime set;
};

class DosSetTime : public ::testing::TestWithParam<SetTimeCase> {};

// The time passes through BIOS ticks on its way back, so hundredths are coarse, yet the seconds
// must match exactly: 12:34:56.00 may not come back as 12:34:55.95.
TEST_P(DosSetTime, ReadsBackWhatWasSet) {
  kbpc::Machine m{kbpc::MachineConfig{}};
  DosTime got{};
  RtcTime rtc{};
  const DosTime& set = GetParam().set;
  m.run([&] {
    dos_set_time(set);
    got = dos_get_time();
    rtc = bios_read_rtc();
    return 0;
  });
  EXPECT_EQ(got.hour, set.hour);
  EXPECT_EQ(got.minute, set.minute);
  EXPECT_EQ(got.second, set.second);
  EXPECT_NEAR(got.hundredths, set.hundredths, 6);  // a tick is 5.5 hundredths
  // Setting the DOS time leaves the real-time clock alone.
  EXPECT_EQ(rtc.hours_bcd, 0x08);
  EXPECT_EQ(rtc.minutes_bcd, 0x00);
}

INSTANTIATE_TEST_SUITE_P(Times, DosSetTime,
                         ::testing::Values(SetTimeCase{{0, 0, 0, 0}}, SetTimeCase{{12, 34, 56, 0}},
                                           SetTimeCase{{23, 59, 59, 0}}, SetTimeCase{{7, 5, 3, 50}},
                                           SetTimeCase{{1, 0, 0, 0}}));

TEST(TimeOfDay, AnImpossibleTimeIsRefusedAndTheClockRunsOn) {
  kbpc::Machine m{kbpc::MachineConfig{}};
  std::vector<DosTime> got;
  m.run([&] {
    // Each time breaks one field by the smallest step past its limit. The clock is read after each
    // attempt, so a single accepted value would show.
    for (DosTime bad : {DosTime{24, 0, 0, 0}, DosTime{9, 60, 0, 0}, DosTime{9, 0, 60, 0},
                        DosTime{9, 0, 0, 100}}) {
      dos_set_time(bad);
      got.push_back(dos_get_time());
    }
    return 0;
  });
  for (const DosTime& t : got) {
    EXPECT_EQ(t.hour, 8);
    EXPECT_EQ(t.minute, 0);
    EXPECT_EQ(t.second, 0);
  }
}

TEST(TimeOfDay, DosTimeSetFromTheRtcAgreesWithIt) {
  kbpc::MachineConfig cfg;
  cfg.start_time_of_day_seconds = 10 * 3600 + 30 * 60;
  kbpc::Machine m{cfg};
  DosTime got{};
  m.run([&] {
    // Writes the whole mask: the timer line is closed and the other lines of this controller are
    // open.
    port_out(0x21, 1);  // the DOS count stands still for 2 minutes
    kbtest::wait_frames(70 * 120);
    RtcTime rtc = bios_read_rtc();
    // The high digit times ten plus the low digit: 0x32 becomes 3 * 10 + 2 = 32. Passing the BCD
    // byte on unchanged would set minute 50.
    auto bin = [](uint8_t bcd) { return static_cast<uint8_t>((bcd >> 4) * 10 + (bcd & 15)); };
    dos_set_time(DosTime{bin(rtc.hours_bcd), bin(rtc.minutes_bcd), bin(rtc.seconds_bcd), 0});
    got = dos_get_time();
    return 0;
  });
  EXPECT_EQ(got.hour, 10);
  EXPECT_EQ(got.minute, 32);
}

}  // namespace
