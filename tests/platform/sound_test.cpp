// The speaker, the printer-port DACs and the Sound Blaster, mixed into one stream stamped with
// the clock.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/lpt_dac.h"
#include "platform/sound_blaster.h"
#include "test_host.h"

namespace {

using kbpc::kPitHz;

// Sign changes per second of a stretch of samples.
double crossings_per_second(const std::vector<int16_t>& s, size_t from, size_t to) {
  int n = 0;
  for (size_t i = from + 1; i < to; ++i) {
    if ((s[i - 1] < 0) != (s[i] < 0)) ++n;
  }
  return n * 44100.0 / static_cast<double>(to - from);
}

TEST(Speaker, ToneTraceWhenASquareWaveStartsAndStops) {
  kbpc::Machine m{kbpc::MachineConfig{}};
  kbtest::Runner host(m);
  m.run([&] {
    rt_sound(550);
    kbtest::wait_frames(2);
    rt_sound(550);  // the same tone again: nothing new sounds
    kbtest::wait_frames(2);
    rt_sound(880);  // divisor 1355: 880.58 Hz, traced as 881
    rt_nosound();
    rt_sound(18);  // ignored
    rt_nosound();
    return 0;
  });
  EXPECT_EQ(host.result().tones(), (std::vector<int>{550, 881, 0}));
}

TEST(Speaker, GateAndDataBothNeeded) {
  kbpc::Machine m{kbpc::MachineConfig{}};
  kbtest::Runner host(m);
  m.run([&] {
    port_out(0x43, 0xB6);
    port_out(0x42, 0xA9);
    port_out(0x42, 0x04);  // 1193/ 0x4A9 = 1000 Hz
    port_out(0x61, 0x01);  // gate only
    port_out(0x61, 0x02);  // data only
    port_out(0x61, 0x03);  // both
    port_out(0x61, 0x00);
    return 0;
  });
  EXPECT_EQ(host.result().tones(), (std::vector<int>{1000, 0}));
}

TEST(Speaker, SquareWaveSoundsAtItsFrequency) {
  kbpc::Machine m{kbpc::MachineConfig{}};
  std::vector<int16_t> audio;
  m.run([&] {
    rt_sound(550);
    kbtest::wait_frames(70);
    rt_nosound();
    kbtest::wait_frames(7);
    return 0;
  });
  m.take_audio(audio);
  ASSERT_GT(audio.size(), 44100u);
  EXPECT_NEAR(crossings_per_second(audio, 100, 44000), 1100.0, 3.0);
  for (size_t i = 44200; i < audio.size(); ++i) ASSERT_EQ(audio[i], 0) << i;
  // The samples are made at their clock time: one second of frames gives a second of sound.
  EXPECT_NEAR(static_cast<double>(audio.size()), m.now_ticks() * 44100.0 / kPitHz, 1.0);
}

TEST(Speaker, OneShotPulsesAverageToTheirWidth) {
  // The module player's speaker output: mode 0 pulses of N ticks, restarted at 10 kHz.
  static int count;
  struct Out {
    static void tick() {
      port_out(0x42, static_cast<uint8_t>(count));
      port_out(0x20, 0x20);
    }
  };
  std::vector<double> means;
  for (int n : {8, 32, 60}) {
    kbpc::Machine m{kbpc::MachineConfig{}};
    kbtest::Runner host(m);
    count = n;
    std::vector<int16_t> audio;
    m.run([&] {
      dos_set_vector(8, Out::tick);
      port_out(0x43, 0x34);
      port_out(0x40, 119);
      port_out(0x40, 0);
      port_out(0x43, 0x90);
      port_out(0x61, port_in(0x61) | 3);
      kbtest::wait_frames(35);
      return 0;
    });
    m.take_audio(audio);
    double sum = 0;
    for (size_t i = 4410; i < audio.size(); ++i) sum += audio[i];
    means.push_back(sum / static_cast<double>(audio.size() - 4410));
    EXPECT_TRUE(host.result().tones().empty()) << "pulses are no square-wave tone";
  }
  // Low for n of every 119 ticks: level = A * (1 - 2n / 119).
  const double a = 6000;
  EXPECT_NEAR(means[0], a * (1 - 2 * 8 / 119.0), 60);
  EXPECT_NEAR(means[1], a * (1 - 2 * 32 / 119.0), 60);
  EXPECT_NEAR(means[2], a * (1 - 2 * 60 / 119.0), 60);
}

// The DAC kinds of the module player leave channel 2 set to one-shot with no count and the
// speaker bits on: the speaker then rests, adding nothing under the DAC's own sound.
TEST(Speaker, OneShotWithoutACountAddsNothingUnderADac) {
  kbpc::Machine m{kbpc::MachineConfig{}};
  std::vector<int16_t> audio;
  m.run([&] {
    port_out(0x43, 0x90);
    port_out(0x61, port_in(0x61) | 3);
    port_out(0x378, 0xC0);  // +64
    kbtest::wait_frames(7);
    port_out(0x378, 0x80);
    kbtest::wait_frames(7);
    return 0;
  });
  m.take_audio(audio);
  ASSERT_GT(audio.size(), 8000u);
  EXPECT_EQ(audio[2000], 64 * kbpc::LptDac::kScale);
  EXPECT_EQ(audio[6500], 0);
}

TEST(LptDac, DataMinus128IsTheLevel) {
  kbpc::Machine m{kbpc::MachineConfig{}};
  std::vector<int16_t> audio;
  m.run([&] {
    EXPECT_EQ(bios_data_word(8), 0x378);
    port_out(0x378, 0xC0);  // +64
    kbtest::wait_frames(7);
    port_out(0x378, 0x40);  // -64
    kbtest::wait_frames(7);
    port_out(0x378, 0x80);
    kbtest::wait_frames(7);
    return 0;
  });
  m.take_audio(audio);
  ASSERT_GT(audio.size(), 13000u);
  EXPECT_EQ(audio[2000], 64 * kbpc::LptDac::kScale);
  EXPECT_EQ(audio[6500], -64 * kbpc::LptDac::kScale);
  EXPECT_EQ(audio[11000], 0);
}

TEST(LptDac, AbsentPortReadsFFAndIsSilent) {
  kbpc::MachineConfig cfg;
  cfg.hardware.lpt_ports[0] = 0;
  cfg.hardware.sound_blaster_base = 0;
  kbpc::Machine m{cfg};
  std::vector<int16_t> audio;
  m.run([&] {
    EXPECT_EQ(bios_data_word(8), 0);
    port_out(0x378, 0xFF);
    EXPECT_EQ(port_in(0x378), 0xFF);
    EXPECT_EQ(port_in(0x22E), 0xFF);
    kbtest::wait_frames(3);
    return 0;
  });
  m.take_audio(audio);
  for (int16_t s : audio) ASSERT_EQ(s, 0);
}

// The detection of a stereo-on-one adapter on a printer port: data bit 7 comes back inverted in
// status bit 7.
bool stereo_on_one_found(uint16_t port) {
  port_out(port, 0x00);
  if (!(port_in(port + 1) & 0x80)) return false;
  port_out(port, 0xFF);
  return (port_in(port + 1) & 0x80) == 0;
}

struct LptKindCase {
  const char* name;
  int stereo_lpt;
  int disney_lpt;
  bool detected;
};

class LptKinds : public ::testing::TestWithParam<LptKindCase> {};

TEST_P(LptKinds, StereoOnOneIsDetectedOnlyWhereFitted) {
  const LptKindCase& c = GetParam();
  kbpc::MachineConfig cfg;
  cfg.hardware.lpt_ports[0] = 0x378;
  cfg.hardware.stereo_on_one_lpt = c.stereo_lpt;
  cfg.hardware.disney_lpt = c.disney_lpt;
  kbpc::Machine m{cfg};
  bool found = !c.detected;
  m.run([&] {
    found = stereo_on_one_found(0x378);
    return 0;
  });
  EXPECT_EQ(found, c.detected) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Kinds, LptKinds,
                         ::testing::Values(LptKindCase{"plain_dac", 0, 0, false},
                                           LptKindCase{"stereo_on_one", 1, 0, true},
                                           LptKindCase{"disney", 0, 1, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LptDac, StereoOnOneLatchesLeftAndRightByTheControlLines) {
  kbpc::LptDac dac(kbpc::LptDac::Kind::kStereoOnOne);
  dac.write(0, 0x90);
  dac.write(2, 1);
  dac.write(2, 0);
  dac.write(0, 0x20);
  EXPECT_EQ(dac.left(), 0x90);
  EXPECT_EQ(dac.right(), 0x80) << "right is latched only by control bit 1";
  dac.write(2, 2);
  dac.write(2, 0);
  EXPECT_EQ(dac.right(), 0x20);
  EXPECT_EQ(dac.left(), 0x90);
}

TEST(LptDac, DisneyTakesTheSampleWhenSelected) {
  kbpc::LptDac dac(kbpc::LptDac::Kind::kDisney);
  dac.write(0, 0xF0);
  EXPECT_EQ(dac.left(), 0x80);
  dac.write(2, 0x0C);
  dac.write(2, 0x04);
  EXPECT_EQ(dac.left(), 0xF0);
  EXPECT_EQ(dac.right(), 0xF0);
}

// The Sound Blaster detection sequence as a program makes it.
bool dsp_reset_answers(uint16_t base) {
  port_out(base + 6, 1);
  for (int i = 0; i < 4; ++i) port_in(base + 6);
  port_out(base + 6, 0);
  for (int tries = 0; tries < 16; ++tries) {
    int wait = 0;
    while (!(port_in(base + 0x0E) & 0x80) && ++wait < 512) {
    }
    if (wait >= 512) return false;
    if (port_in(base + 0x0A) == 0xAA) return true;
  }
  return false;
}

TEST(SoundBlaster, ResetAnswersAAOnlyAtTheFittedBase) {
  kbpc::Machine m{kbpc::MachineConfig{}};
  std::vector<uint16_t> found;
  m.run([&] {
    for (uint16_t base = 0x210; base <= 0x260; base += 0x10) {
      if (dsp_reset_answers(base)) found.push_back(base);
    }
    return 0;
  });
  EXPECT_EQ(found, std::vector<uint16_t>{0x220});
}

TEST(SoundBlaster, DirectOutputIsHeardOnlyWithTheSpeakerOn) {
  kbpc::Machine m{kbpc::MachineConfig{}};
  std::vector<int16_t> audio;
  auto write_dsp = [](uint8_t v) {
    while (port_in(0x22C) & 0x80) {
    }
    port_out(0x22C, v);
  };
  m.run([&] {
    port_out(0x378, 0x80);
    write_dsp(0x10);
    write_dsp(0xE0);  // speaker still off after the reset state
    kbtest::wait_frames(7);
    write_dsp(0xD1);
    kbtest::wait_frames(7);
    write_dsp(0x10);
    write_dsp(0x00);
    kbtest::wait_frames(7);
    write_dsp(0xD3);
    kbtest::wait_frames(7);
    return 0;
  });
  m.take_audio(audio);
  ASSERT_GT(audio.size(), 17000u);
  EXPECT_EQ(audio[2000], 0);
  EXPECT_EQ(audio[6500], (0xE0 - 128) * kbpc::SoundBlaster::kScale);
  EXPECT_EQ(audio[11000], -128 * kbpc::SoundBlaster::kScale);
  EXPECT_EQ(audio[15500], 0);
}

TEST(Audio, DevicesMixIntoOneStream) {
  kbpc::Machine m{kbpc::MachineConfig{}};
  std::vector<int16_t> audio;
  m.run([&] {
    dsp_reset_answers(0x220);
    port_out(0x22C, 0xD1);
    port_out(0x22C, 0x10);
    port_out(0x22C, 0x90);  // +16
    port_out(0x378, 0xA0);  // +32
    kbtest::wait_frames(7);
    return 0;
  });
  m.take_audio(audio);
  ASSERT_GT(audio.size(), 3000u);
  EXPECT_EQ(audio[3000], 48 * 64);
}

TEST(Audio, TakeHandsOutOnlyNewSamples) {
  kbpc::Machine m{kbpc::MachineConfig{}};
  std::vector<int16_t> first, second;
  m.run([&] {
    kbtest::wait_frames(70);
    m.take_audio(first);
    kbtest::wait_frames(70);
    m.take_audio(second);
    return 0;
  });
  EXPECT_NEAR(static_cast<double>(first.size()), 44100.0, 1.0);
  EXPECT_NEAR(static_cast<double>(second.size()), 44100.0, 1.0);
}

}  // namespace

namespace {

// A change a handler makes lands in the stream at the handler's clock time, not at the time the
// wait it interrupted began or ended, and not when the host takes the samples.
int g_calls = 0;
void step_at_fiftieth() {
  if (++g_calls == 50) port_out(0x378, 0xFF);
  port_out(0x20, 0x20);
}

TEST(Audio, AChangeInAHandlerLandsAtItsClockTime) {
  kbpc::Machine m{kbpc::MachineConfig{}};
  g_calls = 0;
  std::vector<int16_t> audio;
  int64_t loaded = -1;
  m.run([&] {
    kbtest::wait_retrace();
    dos_set_vector(8, step_at_fiftieth);
    port_out(0x43, 0x34);
    port_out(0x40, 0xE8);
    port_out(0x40, 0x03);  // 1000 ticks a period
    loaded = m.now_ticks();
    kbtest::wait_frames(5);  // the 50th interrupt falls in the third of these frames
    return 0;
  });
  m.take_audio(audio);
  const int64_t at = loaded + 50 * 1000;  // sub-tick at * 44100 within sample `first`
  const size_t first = static_cast<size_t>(at * 44100 / kPitHz);
  ASSERT_GT(audio.size(), first + 10);
  const int16_t full = 127 * kbpc::LptDac::kScale;
  for (size_t i = 0; i < first; ++i) ASSERT_EQ(audio[i], 0) << i;
  // The sample the change falls in holds the share of its span after the change.
  const int64_t after = (static_cast<int64_t>(first) + 1) * kPitHz - at * 44100;
  EXPECT_EQ(audio[first], full * after / kPitHz);
  for (size_t i = first + 1; i < audio.size(); ++i) ASSERT_EQ(audio[i], full) << i;
}

}  // namespace
