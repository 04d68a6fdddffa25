// The player on the virtual PC: device detection and the fall-through of music_start, the sound
// of every output kind, the timer and the clocks around a run, and the status values.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "music_test_module.h"
#include "common/run.h"
#include "platform/machine.h"
#include "platform/pc.h"

namespace {

using musictest::Note;
using musictest::SampleDesc;
using musictest::TestModule;

// Returns at the start of a retrace. Without the first loop, a call made while one is still under
// way would return at once, and wait_seconds would count the same retrace many times.
void wait_retrace() {
  while (port_in(0x3DA) & 8) {
  }
  while (!(port_in(0x3DA) & 8)) {
  }
}

// Text mode shows 70 frames a second.
void wait_seconds(double seconds) {
  // A part of a frame is dropped: 0.5 seconds waits 35 retraces and 2.5 seconds waits 175.
  for (int i = 0; i < int(seconds * 70); ++i) wait_retrace();
}

// A directory of its own for each object, removed with all its files at the end. Tests declare it
// before the Machine that uses it, so it is destroyed after the machine.
class Directory {
 public:
  Directory() {
    static int counter = 0;
    // The process number keeps test processes running side by side apart, and the counter does the
    // same for objects within one process.
    path_ = std::filesystem::temp_directory_path() /
            ("kb_music_test_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
    std::filesystem::create_directories(path_);
  }
  ~Directory() { std::filesystem::remove_all(path_); }
  const std::filesystem::path& path() const { return path_; }
  void write(const std::string& name, const std::vector<uint8_t>& bytes) const {
    std::ofstream out(path_ / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }

 private:
  std::filesystem::path path_;
};

// A square wave on channel 1, looped: 16 bytes high, 16 low.
TestModule square_module() {
  // The loop covers the whole 32-byte sample (16 words), so the tone goes on for as long as the
  // song holds it. Each pass through the sample gives two sign changes, which is what
  // crossings_per_second counts.
  TestModule m;
  std::vector<int8_t> square(32);
  for (int i = 0; i < 32; ++i) square[i] = i < 16 ? 100 : -100;
  m.set_sample(1, SampleDesc{.words = 16, .loop_start = 0, .loop_words = 16, .data = square});
  m.set_note(0, 0, 0, {428, 1, 0, 0});
  return m;
}

kbpc::MachineConfig config_with(const Directory& dir, const kbpc::Hardware& hw) {
  kbpc::MachineConfig cfg;
  cfg.directory = dir.path();
  cfg.hardware = hw;
  return cfg;
}

// Sign changes per second of `audio` after removing its mean, averaged over 16 samples first
// (as a loudspeaker does: the speaker's pulses come at the output rate).
double crossings_per_second(const std::vector<int16_t>& audio, size_t from, size_t to,
                            double rate = kbpc::Machine::kAudioRate) {
  // The range must be longer than 16 samples: the first 16 only fill the window and give no value,
  // and smooth[0] is read below.
  std::vector<double> smooth;
  double sum = 0;
  for (size_t i = from; i < to; ++i) {
    sum += audio[i];
    // The running sum drops the sample that has just left the window, so it holds the newest 16. A
    // range of 11048 samples leaves 11032 averages.
    if (i >= from + 16) sum -= audio[i - 16];
    if (i >= from + 16) smooth.push_back(sum / 16);
  }
  // Comparing with the mean instead of 0 lets an output with a constant offset, which might not
  // cross 0 at all, still show its pitch.
  double mean = 0;
  for (double v : smooth) mean += v;
  mean /= double(smooth.size());
  int crossings = 0;
  bool above = smooth[0] > mean;
  for (double v : smooth) {
    const bool now = v > mean;
    if (now != above) ++crossings;
    above = now;
  }
  // Dividing by the number of averages, not of input samples, keeps the rate right: 518 crossings
  // in 11032 averages at 11048 a second come to about 519.
  return crossings * rate / double(smooth.size());
}

// The pitch straight from the mixer, with no output device between, as the reference for what the
// machine's audio gives. Two seconds are rendered and the first is dropped, so only settled sound
// is measured.
double crossings_of_render(const TestModule& m) {
  musictest::OpenModule player(m.bytes());
  const std::vector<uint8_t> out = player.render(11048 * 2);
  std::vector<int16_t> as16(out.begin() + 11048, out.end());
  // The mixer's bytes are unsigned around 128; taking that off turns 0 to 255 into -128 to 127.
  for (auto& v : as16) v = int16_t(v - 128);
  return crossings_per_second(as16, 0, as16.size(), 11048.0);
}

// ---- Fall-through and detection ----------------------------------------------------------------

struct DeviceCase {
  // One row of a device table: the hardware fitted, the device asked for and the one that should
  // play. The Kinds table leaves chosen_name empty because its test does not read it.
  std::string name;
  kbpc::Hardware hardware;
  int requested;
  int chosen;
  std::string chosen_name;
};
// The test framework finds this by its name and prints the case name in failure messages, where it
// would otherwise dump the bytes of the struct.
void PrintTo(const DeviceCase& c, std::ostream* os) { *os << c.name; }

// A port of 0 means that the device is not fitted. The last two arguments are printer port numbers
// counted from 1, with 0 for none, so a 2 in stereo_on_one puts that converter on LPT2.
kbpc::Hardware hw(uint16_t lpt1, uint16_t lpt2, uint16_t lpt3, uint16_t sb, int stereo_on_one = 0,
                  int disney = 0) {
  kbpc::Hardware h;
  h.lpt_ports[0] = lpt1;
  h.lpt_ports[1] = lpt2;
  h.lpt_ports[2] = lpt3;
  h.sound_blaster_base = sb;
  h.stereo_on_one_lpt = stereo_on_one;
  h.disney_lpt = disney;
  return h;
}

class FallThrough : public ::testing::TestWithParam<DeviceCase> {};

TEST_P(FallThrough, PlaysOnTheFirstPresentRow) {
  const DeviceCase& tc = GetParam();
  Directory dir;
  dir.write("TEST.MUS", square_module().bytes());
  kbpc::Machine machine(config_with(dir, tc.hardware));
  // 9 is a value no test here expects, so a music_start that left the status unwritten would fail
  // the check.
  uint16_t status = 9;
  machine.run([&] {
    music_init();
    music_set_volume(255, 255, 255, 255);
    music_start("TEST.MUS", 4, 0, 11000, tc.requested, &status);
    wait_seconds(0.5);
    music_stop();
    return 0;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(music.playing_device, tc.chosen);
  // The names are padded to 21 characters and the spaces count in the comparison.
  EXPECT_EQ(std::string(music.devices[tc.chosen].name), tc.chosen_name);
  std::vector<int16_t> audio;
  machine.take_audio(audio);
  ASSERT_GT(audio.size(), 20000u);
  int16_t loudest = 0;
  // The first 10000 samples are left out so that the start of playing, or a click from it, does
  // not decide the result. The assertion above makes the indexes valid.
  for (size_t i = 10000; i < 20000; ++i)
    loudest = std::max<int16_t>(loudest, int16_t(std::abs(audio[i])));
  EXPECT_GT(loudest, 500) << "nothing heard";
}

// The search goes upward from the requested row to the first usable one, and ends at row 15, which
// is silent. Asking for 7 without a Sound Blaster gives 10 when a stereo converter is fitted on
// LPT1, and 11 when there is only the plain port. Asking for 4 with LPT2 and LPT3 but no LPT1
// passes the pair rows and the row for LPT1, and gives 12. Only the low four bits of the request
// count: 17 & 15 is 1.
INSTANTIATE_TEST_SUITE_P(
    Table, FallThrough,
    ::testing::Values(
        DeviceCase{"speaker", hw(0x378, 0, 0, 0x220), 0, 0, "PC Speaker           "},
        DeviceCase{"lpt1", hw(0x378, 0, 0, 0x220), 1, 1, "D/A converter on LPT1"},
        DeviceCase{"lpt2", hw(0x378, 0x278, 0, 0), 2, 2, "D/A converter on LPT2"},
        DeviceCase{"lpt3", hw(0x378, 0x278, 0x3BC, 0), 3, 3, "D/A converter on LPT3"},
        DeviceCase{"stereo_on_two_ports", hw(0x378, 0x278, 0, 0), 4, 4, "D/A on 1&2   (Stereo)"},
        DeviceCase{"mono_on_two_ports", hw(0x378, 0x278, 0, 0), 5, 5, "D/A on 1&2     (Mono)"},
        DeviceCase{"sound_blaster_220", hw(0x378, 0, 0, 0x220), 7, 7, "Sound Blaster   (220)"},
        DeviceCase{"sound_blaster_260", hw(0, 0, 0, 0x260), 7, 7, "Sound Blaster   (260)"},
        DeviceCase{"sound_blaster_210", hw(0, 0, 0, 0x210), 7, 7, "Sound Blaster   (210)"},
        DeviceCase{"stereo_on_one_lpt2", hw(0x378, 0x278, 0, 0, 2), 10, 10,
                   "\"Stereo-on-1\"  (LPT2)"},
        DeviceCase{"disney_lpt1", hw(0x378, 0, 0, 0, 0, 1), 11, 11, "Disney Snd Src (LPT1)"},
        DeviceCase{"nothing_fitted_device_1", hw(0, 0, 0, 0), 1, 15, "No sound             "},
        DeviceCase{"nothing_fitted_device_7", hw(0, 0, 0, 0), 7, 15, "No sound             "},
        DeviceCase{"no_blaster_with_stereo_on_one", hw(0x378, 0, 0, 0, 1), 7, 10,
                   "\"Stereo-on-1\"  (LPT1)"},
        DeviceCase{"no_blaster_lpt1_only", hw(0x378, 0, 0, 0), 7, 11, "Disney Snd Src (LPT1)"},
        DeviceCase{"lpt1_missing_goes_to_lpt2", hw(0, 0x278, 0, 0), 1, 2, "D/A converter on LPT2"},
        DeviceCase{"two_ports_without_lpt1_are_no_pair", hw(0, 0x278, 0x3BC, 0), 4, 12,
                   "Disney Snd Src (LPT2)"},
        DeviceCase{"reserved_row_falls_through", hw(0x378, 0, 0, 0x220), 6, 7,
                   "Sound Blaster   (220)"},
        DeviceCase{"user_defined_rows_fall_through", hw(0x378, 0, 0, 0), 8, 11,
                   "Disney Snd Src (LPT1)"},
        DeviceCase{"quad_row_falls_through", hw(0x378, 0, 0, 0), 14, 15, "No sound             "},
        DeviceCase{"device_number_above_15_uses_its_low_bits", hw(0x378, 0, 0, 0), 17, 1,
                   "D/A converter on LPT1"}),
    [](const auto& info) { return info.param.name; });

// ---- Every output kind sounds at the pitch the mixer gives ------------------------------------

class Kinds : public ::testing::TestWithParam<DeviceCase> {};

TEST_P(Kinds, SquareWaveAtItsPitch) {
  const DeviceCase& tc = GetParam();
  Directory dir;
  const TestModule m = square_module();
  dir.write("TEST.MUS", m.bytes());
  kbpc::Machine machine(config_with(dir, tc.hardware));
  uint16_t status = 9;
  machine.run([&] {
    music_init();
    music_set_volume(255, 255, 255, 255);
    music_start("TEST.MUS", 4, 0, 11000, tc.requested, &status);
    // The extra half second makes sure that the whole second measured below lies within the
    // playing time.
    wait_seconds(2.5);
    music_stop();
    return 0;
  });
  ASSERT_EQ(status, 0);
  ASSERT_EQ(music.playing_device, tc.chosen);
  std::vector<int16_t> audio;
  machine.take_audio(audio);
  ASSERT_GT(audio.size(), size_t(2 * kbpc::Machine::kAudioRate));
  // Only the second from 1 to 2 is measured, past the start of playing. The 1% allowed below is
  // about 5 crossings at the pitch of this module.
  const double heard = crossings_per_second(audio, kbpc::Machine::kAudioRate,
                                            2 * kbpc::Machine::kAudioRate);
  const double mixed = crossings_of_render(m);
  EXPECT_GT(mixed, 500.0);
  EXPECT_NEAR(heard, mixed, mixed * 0.01);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Kinds,
    ::testing::Values(DeviceCase{"speaker", hw(0, 0, 0, 0), 0, 0, ""},
                      DeviceCase{"dac", hw(0x378, 0, 0, 0), 1, 1, ""},
                      DeviceCase{"stereo_dac", hw(0x378, 0x278, 0, 0), 4, 4, ""},
                      DeviceCase{"mono_dac_pair", hw(0x378, 0x278, 0, 0), 5, 5, ""},
                      DeviceCase{"sound_blaster", hw(0, 0, 0, 0x220), 7, 7, ""},
                      DeviceCase{"stereo_on_one", hw(0x378, 0, 0, 0, 1), 10, 10, ""},
                      DeviceCase{"disney", hw(0x378, 0, 0, 0, 0, 1), 11, 11, ""}),
    [](const auto& info) { return info.param.name; });

TEST(Kinds, SpeakerPulseWidthFollowsTheSample) {
  // A constant loud positive sample gives short pulses (count 17 for +15), a negative one long
  // pulses: the average speaker level moves the opposite way of the count.
  double level[2] = {};
  // The first pass plays the constant at 127 and the second at -128, each on a fresh machine, so
  // that nothing of one run reaches the other.
  for (int sign = 0; sign < 2; ++sign) {
    Directory dir;
    TestModule m;
    m.set_sample(1, SampleDesc{.words = 100,
                               .loop_start = 0,
                               .loop_words = 100,
                               .fill = int8_t(sign == 0 ? 127 : -128)});
    m.set_note(0, 0, 0, {428, 1, 0, 0});
    dir.write("TEST.MUS", m.bytes());
    kbpc::Machine machine(config_with(dir, hw(0, 0, 0, 0)));
    machine.run([&] {
      music_init();
      music_set_volume(255, 255, 255, 255);
      uint16_t status;
      music_start("TEST.MUS", 4, 0, 11000, 0, &status);
      wait_seconds(1);
      music_stop();
      return 0;
    });
    std::vector<int16_t> audio;
    machine.take_audio(audio);
    // Both passes add up the same 10000 samples, so the sums compare as averages would without a
    // division. The playing time must yield at least 40000 samples.
    for (size_t i = 30000; i < 40000; ++i) level[sign] += audio[i];
  }
  EXPECT_GT(level[0], level[1]);
}

// ---- Timer and clocks -------------------------------------------------------------------------

TEST(TimerAndClock, StopGivesBackTheTimerAndSetsTheClockFromTheRtc) {
  Directory dir;
  dir.write("TEST.MUS", square_module().bytes());
  kbpc::Machine machine(config_with(dir, hw(0x378, 0, 0, 0x220)));
  // The runner is attached before the run so that it records the speaker tones, which are checked
  // after the program has ended.
  kbtest::Runner host(machine);
  size_t tones_before = 0;
  machine.run([&] {
    // The vector and the interrupt mask are read before music_init, so that the later checks
    // compare with the state before the player touched anything.
    const InterruptHandler before = dos_get_vector(8);
    const uint8_t mask = port_in(0x21);
    music_init();
    music_set_volume(255, 255, 255, 255);
    uint16_t status;
    music_start("TEST.MUS", 4, 0, 11000, 1, &status);
    EXPECT_NE(dos_get_vector(8), before);
    // While playing, the saved handler still counts the time of day about 18.2 times a second.
    const uint32_t ticks0 = bios_data_word(0x6C);
    wait_seconds(5);
    // The counter word may wrap during the wait, and the cast keeps the difference right: from
    // 65530 to 85 gives 91, the number expected for 5 seconds.
    const uint32_t played_ticks = uint16_t(bios_data_word(0x6C) - ticks0);
    EXPECT_NEAR(played_ticks, 5 * 18.2, 2.0);
    // Put the DOS clock off, as a long run on a real machine would.
    dos_set_time(DosTime{1, 2, 3, 44});
    music_stop();
    const RtcTime rtc = bios_read_rtc();
    const DosTime t = dos_get_time();
    // The RTC gives two decimal digits in one byte, so 0x59 becomes 5 * 10 + 9 = 59.
    auto bin = [](uint8_t bcd) { return (bcd >> 4) * 10 + (bcd & 15); };
    EXPECT_EQ(t.hour, bin(rtc.hours_bcd));
    EXPECT_EQ(t.minute, bin(rtc.minutes_bcd));
    EXPECT_EQ(t.second, bin(rtc.seconds_bcd));
    // The RTC holds whole seconds only, so a clock just set from it has barely begun to count
    // hundredths.
    EXPECT_LT(t.hundredths, 10);
    EXPECT_EQ(dos_get_vector(8), before);
    EXPECT_EQ(port_in(0x21), mask);
    // The two low bits are the speaker's gate and data lines; both have to be off after the stop.
    EXPECT_EQ(port_in(0x61) & 3, 0);
    const uint32_t ticks1 = bios_data_word(0x6C);
    wait_seconds(5);
    EXPECT_NEAR(uint16_t(bios_data_word(0x6C) - ticks1), 5 * 18.2, 1.5);
    // Channel 2 is back to its square wave of divisor 1331.
    tones_before = host.result().tones().size();
    // Switching the speaker on makes the square wave of channel 2 a recorded tone. The count taken
    // just before is the index of that tone in the list.
    port_out(0x61, port_in(0x61) | 3);
    wait_seconds(0.1);
    port_out(0x61, port_in(0x61) & ~3);
    return 0;
  });
  const std::vector<int> tones = host.result().tones();
  ASSERT_GT(tones.size(), tones_before);
  // The timer's 1193182 Hz divided by 1331 is about 896.5, recorded as 896.
  EXPECT_EQ(tones[tones_before], 896);
}

TEST(TimerAndClock, StopWithoutMusicChangesNothing) {
  Directory dir;
  kbpc::Machine machine(config_with(dir, hw(0x378, 0, 0, 0x220)));
  machine.run([&] {
    const InterruptHandler before = dos_get_vector(8);
    // The speaker is left on and the clock put off on purpose. A stop that went through its full
    // work would switch the one off and set the other from the RTC, as the test above shows.
    port_out(0x61, port_in(0x61) | 3);
    dos_set_time(DosTime{1, 2, 3, 44});
    music_stop();
    EXPECT_EQ(dos_get_vector(8), before);
    EXPECT_EQ(port_in(0x61) & 3, 3);
    const DosTime t = dos_get_time();
    // The hundredths are not compared because the clock runs on between setting and reading.
    EXPECT_EQ(t.hour, 1);
    EXPECT_EQ(t.minute, 2);
    EXPECT_EQ(t.second, 3);
    return 0;
  });
}

TEST(TimerAndClock, OutputRunsAtTheDivisorsRateAndTicksEverySamplesPerTick) {
  // The song's rows come every 6 ticks of 215 samples at 11048 interrupts a second, less one
  // interrupt in 604 that goes to the BIOS handler.
  Directory dir;
  TestModule m = square_module();
  // Sixteen positions of 64 rows give 1024 rows, about twice what ten seconds play, so the song
  // does not start over and spoil the count.
  m.set_orders(std::vector<int>(16, 0));
  // This command makes rows come once a tick, so that counting rows measures the tick rate.
  m.set_note(0, 0, 1, {0, 0, 0xF, 1});
  dir.write("TEST.MUS", m.bytes());
  kbpc::Machine machine(config_with(dir, hw(0x378, 0, 0, 0)));
  int rows = 0;
  machine.run([&] {
    music_init();
    music_set_volume(255, 255, 255, 255);
    uint16_t status;
    music_start("TEST.MUS", 4, 0, 11000, 1, &status);
    wait_seconds(10);
    // Read while the song still plays. Position 7 and row 59 give 7 * 64 + 59 + 1 = 508 rows.
    rows = music.song.shown_position * 64 + music.song.shown_row + 1;
    music_stop();
    return 0;
  });
  const double ticks_per_second = 11048.0 * 603.0 / 604.0 / 215.0;
  // About 51.3 ticks a second make 513 in ten seconds, and the 5 taken off for the slower start
  // leaves 508.
  EXPECT_NEAR(rows, 10 * ticks_per_second - 5, 3);
}

// ---- Status values ------------------------------------------------------------------------------

TEST(Status, FailuresLeaveTheTimerAloneAndSetTheClock) {
  struct Case {
    std::string name;
    std::vector<uint8_t> file;  // empty: no file
    uint32_t memory_limit;
    uint16_t status;
  };
  // The second sample's 60000 bytes make the module too big for a limit of 20000 but not for 600
  // kB. The three small limits rise, so that each lets the load get one step further before memory
  // runs out.
  TestModule m = square_module();
  m.set_sample(2, SampleDesc{.words = 30000});
  const std::vector<uint8_t> full = m.bytes();
  const std::vector<uint8_t> short_file(full.begin(), full.end() - 100);
  const Case cases[] = {
      {"missing", {}, 600 * 1024, 1},
      {"short", short_file, 600 * 1024, 1},
      {"no_memory_for_the_header", full, 1072, 4},
      {"no_memory_for_the_patterns", full, 1504, 4},
      {"no_memory_for_a_sample", full, 20000, 4},
      {"plays", full, 600 * 1024, 0},
  };
  for (const Case& c : cases) {
    Directory dir;
    if (!c.file.empty()) dir.write("TEST.MUS", c.file);
    kbpc::MachineConfig cfg = config_with(dir, hw(0x378, 0, 0, 0));
    cfg.memory_limit_bytes = c.memory_limit;
    kbpc::Machine machine(cfg);
    machine.run([&] {
      const InterruptHandler before = dos_get_vector(8);
      music_init();
      music_set_volume(255, 255, 255, 255);
      // A made-up time serves as a mark: if the hour is still 1 afterwards, the failed start did
      // not set the clock.
      dos_set_time(DosTime{1, 2, 3, 44});
      uint16_t status = 9;
      music_start("TEST.MUS", 4, 0, 11000, 1, &status);
      EXPECT_EQ(status, c.status) << c.name;
      if (status != 0) {
        EXPECT_EQ(dos_get_vector(8), before) << c.name;
        EXPECT_NE(dos_get_time().hour, 1) << c.name << ": the clock was not set";
        // Everything was released: the whole limit can be had again.
        void* all = dos_alloc(c.memory_limit);
        EXPECT_NE(all, nullptr) << c.name;
        dos_free(all);
      }
      // Runs after failed starts too, so every case ends with the music stopped.
      music_stop();
      return 0;
    });
  }
}

TEST(Status, SecondStartWhilePlayingChangesNothing) {
  Directory dir;
  TestModule first = square_module();
  first.set_note(0, 0, 1, {0, 0, 0xA, 0x01});
  dir.write("TEST.MUS", first.bytes());
  TestModule other;
  other.set_orders({0, 0, 0});
  dir.write("OTHER.MUS", other.bytes());
  kbpc::Machine machine(config_with(dir, hw(0x378, 0, 0, 0)));
  machine.run([&] {
    music_init();
    music_set_volume(255, 255, 255, 255);
    uint16_t status = 9;
    music_start("TEST.MUS", 4, 0, 11000, 1, &status);
    EXPECT_EQ(status, 0);
    const uint8_t* block = music.module.block;
    wait_seconds(0.2);
    // Each argument differs from those of the first start, so any setting that the refused call
    // overwrote would show in the checks below.
    music_start("OTHER.MUS", 1, 1, 12000, 7, &status);
    EXPECT_EQ(status, 2);
    EXPECT_EQ(music.module.block, block);
    EXPECT_EQ(music.module.end_mode, MusicEndMode::kLoop);
    EXPECT_EQ(music.module.no_volume_slide, 0);
    EXPECT_EQ(music.module.rate, 11000);
    EXPECT_EQ(music.playing_device, 1);
    music_stop();
    // Stopped, it starts again (everything was released).
    music_start("OTHER.MUS", 4, 0, 12000, 1, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(music.module.divisor, 99);
    EXPECT_EQ(music.module.samples_per_tick, 235);
    EXPECT_EQ(music.module.interrupts_per_bios_tick, 659);
    music_stop();
    return 0;
  });
}

TEST(Status, TimingSettingsOfTheThreeRates) {
  struct Case {
    int rate;
    int divisor, samples_per_tick, per_bios_tick;
  };
  // The expected values fit divisions with the fraction dropped. For 11000, 1193182 / 11000 gives
  // 108, 11000 / 51 gives 215 and 11000 / 18.2 gives 604. A rate of 1000 expects the same as 4680,
  // which acts as the lowest rate.
  const Case cases[] = {{10000, 119, 196, 549},
                        {11000, 108, 215, 604},
                        {12000, 99, 235, 659},
                        {4680, 254, 91, 257},
                        {1000, 254, 91, 257}};
  for (const Case& c : cases) {
    TestModule m;
    musictest::OpenModule player(m.bytes(), 4, c.rate);
    EXPECT_EQ(player.module().divisor, c.divisor) << c.rate;
    EXPECT_EQ(player.module().samples_per_tick, c.samples_per_tick) << c.rate;
    EXPECT_EQ(player.module().interrupts_per_bios_tick, c.per_bios_tick) << c.rate;
    // The product needs more than 16 bits: a divisor of 254 gives 195072.
    EXPECT_EQ(player.module().step_numerator, uint32_t(c.divisor) * 768) << c.rate;
  }
}

}  // namespace
