// The retrace bit of port 3DAh and the clock: a poll that repeats the last answer jumps the
// clock to the bit's next change, so a frame costs the host a few reads and ends exactly at the
// start of the retrace.
#include <gtest/gtest.h>

#include "platform/vga.h"
#include "platform/vmem.h"
#include "test_host.h"

namespace {

using kbpc::kPitHz;

int g_status_reads = 0;

void counted_wait_retrace() {
  while (++g_status_reads, port_in(0x3DA) & 8) {
  }
  while (++g_status_reads, !(port_in(0x3DA) & 8)) {
  }
}

TEST(Retrace, AWaitCostsAFewReadsAndEndsExactlyAtTheRetraceStart) {
  kbpc::Machine m{kbpc::MachineConfig{}};
  kbtest::Runner host(m);
  std::vector<uint64_t> frames;
  host.on_frame_hook = [&](uint64_t frame) { frames.push_back(frame); };
  std::vector<int64_t> ends;
  std::vector<int> reads;
  m.run([&] {
    for (int i = 0; i < 200; ++i) {
      g_status_reads = 0;
      counted_wait_retrace();
      ends.push_back(m.now_ticks());
      reads.push_back(g_status_reads);
    }
    return 0;
  });
  for (size_t k = 0; k < ends.size(); ++k) {
    // Text mode runs at 70 frames a second; frame k + 1 starts at (k + 1) * kPitHz / 70.
    EXPECT_EQ(ends[k], static_cast<int64_t>((k + 1) * kPitHz / 70)) << k;
    EXPECT_LE(reads[k], 3) << k;
  }
  ASSERT_EQ(frames.size(), 200u);
  for (size_t k = 0; k < frames.size(); ++k) EXPECT_EQ(frames[k], k + 1);
}

TEST(Retrace, BitIsSetForAShortWindowAtTheStartOfEachFrame) {
  kbpc::Machine m{kbpc::MachineConfig{}};
  int64_t set_at = 0, cleared_at = 0, next_set = 0;
  m.run([&] {
    kbtest::wait_retrace();
    set_at = m.now_ticks();
    while (port_in(0x3DA) & 8) {
    }
    cleared_at = m.now_ticks();
    while (!(port_in(0x3DA) & 8)) {
    }
    next_set = m.now_ticks();
    return 0;
  });
  int64_t frame = next_set - set_at;
  EXPECT_NEAR(static_cast<double>(frame), kPitHz / 70.0, 1.0);
  EXPECT_GT(cleared_at - set_at, 0);
  EXPECT_LT(cleared_at - set_at, frame / 10);
}

TEST(Retrace, PollingWithOtherWorkBetweenReadsStillMovesOn) {
  // A loop that touches video memory between status reads is not fast-forwarded, but every read
  // still takes time, so it ends.
  kbpc::Machine m{kbpc::MachineConfig{}};
  uint64_t frames = 0;
  m.run([&] {
    int reads = 0;
    while (!(port_in(0x3DA) & 8)) {
      vmem_write(0, 1);
      ++reads;
    }
    EXPECT_GT(reads, 1000);
    frames = m.frame_count();
    return 0;
  });
  EXPECT_EQ(frames, 1u);
}

TEST(Retrace, LatchedStartAddressTakesEffectAtTheRetrace) {
  kbpc::Machine m{kbpc::MachineConfig{}};
  kbtest::Runner host(m);
  uint32_t before = 0, after = 0;
  m.run([&] {
    bios_set_video_mode(0x13);
    kbtest::wait_retrace();
    port_out16(0x3D4, 0x0D | (0x50 << 8));  // start address low = 50h
    before = m.vga().latched_start();
    kbtest::wait_retrace();
    after = m.vga().latched_start();
    return 0;
  });
  EXPECT_EQ(before, 0u);
  EXPECT_EQ(after, 0x50u);
  auto shows = host.result().all<kbpc::ShowEvent>();
  ASSERT_FALSE(shows.empty());
  EXPECT_EQ(shows.back().start, 0x50u);
}

TEST(Retrace, TraceReportsTheShownModeWhenItChanges) {
  kbpc::Machine m{kbpc::MachineConfig{}};
  kbtest::Runner host(m);
  m.run([&] {
    kbtest::wait_frames(2);
    bios_set_video_mode(0x13);
    kbtest::wait_frames(2);
    bios_set_video_mode(3);
    kbtest::wait_frames(2);
    return 0;
  });
  // Each with the size shown: the character cells' pixels in text mode.
  EXPECT_EQ(host.result().all<kbpc::ModeEvent>(),
            (std::vector<kbpc::ModeEvent>{{true, 720, 400}, {false, 320, 200}, {true, 720, 400}}));
}

TEST(Retrace, StopRequestEndsTheProgramAtItsNextWait) {
  kbpc::Machine m{kbpc::MachineConfig{}};
  kbtest::Runner host(m);
  host.stop_at(10, 3);
  bool returned = false;
  int status = m.run([&] {
    for (;;) kbtest::wait_retrace();
    returned = true;
    return 0;
  });
  EXPECT_EQ(status, 3);
  EXPECT_FALSE(returned);
  EXPECT_EQ(m.frame_count(), 10u);
}

}  // namespace

namespace {

// The bit is set at the start of a retrace; work done through any service of the PC, however
// little, comes between two reads, so the next poll sees the bit still set in the same frame
// rather than taking the read for a repeat and jumping over the retrace.
struct ServiceCase {
  const char* name;
  void (*work)();
};

class WorkBetweenPolls : public ::testing::TestWithParam<ServiceCase> {};

TEST_P(WorkBetweenPolls, SeparatesTwoReadsOfTheStatusPort) {
  kbpc::Machine m{kbpc::MachineConfig{}};
  m.type_key('k', 0x25);
  uint64_t frame_before = 0, frame_after = 0;
  int64_t ticks_between = -1;
  m.run([&] {
    kbtest::wait_retrace();
    frame_before = m.frame_count();
    int64_t t = m.now_ticks();
    GetParam().work();
    while (!(port_in(0x3DA) & 8)) {
    }
    ticks_between = m.now_ticks() - t;
    frame_after = m.frame_count();
    return 0;
  });
  EXPECT_EQ(frame_after, frame_before) << GetParam().name;
  EXPECT_LE(ticks_between, 1) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(Services, WorkBetweenPolls,
                         ::testing::Values(ServiceCase{"port_out", [] { port_out(0x3C8, 0); }},
                                           ServiceCase{"video_memory", [] { vmem_write(0, 1); }},
                                           ServiceCase{"string_store",
                                                       [] { vmem_stosb(0, 1, 16); }},
                                           ServiceCase{"console_putch", [] { con_putch('x'); }},
                                           ServiceCase{"console_goto", [] { con_goto(48, 18); }},
                                           ServiceCase{"key_read", [] { key_read(); }},
                                           ServiceCase{"time_of_day", [] { dos_get_time(); }},
                                           ServiceCase{"random", [] { rt_rand(); }},
                                           ServiceCase{"bios_data", [] { bios_data_word(8); }}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Retrace, AKeyTestBetweenPollsStillLetsTheWaitJump) {
  // while (!(inp(0x3DA) & 8)) { if (kbhit()) ...; }: the key test does not make every read a new
  // one, so the loop still costs a few reads a frame.
  kbpc::Machine m{kbpc::MachineConfig{}};
  int reads = 0;
  m.run([&] {
    kbtest::wait_retrace();
    while (port_in(0x3DA) & 8) {
    }
    while (++reads, !(port_in(0x3DA) & 8)) {
      if (key_waiting()) break;
    }
    return 0;
  });
  EXPECT_LE(reads, 3);
  EXPECT_EQ(m.frame_count(), 2u);
}

}  // namespace

namespace {

// The unchained 320 x 240 mode as the graphics library sets it: mode 13h, chain-4 off, the
// 480-line timing with every row shown twice.
void set_320x240() {
  bios_set_video_mode(0x13);
  port_out16(0x3C4, 0x0604);
  port_out16(0x3C4, 0x0100);
  port_out(0x3C2, 0xE3);
  port_out16(0x3C4, 0x0300);
  port_out(0x3D4, 0x11);
  port_out(0x3D5, port_in(0x3D5) & 0x7F);
  const uint16_t crtc[] = {0x5F00, 0x4F01, 0x5002, 0x8203, 0x5404, 0x8005, 0x0D06, 0x3E07,
                           0xEA10, 0x8C11, 0xDF12, 0xE715, 0x0616, 0x4109, 0x0014, 0xE317};
  for (uint16_t pair : crtc) port_out16(0x3D4, pair);
}

TEST(Retrace, The480LineModeRunsAt60FramesASecondAndIsTracedWithItsSize) {
  kbpc::Machine m{kbpc::MachineConfig{}};
  kbtest::Runner host(m);
  int64_t start = 0, end = 0;
  m.run([&] {
    kbtest::wait_retrace();
    set_320x240();
    kbtest::wait_retrace();  // the new timing counts from the frame after the change
    start = m.now_ticks();
    kbtest::wait_frames(600);
    end = m.now_ticks();
    return 0;
  });
  // Frame lengths are whole ticks kept exact on average: 600 frames are ten seconds within one.
  EXPECT_NEAR(static_cast<double>(end - start), 10.0 * kPitHz, 1.0);
  auto modes = host.result().all<kbpc::ModeEvent>();
  ASSERT_EQ(modes.size(), 2u);
  EXPECT_EQ(modes[1], (kbpc::ModeEvent{false, 320, 240}));
}

}  // namespace
