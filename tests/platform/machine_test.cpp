// Running a program: exit status, dos_exit, the random generator and time(), the trace.
#include <gtest/gtest.h>

#include "test_host.h"

namespace {

TEST(Machine, StatusIsTheReturnValueOrTheExitStatus) {
  kbpc::Machine m{kbpc::MachineConfig{}};
  kbtest::Runner host(m);
  EXPECT_EQ(m.run([] { return 0; }), 0);
  bool after_exit = false;
  EXPECT_EQ(m.run([&] {
    dos_exit(1);
    after_exit = true;
    return 0;
  }),
            1);
  EXPECT_FALSE(after_exit);
  EXPECT_EQ(host.result().all<kbpc::ExitEvent>(), (std::vector<kbpc::ExitEvent>{{0}, {1}}));
}

TEST(Machine, ExitFromInsideAnInterruptHandlerEndsTheRun) {
  kbpc::Machine m{kbpc::MachineConfig{}};
  struct H {
    static void tick() { dos_exit(7); }
  };
  int status = m.run([] {
    dos_set_vector(0x1C, H::tick);
    for (;;) kbtest::wait_retrace();
    return 0;
  });
  EXPECT_EQ(status, 7);
  // The handler never acknowledged its interrupt, so the timer stays silent, as on a PC,
  // until the next program does; then the hook (still installed) ends that run too.
  int silent = m.run([] {
    kbtest::wait_frames(70);
    return 5;
  });
  EXPECT_EQ(silent, 5);
  int after = m.run([] {
    port_out(0x20, 0x20);
    kbtest::wait_frames(70);
    return 5;
  });
  EXPECT_EQ(after, 7);
}

TEST(Machine, StopRequestedWhileWaitingForAKey) {
  kbpc::Machine m{kbpc::MachineConfig{}};
  kbtest::Runner host(m);
  host.on_input_wait_hook = [&](bool) { m.request_stop(0); };
  EXPECT_EQ(m.run([] {
    key_read();
    return 9;
  }),
            0);
}

TEST(Random, SequenceOfAKnownSeed) {
  kbpc::Machine m{kbpc::MachineConfig{}};
  kbtest::Runner host(m);
  std::vector<int> got;
  m.run([&] {
    rt_srand(1);
    for (int i = 0; i < 8; ++i) got.push_back(rt_rand());
    rt_srand(12345);
    for (int i = 0; i < 5; ++i) got.push_back(rt_rand());
    return 0;
  });
  std::vector<int> expect = {346,  130,   10982, 1090,  11656, 7117, 17595,
                             6415, 15301, 24996, 10921, 23577, 19316};
  EXPECT_EQ(got, expect);
  EXPECT_EQ(host.result().all<kbpc::SeedEvent>(), (std::vector<kbpc::SeedEvent>{{1}, {12345}}));
}

struct ClockCase {
  uint32_t start_seconds;
  uint32_t expect_time;
};

class TimeFunction : public ::testing::TestWithParam<ClockCase> {};

TEST_P(TimeFunction, SecondsSince1970OfTheFixedDateAndTheTimeOfDay) {
  kbpc::MachineConfig cfg;
  cfg.start_time_of_day_seconds = GetParam().start_seconds;
  kbpc::Machine m{cfg};
  uint32_t t = 0;
  m.run([&] {
    t = rt_time();
    return 0;
  });
  EXPECT_EQ(t, GetParam().expect_time);
}

INSTANTIATE_TEST_SUITE_P(Clocks, TimeFunction,
                         ::testing::Values(ClockCase{0, 1767225600u},
                                           ClockCase{8 * 3600, 1767225600u + 28800u},
                                           ClockCase{13 * 3600 + 7 * 60 + 9, 1767225600u + 47229u},
                                           ClockCase{86399, 1767225600u + 86399u}));

TEST(Machine, FrameTraceCarriesTheFrameNumber) {
  kbpc::Machine m{kbpc::MachineConfig{}};
  kbtest::Runner host(m);
  m.run([] {
    kbtest::wait_frames(5);
    rt_sound(550);
    return 0;
  });
  EXPECT_EQ(host.result().of<kbpc::ToneEvent>(),
            (std::vector<kbtest::At<kbpc::ToneEvent>>{{5, {550}}}));
}

}  // namespace
