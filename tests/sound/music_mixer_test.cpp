// The mixer and the loader: the block mixer against the plain per-sample rule, the output the
// interrupts hand out, the loop-length rule, the long position form, the start volume and the
// loader's rules for pattern count, short files and the 4-bytes-short read.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "music_test_module.h"

namespace {

using musictest::Note;
using musictest::OpenModule;
using musictest::SampleDesc;
using musictest::TestModule;

// ---- Block mixer against the plain rule --------------------------------------------------------

struct MixState {
  std::string name;
  // These values describe channel 0. The test derives channels 1 to 3 from them by adding 37
  // positions, 1 fraction unit and 1 step unit per channel and taking 1 off the volume.
  uint16_t position;
  uint8_t fraction;
  uint16_t end;
  uint16_t step;
  uint8_t volume;
  uint16_t loop_start;
  uint16_t loop_end;
  bool long_form;
};
// GoogleTest finds this overload by argument-dependent lookup, so a failing case is reported by
// its name instead of as a dump of the struct's bytes.
void PrintTo(const MixState& c, std::ostream* os) { *os << c.name; }

class BlockMixer : public ::testing::TestWithParam<MixState> {};

TEST_P(BlockMixer, GivesWhatTheInterruptsWouldGive) {
  MusicState state{};
  const MixState& st = GetParam();
  // A sample of 40000 bytes of noise; a second one for the loop.
  std::mt19937 rng(7);
  std::vector<int8_t> a(70000 + kSamplePadBytes), b(70000 + kSamplePadBytes);
  // With noise, a read from a wrong address is likely to change the output, and the fixed seed
  // gives the same bytes in each run.
  for (auto& v : a) v = int8_t(rng());
  for (auto& v : b) v = int8_t(rng());
  state.module.long_form = st.long_form;
  for (bool stereo : {false, true}) {
    MusicChannel saved[4];
    for (int ch = 0; ch < 4; ++ch) {
      MusicChannel c{};
      // Channel 2 has no sample, so both mixers must also cope with a null pointer. Channel 1
      // alone loops in other data than it starts in, which makes the change to loop_sample
      // audible.
      c.sample = ch == 2 ? nullptr : a.data();
      c.loop_sample = ch == 1 ? b.data() : a.data();
      c.position = uint16_t(st.position + 37 * ch);
      c.fraction = uint8_t(st.fraction + ch);
      c.end = st.end;
      // The cast lets the sum wrap. In largest_step, channel 0 keeps 65535 while channels 1 to 3
      // get 0, 1 and 2, so one case mixes the fastest step with a standing and two very slow
      // channels.
      c.step = uint16_t(st.step + ch);
      // Without the clamp, a volume of 0 less the channel number would turn into 255 or a little
      // below in the cast.
      c.volume = uint8_t(std::max(0, st.volume - ch));
      c.loop_start = st.loop_start;
      c.loop_end = st.loop_end;
      // Mixing moves the channels on, so both runs have to start from this same copy.
      saved[ch] = c;
    }
    const int n = 3000;
    std::vector<uint8_t> l1(n), r1(n), l2(n), r2(n);
    for (int ch = 0; ch < 4; ++ch) state.channels[ch] = saved[ch];
    music_mix_block(state, l1.data(), r1.data(), n, stereo);
    // The channels are copied out here because the second run starts by overwriting them with the
    // saved state.
    MusicChannel after_block[4];
    for (int ch = 0; ch < 4; ++ch) after_block[ch] = state.channels[ch];
    for (int ch = 0; ch < 4; ++ch) state.channels[ch] = saved[ch];
    // One sample at a time, as the interrupts mix.
    for (int i = 0; i < n; ++i) music_mix_block_reference(state, &l2[i], &r2[i], 1, stereo);
    EXPECT_EQ(l1, l2) << (stereo ? "stereo" : "mono");
    // In mono only the left buffer is compared; nothing is expected of what the right one holds.
    if (stereo) {
      EXPECT_EQ(r1, r2);
    }
    // Equal output is not enough: the next block goes on from these fields, so a block that left a
    // channel elsewhere would only be heard later. end and sample are included because they can
    // change when a channel enters its loop.
    for (int ch = 0; ch < 4; ++ch) {
      EXPECT_EQ(after_block[ch].position, state.channels[ch].position) << ch;
      EXPECT_EQ(after_block[ch].fraction, state.channels[ch].fraction) << ch;
      EXPECT_EQ(after_block[ch].end, state.channels[ch].end) << ch;
      EXPECT_EQ(after_block[ch].sample, state.channels[ch].sample) << ch;
    }
  }
}

// step and fraction count 1/256 of a position, so 256 moves one byte per sample; in the long form
// a position is two bytes and 128 does the same. The 3000 samples are enough to reach the ends:
// with step 300 an end of 1000 comes after about 1000 * 256 / 300 = 853 samples. In
// loop_shorter_than_the_step one step covers 11.7 positions of a 5-position loop, so a single
// subtraction of the loop length does not bring the position back inside.
INSTANTIATE_TEST_SUITE_P(
    States, BlockMixer,
    ::testing::Values(MixState{"slow_step", 0, 0, 30000, 100, 63, 0, 0, false},
                      MixState{"step_one_byte", 10, 200, 30000, 256, 40, 0, 0, false},
                      MixState{"step_just_over_one", 10, 200, 30000, 257, 40, 0, 0, false},
                      MixState{"step_two_bytes", 0, 0, 30000, 512, 63, 0, 0, false},
                      MixState{"step_over_two_bytes", 0, 0, 30000, 734, 63, 0, 0, false},
                      MixState{"step_over_four_bytes", 0, 0, 30000, 1100, 63, 0, 0, false},
                      MixState{"largest_step", 0, 0, 30000, 65535, 63, 0, 0, false},
                      MixState{"zero_step", 5, 0, 30000, 0, 63, 0, 0, false},
                      MixState{"ends_and_falls_silent", 0, 0, 1000, 300, 63, 0, 0, false},
                      MixState{"short_loop", 0, 0, 1000, 200, 63, 400, 420, false},
                      MixState{"loop_shorter_than_the_step", 0, 0, 1000, 3000, 63, 400, 405, false},
                      MixState{"already_past_its_end", 2000, 0, 1000, 200, 63, 0, 0, false},
                      MixState{"wraps_at_64k", 65000, 0, 65528, 700, 63, 0, 0, false},
                      MixState{"long_form_slow", 0, 0, 30000, 90, 63, 0, 0, true},
                      MixState{"long_form_step_one_byte", 0, 0, 30000, 128, 63, 0, 0, true},
                      MixState{"long_form_fast", 0, 0, 30000, 500, 63, 0, 0, true},
                      MixState{"long_form_loop", 0, 0, 3000, 120, 63, 1000, 1500, true},
                      MixState{"long_form_wraps", 65400, 0, 65530, 300, 63, 0, 0, true},
                      MixState{"silent_volume", 0, 0, 30000, 180, 0, 0, 0, false}),
    [](const auto& info) { return info.param.name; });

TEST(BlockMixer, PicksTheBytesOfThePositionRule) {
  MusicState state{};
  // One channel at volume 63 over a ramp: each output is the ramp byte at the advanced position.
  std::vector<int8_t> ramp(4096 + kSamplePadBytes);
  // The mask keeps the ramp between 0 and 127, so the products below are never negative.
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = int8_t(i & 0x7F);
  for (bool long_form : {false, true}) {
    state.module.long_form = long_form;
    // The same state serves both forms, so the channels are reset to drop the position the first
    // pass reached.
    for (MusicChannel& c : state.channels) c = MusicChannel{};
    MusicChannel& c = state.channels[0];
    c.sample = c.loop_sample = ramp.data();
    c.end = 4000;
    c.step = 0x0180;  // 1.5 positions a sample
    c.volume = 63;
    std::vector<uint8_t> out(64);
    music_mix_block(state, out.data(), nullptr, int(out.size()), false);
    for (int i = 0; i < 64; ++i) {
      // The channel advances before it reads, hence i + 1. The first sample has pf = 0x180 = 384,
      // which picks byte 384 >> 8 = 1 in the short form and byte 384 >> 7 = 3 in the long form.
      // The last has pf = 24576 and picks byte 96 or 192, well inside the ramp.
      const uint32_t pf = uint32_t(i + 1) * 0x0180;
      const uint32_t address = long_form ? pf >> 7 : pf >> 8;
      EXPECT_EQ(out[i], uint8_t(128 + ((ramp[address] * 63) >> 8))) << i << " long " << long_form;
    }
  }
}

TEST(BlockMixer, StereoPutsChannels1And4LeftAnd2And3Right) {
  MusicState state{};
  std::vector<int8_t> full(256 + kSamplePadBytes, 127);
  for (int loud = 0; loud < 4; ++loud) {
    for (MusicChannel& c : state.channels) c = MusicChannel{};
    MusicChannel& c = state.channels[loud];
    c.sample = c.loop_sample = full.data();
    c.end = 200;
    c.step = 256;
    c.volume = 63;
    uint8_t left = 0, right = 0;
    music_mix_block(state, &left, &right, 1, true);
    // A side carries two channels, so a channel counts double compared with mono: 127 * 63 * 2 =
    // 16002, shifted down by 8 gives 62, and the output is 190. The other side must stay at the
    // midpoint 128.
    const uint8_t loud_value = uint8_t(128 + ((127 * 63 * 2) >> 8));
    const bool on_left = loud == 0 || loud == 3;
    EXPECT_EQ(left, on_left ? loud_value : 128) << loud;
    EXPECT_EQ(right, on_left ? 128 : loud_value) << loud;
  }
}

// ---- What the interrupts hand out --------------------------------------------------------------

TEST(Countdown, InterruptsToTheNextTickAgreeWithCounting) {
  MusicState state{};
  const uint16_t reloads[] = {549, 604, 659, 257};
  for (uint16_t r : reloads) {
    state.module.interrupts_per_bios_tick = r;
    // The countdown is tried at both ends of its range, 1 and r, and right beside them, where an
    // error of one in the count of BIOS interrupts would show.
    for (uint16_t b : {uint16_t(1), uint16_t(2), uint16_t(100), uint16_t(r - 1), r}) {
      for (uint16_t t :
           {uint16_t(1), uint16_t(215), uint16_t(600), uint16_t(1000), uint16_t(5461)}) {
        state.output.bios_countdown = b;
        state.output.tick_countdown = t;
        // Count as the output routine does.
        uint32_t bios = b, tick = t;
        int n = 0;
        for (;;) {
          ++n;
          // An interrupt that brings the BIOS countdown to 0 does not count the tick countdown
          // down. With b = 2 and t = 2, the first interrupt leaves 1 and 1, the second goes to the
          // BIOS, and the third ends the tick, so n is 3 and not 2.
          if (--bios == 0) {
            bios = r;
          } else if (--tick == 0) {
            break;
          }
        }
        EXPECT_EQ(music_interrupts_to_next_tick(state), n) << r << " " << b << " " << t;
      }
    }
  }
}

TestModule tune_module() {
  TestModule m;
  std::vector<int8_t> wave(2000);
  // The subtraction is unsigned and wraps for remainders below 100; the cast to int8_t brings the
  // value back to the range -100 to 99.
  for (size_t i = 0; i < wave.size(); ++i) wave[i] = int8_t((i * 37) % 200 - 100);
  m.set_sample(
      1,
      SampleDesc{.words = 1000, .volume = 64, .loop_start = 10, .loop_words = 500, .data = wave});
  m.set_sample(2, SampleDesc{.words = 700, .volume = 50, .data = wave});
  m.set_orders({0, 1});
  const int periods[] = {428, 381, 339, 320, 285, 254, 226, 214};
  for (int p = 0; p < 2; ++p) {
    // Even rows hold a note that moves through the four channels, with the period changing from
    // note to note and samples 1 and 2 alternating. Effect 4 falls on rows divisible by 8, which
    // are always channel 0. Odd rows hold effect A on the last channel.
    for (int row = 0; row < 64; row += 2) {
      m.set_note(p, row, row / 2 % 4,
                 {periods[row / 2 % 8], 1 + row / 2 % 2, row % 8 == 0 ? 0x4 : 0, 0x36});
      m.set_note(p, row + 1, 3, {0, 0, 0xA, 0x02});
    }
  }
  // These F commands go into cells the loop left empty: the note of row 10 is on channel 1 and
  // that of row 20 on channel 2, so no note is replaced.
  m.set_note(0, 10, 0, {0, 0, 0xF, 0x7D});
  m.set_note(1, 20, 1, {0, 0, 0xF, 0x03});
  return m;
}

TEST(Render, EqualsMixingAndCountingOneInterruptAtATime) {
  const TestModule m = tune_module();
  for (bool stereo : {false, true}) {
    // This is 8 seconds at the 11048 samples a second that a requested rate of 11000 gives.
    const int n = 11048 * 8;
    std::vector<uint8_t> expected_left(n), expected_right(n);
    {
      OpenModule player(m.bytes());
      ASSERT_EQ(player.status, 0);
      // The expected run keeps its own two countdowns and takes only the reload values from the
      // module, so it does not depend on the countdowns music_render uses.
      uint32_t bios = player.state().module.interrupts_per_bios_tick;
      uint32_t tick = player.state().module.samples_per_tick;
      for (int i = 0; i < n; ++i) {
        // The sample is mixed before the countdowns are looked at, so what a tick changes is first
        // heard in the sample after it.
        music_mix_block_reference(player.state(), &expected_left[i], &expected_right[i], 1, stereo);
        if (--bios == 0) {
          bios = player.state().module.interrupts_per_bios_tick;
        } else if (--tick == 0) {
          // The reload comes before the tick, so a tick that changes samples_per_tick affects the
          // length after the one now starting.
          tick = player.state().module.samples_per_tick;
          music_tick(player.state());
        }
      }
    }
    // A second player starts from the beginning of the module, since the first one has been played
    // forward.
    OpenModule player(m.bytes());
    std::vector<uint8_t> left(n), right(n);
    // In uneven pieces, as a caller may ask.
    int done = 0;
    // The pieces run 1, 4, 13, 40, 121, 364, 92 and so on, staying between 1 and 1001. Their
    // borders therefore fall at many different places within a tick, and state lost between two
    // calls would change the output.
    for (int piece = 1; done < n; piece = piece * 3 % 1001 + 1) {
      const int k = std::min(piece, n - done);
      // A null right buffer is how the caller asks for mono.
      music_render(player.state(), left.data() + done, stereo ? right.data() + done : nullptr, k);
      done += k;
    }
    EXPECT_EQ(left, expected_left) << "stereo " << stereo;
    if (stereo) {
      EXPECT_EQ(right, expected_right);
    }
  }
}

// Rows read in the first `seconds` of rendering at speed 1.
int ticks_in(const TestModule& m, int rate, int actual_rate, int seconds) {
  OpenModule player(m.bytes(), 4, rate);
  int ticks = 0;
  uint8_t sample = 0;
  for (int i = 0; i < actual_rate * seconds; ++i) {
    // Rendering one sample per call keeps two ticks from falling into the same call, where the
    // row_read flag could show only one of them.
    music_render(player.state(), &sample, nullptr, 1);
    if (player.state().song.row_read) {
      ++ticks;
      // The flag has to be cleared here, or the same row would be counted again at the next
      // sample.
      player.state().song.row_read = false;
    }
  }
  return ticks;
}

TEST(Render, FiftyOneTicksASecondWithoutTempoFiftyWithF125) {
  struct Case {
    // rate is what the module is opened with; actual_rate is what the timer can give. For 11000
    // the divisor is 108, and 1193182 / 108 is about 11048.
    int rate;
    int actual_rate;  // 1193182 / divisor
    int tempo;        // 0: no F command with a tempo
    int ticks_per_second;
  };
  const Case cases[] = {{10000, 10027, 0, 51},
                        {11000, 11048, 0, 51},
                        {12000, 12052, 0, 51},
                        {11000, 11048, 125, 50},
                        {12000, 12052, 125, 50}};
  for (const Case& c : cases) {
    TestModule m;
    // Speed 1 makes a row last one tick, so counting rows counts ticks. The tempo goes into
    // channel 1 of the same row because a cell holds a single command.
    m.set_note(0, 0, 0, {0, 0, 0xF, 1});
    if (c.tempo) m.set_note(0, 0, 1, {0, 0, 0xF, c.tempo});
    const int seconds = 20;
    const int ticks = ticks_in(m, c.rate, c.actual_rate, seconds);
    // Over 20 seconds the tolerance allows about 10 ticks, which covers the ticks before the first
    // row is read and still keeps 50 and 51 apart.
    EXPECT_NEAR(ticks / double(seconds), c.ticks_per_second, 0.5) << c.rate << " F" << c.tempo;
  }
}

// ---- Notes as heard ----------------------------------------------------------------------------

// The last `n` samples of rendering `count` samples (mono).
std::vector<uint8_t> tail(OpenModule& player, int count, int n) {
  // n must not exceed count, or the start of the returned range would lie before the buffer.
  std::vector<uint8_t> out = player.render(count);
  return std::vector<uint8_t>(out.end() - n, out.end());
}

bool silent(const std::vector<uint8_t>& v) {
  // 128 is the midpoint of the unsigned output, the value a mix of zero gives.
  return std::all_of(v.begin(), v.end(), [](uint8_t s) { return s == 128; });
}

TEST(Notes, LoopLengthBelow4WordsPlaysOnceAndFallsSilent) {
  // 3 and 4 lie on either side of the rule, and 50 is an ordinary loop.
  const int loop_words[] = {0, 1, 3, 4, 50};
  for (int words : loop_words) {
    TestModule m;
    m.set_sample(1, SampleDesc{.words = 300, .loop_start = 100, .loop_words = uint16_t(words)});
    m.set_note(0, 0, 0, {428, 1, 0, 0});
    OpenModule player(m.bytes());
    // 600 bytes at 0.76 bytes a sample are over after 800 samples; render well past that.
    const std::vector<uint8_t> end = tail(player, 6 * 215 + 3000, 500);
    EXPECT_EQ(silent(end), words < 4) << words;
  }
}

TEST(Notes, LoopPointsPastTheSampleEndAreKeptInsideIt) {
  struct Case {
    uint16_t loop_start;
    uint16_t loop_words;
    bool loops;
  };
  // The loop is cut at the sample's end and still loops if 4 words remain.
  const Case cases[] = {{100, 5000, true},
                        {296, 100, true},
                        {297, 100, false},
                        {300, 10, false},
                        {65535, 65535, false}};
  // The sample has 300 words, so a start at 296 leaves exactly 4 words and loops, while 297 leaves
  // 3 and plays once. Start and length of 65535 add up to more than 16 bits hold, so a sum cut to
  // 16 bits would give a wrong end.
  for (const Case& c : cases) {
    TestModule m;
    m.set_sample(1,
                 SampleDesc{.words = 300, .loop_start = c.loop_start, .loop_words = c.loop_words});
    m.set_note(0, 0, 0, {428, 1, 0, 0});
    OpenModule player(m.bytes());
    player.ticks(6);
    // In the short form a playable end lies 3 bytes before the sample's end, here 600 - 3 = 597,
    // and a cut loop must keep to the same limit.
    EXPECT_LE(player.state().channels[0].loop_end, 2 * 300 - 3) << c.loop_start;
    const std::vector<uint8_t> end = tail(player, 3000, 500);
    EXPECT_EQ(silent(end), !c.loops) << c.loop_start << " " << c.loop_words;
  }
}

TEST(Notes, SampleShorterThan3WordsGivesAtMostItsOwnBytes) {
  for (uint32_t words : {1u, 2u, 3u}) {
    TestModule m;
    m.set_sample(1, SampleDesc{.words = words, .loop_words = 0, .fill = 100});
    // Sample 2 consists of zeros, so bytes read from it come out as 128 and do not add to the
    // count of loud samples.
    m.set_sample(2, SampleDesc{.words = 100, .fill = 0});
    m.set_note(0, 0, 0, {428, 1, 0, 0});
    OpenModule player(m.bytes());
    player.ticks(6);
    // With an end of 0 there is no stretch to play, even for 3 words, where 6 - 3 would still
    // leave something.
    EXPECT_EQ(player.state().channels[0].end, 0) << words;
    std::vector<uint8_t> out = player.render(200);
    const long loud = std::count_if(out.begin(), out.end(), [](uint8_t s) { return s != 128; });
    // The few samples that may still sound are bounded by the sample's byte count plus 2: at most
    // 4 for one word and 8 for three.
    EXPECT_LE(loud, 2 * long(words) + 2) << words;
  }
}

TEST(Notes, SampleNumberWithoutPeriodLoopsInTheNewSampleWithoutRestart) {
  TestModule m;
  m.set_sample(1, SampleDesc{.words = 2000, .fill = 20});
  m.set_sample(
      2,
      SampleDesc{.words = 2000, .volume = 32, .loop_start = 1000, .loop_words = 500, .fill = -90});
  m.set_note(0, 0, 0, {428, 1, 0, 0});
  // A period of 0 with a sample number changes the volume and the loop to come but leaves the
  // position where it is.
  m.set_note(0, 1, 0, {0, 2, 0, 0});
  OpenModule player(m.bytes());
  // Row 1 is read at the 12th tick, about 2584 samples in: the old sample plays on at the new
  // volume; when it ends (about 5300 samples in) the new sample's loop follows.
  std::vector<uint8_t> out = player.render(2500);
  // At full volume 20 * 63 = 1260, shifted down by 8 gives 4, so the output is 132.
  EXPECT_EQ(out.back(), uint8_t(128 + ((20 * 63) >> 8)));
  out = player.render(300);
  // Volume 32 scaled by the channel volume 255 is 31, and 20 * 31 = 620 gives 2, so 130. The byte
  // is still 20, which shows that the old sample goes on.
  EXPECT_EQ(out.back(), uint8_t(128 + ((20 * ((32 * 255) >> 8)) >> 8)));
  out = player.render(4000);
  // The shift rounds down for negative values: -90 * 31 = -2790 becomes -11, so the output is 117.
  // Rounding towards zero would give 118.
  EXPECT_EQ(out.back(), uint8_t(128 + ((-90 * ((32 * 255) >> 8)) >> 8)));
}

TEST(Notes, StartBeforeAnySetVolumeIsSilentAndAfterItAt255) {
  MusicState state{};
  TestModule m;
  m.set_sample(1, SampleDesc{.words = 2000, .loop_start = 0, .loop_words = 2000});
  m.set_note(0, 0, 0, {428, 1, 0, 0});
  const std::vector<uint8_t> bytes = m.bytes();
  ASSERT_EQ(state.module.start_volume, 0);  // a new player, as at program start
  // 9 is neither of the results expected in these tests, so a call that failed to write the status
  // would be noticed.
  uint16_t status = 9;
  music_open_memory(state, bytes.data(), bytes.size(), 4, 0, 11000, &status);
  ASSERT_EQ(status, 0);
  std::vector<uint8_t> out(5000);
  music_render(state, out.data(), nullptr, int(out.size()));
  EXPECT_TRUE(silent(out));
  music_close_memory(state);
  // The volume is set while no module is open. It has to be kept in the state until the next open,
  // which starts the channels from it.
  music_set_volume(state, 255, 255, 255, 255);
  EXPECT_EQ(state.module.start_volume, 255);
  music_open_memory(state, bytes.data(), bytes.size(), 4, 0, 11000, &status);
  music_render(state, out.data(), nullptr, int(out.size()));
  // Sample volume 64 scaled by 255 is 63, and 64 * 63 = 4032 gives 15, so the output is 143.
  EXPECT_EQ(out.back(), 128 + ((64 * 63) >> 8));
  music_close_memory(state);
}

TEST(Notes, SetVolumeOrderIsChannel4First) {
  MusicState state{};
  // Four different values make a swap of any two arguments show.
  music_set_volume(state, 1, 2, 3, 4);
  EXPECT_EQ(state.channels[3].channel_volume, 1);
  EXPECT_EQ(state.channels[2].channel_volume, 2);
  EXPECT_EQ(state.channels[1].channel_volume, 3);
  EXPECT_EQ(state.channels[0].channel_volume, 4);
}

TEST(Notes, LongSampleModulePlaysInTwoByteUnits) {
  TestModule m;
  std::vector<int8_t> ramp(2 * 40000);
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = int8_t((i / 3) & 0x7F);
  // 80000 bytes are more than a 16-bit byte position can reach. This one sample puts the whole
  // module into the long form, so the short sample 2 is counted in two-byte units as well.
  m.set_sample(1, SampleDesc{.words = 40000, .data = ramp});
  m.set_sample(2, SampleDesc{.words = 100, .loop_start = 10, .loop_words = 50});
  m.set_note(0, 0, 0, {428, 1, 0x9, 0x02});
  m.set_note(0, 0, 1, {428, 2, 0, 0});
  OpenModule player(m.bytes());
  ASSERT_EQ(player.status, 0);
  EXPECT_TRUE(player.state().module.long_form);
  EXPECT_EQ(player.state().module.step_numerator, 108u * 384);
  player.ticks(6);
  const MusicChannel& c = player.state().channels[0];
  EXPECT_EQ(c.position, 256);  // an offset of 512 bytes
  EXPECT_EQ(c.end, 40000 - 3);
  // The division is in whole numbers: 41472 / 428 gives 96, which is 0.75 bytes per sample in
  // two-byte units of 256 parts.
  EXPECT_EQ(c.step, 108 * 384 / 428);
  EXPECT_EQ(player.state().channels[1].end, 100 - 3);
  EXPECT_EQ(player.state().channels[1].loop_start, 10);
  // The end is worked out in bytes and then halved: the loop starts at byte 20 and has 100 bytes,
  // less 3 is 117, and half of that rounds down to 58.
  EXPECT_EQ(player.state().channels[1].loop_end, (20 + 100 - 3) / 2);
  // The bytes heard: 2 x position plus the top bit of the fraction.
  player.state().channels[1].sample = nullptr;
  std::vector<uint8_t> out(100);
  music_mix_block(player.state(), out.data(), nullptr, 100, false);
  for (int i = 0; i < 100; ++i) {
    // Playing starts at byte 512. The first sample has pf = 65536 + 96 = 65632, and shifted down
    // by 7 that is byte 512; the next two are 513 and 514.
    const uint32_t pf = (256u << 8) + uint32_t(i + 1) * c.step;
    EXPECT_EQ(out[i], uint8_t(128 + ((ramp[pf >> 7] * 63) >> 8))) << i;
  }
}

// ---- Loading -----------------------------------------------------------------------------------

uint16_t load_status(MusicState& state, const std::vector<uint8_t>& bytes) {
  uint16_t status = 9;
  music_open_memory(state, bytes.data(), bytes.size(), 4, 0, 11000, &status);
  // The module is closed after a failed open too, so closing must cope with a load that stopped
  // halfway.
  music_close_memory(state);
  return status;
}

uint16_t load_status(const std::vector<uint8_t>& bytes) {
  MusicState state{};
  return load_status(state, bytes);
}

TEST(Loader, PatternCountFromOrderEntries0To125) {
  MusicState state{};
  TestModule m;
  m.set_orders({0, 3, 1});
  // The highest entry among 0 to 125 is 3, which makes 4 patterns. If entry 126 or 127 counted,
  // the loader would expect 10 or 13 patterns and the file would be too short.
  m.set_order_entry(126, 9);
  m.set_order_entry(127, 12);
  const std::vector<uint8_t> bytes = m.bytes();
  EXPECT_EQ(bytes.size(), size_t(kModHeaderBytes + 4 * kModPatternBytes));
  uint16_t status = 9;
  music_open_memory(state, bytes.data(), bytes.size(), 4, 0, 11000, &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(state.module.pattern_count, 4u);
  music_close_memory(state);
}

TEST(Loader, AnySignatureLoads) {
  TestModule m;
  std::vector<uint8_t> bytes = m.bytes();
  for (const char* sig : {"M.K.", "\0\0\0\0", "ABCD", "\xff\xff\xff\xff"}) {
    // The length is given as 4 because one of the signatures consists of zero bytes and would be
    // empty as a C string.
    std::memcpy(bytes.data() + 1080, sig, 4);
    EXPECT_EQ(load_status(bytes), 0) << sig;
  }
}

TEST(Loader, ShortFiles) {
  // Header, one pattern, sample 1 (200 bytes), sample 3 (100 bytes).
  TestModule m;
  m.set_sample(1, SampleDesc{.words = 100});
  m.set_sample(3, SampleDesc{.words = 50, .fill = 70});
  const std::vector<uint8_t> full = m.bytes();
  ASSERT_EQ(full.size(), size_t(kModHeaderBytes + kModPatternBytes + 300));
  struct Case {
    size_t cut;  // bytes missing at the end
    uint16_t status;
  };
  // A shortfall is accepted only if it is exactly 4 bytes and in the last read. Cutting 4 passes,
  // while 3 and 5 fail. Cutting 104 also leaves sample 1 4 bytes short, but sample 3 should still
  // follow, so it fails.
  const Case cases[] = {
      {0, 0},
      {4, 0},  // the last sample 4 bytes short
      {3, 1},
      {5, 1},
      {100, 1},                 // the last sample missing
      {104, 1},                 // sample 1 4 bytes short, sample 3 missing
      {300, 1},                 // no sample data
      {304, 1},                 // the pattern 4 bytes short, no sample data
      {full.size() - 1080, 1},  // the header 4 bytes short, no pattern
      {full.size() - 500, 1},
      {full.size(), 1},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> bytes(full.begin(), full.end() - long(c.cut));
    EXPECT_EQ(load_status(bytes), c.status) << "cut " << c.cut;
  }
  // Without samples, a pattern 4 bytes short is the last read.
  TestModule no_samples;
  std::vector<uint8_t> bytes = no_samples.bytes();
  bytes.resize(bytes.size() - 4);
  EXPECT_EQ(load_status(bytes), 0);
}

TEST(Loader, MissingFileAndMemoryFailuresReleaseEverything) {
  MusicState state{};
  // The in-memory loader takes the C heap; the DOS cases are tested on the virtual PC.
  TestModule m;
  m.set_sample(1, SampleDesc{.words = 100});
  std::vector<uint8_t> bytes = m.bytes();
  bytes.resize(bytes.size() - 10);
  EXPECT_EQ(load_status(state, bytes), 1);
  // load_status has already closed the module, so these pointers show the state after a failed
  // open followed by a close.
  EXPECT_EQ(state.module.block, nullptr);
  for (int n = 1; n <= kModSampleCount; ++n) EXPECT_EQ(state.module.samples[n], nullptr);
}

TEST(Loader, MissingBytesOfALastSample4BytesShortPlayAsSilence) {
  TestModule m;
  m.set_sample(1, SampleDesc{.words = 4, .loop_start = 0, .loop_words = 4, .fill = 100});
  m.set_note(0, 0, 0, {214, 1, 0, 0});
  std::vector<uint8_t> bytes = m.bytes();
  bytes.resize(bytes.size() - 4);
  OpenModule player(bytes);
  ASSERT_EQ(player.status, 0);
  const int8_t* data = player.state().module.samples[1];
  // The sample is 8 bytes long and the file holds the first 4. Byte 3 is the last one read, and
  // bytes 4 to 7 must be set to zero, because the loop plays them again and again.
  EXPECT_EQ(data[3], 100);
  for (int i = 4; i < 8; ++i) EXPECT_EQ(data[i], 0) << i;
}

TEST(Loader, LongSampleReadsAcross64KAndAnOddRemainder) {
  TestModule m;
  std::vector<int8_t> data(2 * 33000);
  // The second term moves the pattern on by one in each block of 256 bytes; with i * 7 alone all
  // blocks would be equal and a copy one block off would pass.
  for (size_t i = 0; i < data.size(); ++i) data[i] = int8_t(i * 7 + i / 256);
  m.set_sample(2, SampleDesc{.words = 33000, .data = data});
  m.set_sample(5, SampleDesc{.words = 10, .fill = 9});
  OpenModule player(m.bytes());
  ASSERT_EQ(player.status, 0);
  EXPECT_TRUE(player.state().module.long_form);
  EXPECT_EQ(std::memcmp(player.state().module.samples[2], data.data(), data.size()), 0);
  // Byte 19 is the last of this 20-byte sample. It is right only if the 66000 bytes before it were
  // consumed exactly, 464 of them beyond the 64K border.
  EXPECT_EQ(player.state().module.samples[5][19], 9);
  // A sample without data keeps a null pointer.
  EXPECT_EQ(player.state().module.samples[1], nullptr);
}

}  // namespace
