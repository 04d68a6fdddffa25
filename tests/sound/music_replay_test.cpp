// The replay: the effects table, the note rules and the song sequencing, on tiny modules driven
// one music_tick at a time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "music_test_module.h"

namespace {

using musictest::Note;
using musictest::OpenModule;
using musictest::SampleDesc;
using musictest::TestModule;

// At 11000 samples a second the timer divisor is 108 and the step numerator 108 * 768.
constexpr uint32_t kNumerator = 108 * 768;
// The division drops the remainder, as in 82944 / 428 = 193. A step counts 1/256 of a byte per
// output sample, so 193 moves about three quarters of a byte. The period must not be 0, and
// periods from 2 up give a quotient that fits in 16 bits.
uint16_t step_of(int period) { return uint16_t(kNumerator / period); }

// The call of music_tick that runs tick `tick` of row `row` at speed 6 from the start.
int call_of(int row, int tick) { return 6 + 6 * row + tick; }

// Lengths here are in words, while channel positions are in bytes. The checks below expect a note
// to end three words early, at 2 * (1000 - 3) = 1994 bytes.
const SampleDesc kPlain{.words = 1000, .volume = 48};
// In bytes this loop starts at 2 * 100 = 200 and is 2 * 400 = 800 long; the checks expect loop_end
// three bytes short of that, at 200 + 800 - 3 = 997. The volume differs from the 48 of kPlain, so
// a check can tell which sample set it.
const SampleDesc kLooped{.words = 1000, .volume = 32, .loop_start = 100, .loop_words = 400};

// The samples differ in what they do to a note of period 428: 1 and 2 leave it alone, 3 (finetune
// 1) makes it 425, and 4 (finetune 15, which stands for -1) makes it 431. Sample 5 has bytes out
// of range: 0x31 counts as 1 by its low nibble, and volume 200 is cut to 64. Changing a value here
// shifts the expected numbers in many cases.
TestModule base_module() {
  TestModule m;
  m.set_sample(1, kPlain);
  m.set_sample(2, kLooped);
  m.set_sample(3, SampleDesc{.words = 1000, .finetune = 1, .volume = 40});
  m.set_sample(4, SampleDesc{.words = 1000, .finetune = 15, .volume = 40});
  m.set_sample(5, SampleDesc{.words = 1000, .finetune = 0x31, .volume = 200});
  return m;
}

// One cell of the first channel in pattern 0. The note lists period, sample number, effect and
// parameter, so {428, 1, 0xA, 0x05} is period 428 on sample 1 with effect A05. A period or sample
// number of 0 means the cell has none.
struct NoteAt {
  int row;
  Note note;
};

// A case is a few notes, a number of calls and a check of the channel as it stands after the last
// call. No audio is mixed in between, so the position changes only through note handling or
// through the poke.
struct EffectCase {
  std::string name;
  std::vector<NoteAt> notes;  // channel 1
  int calls;                  // music_tick calls from the start
  // These functions run long after effect_cases() has returned, so a lambda that uses a loop
  // variable must capture it by value.
  std::function<void(const MusicChannel&)> check;
  // Passed on to the player; 1 turns off effect A but not the slides inside effects 5 and 6. The
  // fields are filled in order, so a case with a poke has to write out the 0 here first.
  int no_volume_slide = 0;
  // Runs between the calls (after call `at`): e.g. move the mixer position.
  int poke_after = -1;
  // May stay empty while poke_after is -1: calls are counted from 1, so the comparison never
  // matches and the empty function, which would throw, is not called.
  std::function<void(MusicChannel&)> poke;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// EffectCase. A failure then shows the case name rather than the bytes of the struct.
void PrintTo(const EffectCase& c, std::ostream* os) { *os << c.name; }

class Effects : public ::testing::TestWithParam<EffectCase> {};

// Builds a fresh module and player for the case, so no channel state carries over from one case to
// the next, then steps the replay and hands channel 0 to the check.
TEST_P(Effects, ChannelStateAfterTheTicks) {
  const EffectCase& tc = GetParam();
  TestModule m = base_module();
  // The arguments are pattern, row, channel and note; both the pattern and the channel are 0.
  for (const NoteAt& n : tc.notes) m.set_note(0, n.row, 0, n.note);
  OpenModule player(m.bytes(), 4, 11000, tc.no_volume_slide);
  // A fatal check, so that a module that failed to open is not ticked.
  ASSERT_EQ(player.status, 0);
  for (int i = 1; i <= tc.calls; ++i) {
    music_tick(player.state());
    // The poke comes after call i has finished, so the next call is the first to see the changed
    // value. With poke_after at 11, that is call 12, where row 1 is read.
    if (i == tc.poke_after) tc.poke(player.channel(0));
  }
  tc.check(player.channel(0));
}

// The names become test names, so they may hold only letters, digits and underscores and must
// differ from each other. The loops add a tick or a period to the name for that reason.
std::vector<EffectCase> effect_cases() {
  std::vector<EffectCase> cases;
  // Arpeggio: the stored period stays, the step walks the finetune row.
  for (int tick : {1, 2, 3}) {
    // Parameter 0x37 raises the note by 3 semitones on tick 1 (428 to 360) and by 7 on tick 2 (428
    // to 285); tick 3 is back at the note itself. Entry 0 is filler, so that the tick can serve as
    // the index.
    const int expected[] = {0, 360, 285, 428};
    cases.push_back({"arpeggio_037_tick" + std::to_string(tick),
                     {{0, {428, 1, 0x0, 0x37}}},
                     call_of(0, tick),
                     [=](const MusicChannel& c) {
                       EXPECT_EQ(c.period, 428);
                       EXPECT_EQ(c.step, step_of(expected[tick]));
                     }});
  }
  // Seven semitones above 120 would lie beyond 113, the last period of its row, so the step comes
  // from 113 and not from whatever follows in the table.
  cases.push_back({"arpeggio_past_the_row_end_stays_on_its_last_note",
                   {{0, {120, 1, 0x0, 0x37}}},
                   call_of(0, 2),
                   [](const MusicChannel& c) { EXPECT_EQ(c.step, step_of(113)); }});
  // 100 is shorter than 113, the shortest period in the row, so there is no entry to count
  // semitones from and the step stays that of the plain note.
  cases.push_back({"arpeggio_of_a_period_below_the_row_leaves_the_step",
                   {{0, {100, 1, 0x0, 0x37}}},
                   call_of(0, 1),
                   [](const MusicChannel& c) { EXPECT_EQ(c.step, step_of(100)); }});
  // Slides.
  cases.push_back(
      {"slide_up_5_ticks", {{0, {428, 1, 0x1, 0x10}}}, call_of(0, 5), [](const MusicChannel& c) {
         // The slide acts on ticks 1 to 5 and not on tick 0, where the row is read: 5 * 16 = 80,
         // which leaves 348. Unlike an arpeggio, it changes the stored period as well as the step.
         EXPECT_EQ(c.period, 428 - 80);
         EXPECT_EQ(c.step, step_of(348));
       }});
  // 120 - 32 would be 88, so a single tick already meets the limit.
  cases.push_back({"slide_up_stops_at_113",
                   {{0, {120, 1, 0x1, 0x20}}},
                   call_of(0, 1),
                   [](const MusicChannel& c) { EXPECT_EQ(c.period, 113); }});
  cases.push_back(
      {"slide_down_5_ticks", {{0, {428, 1, 0x2, 0x10}}}, call_of(0, 5), [](const MusicChannel& c) {
         // The same five ticks of 16 as in the upward slide, added this time: 428 + 80.
         EXPECT_EQ(c.period, 508);
       }});
  // 850 + 16 would be 866, which is cut to the longest period allowed.
  cases.push_back({"slide_down_stops_at_856",
                   {{0, {850, 1, 0x2, 0x10}}},
                   call_of(0, 1),
                   [](const MusicChannel& c) { EXPECT_EQ(c.period, 856); }});
  // Tone portamento: the target is set, the note is not restarted, the period moves and stops
  // on the target.
  cases.push_back({"tone_portamento_sets_the_target_without_restarting",
                   {{0, {428, 1, 0, 0}}, {1, {360, 0, 0x3, 0x10}}},
                   call_of(1, 0),
                   [](const MusicChannel& c) {
                     EXPECT_EQ(c.period, 428);
                     // The period of the row goes to the target and leaves the sounding period at
                     // 428 for now. The poked position of 500 is the sign of a restart: a started
                     // note would have set it back to 0.
                     EXPECT_EQ(c.porta_target, 360);
                     EXPECT_EQ(c.position, 500) << "the note restarted";
                   },
                   0,
                   call_of(1, 0) - 1,
                   [](MusicChannel& c) { c.position = 500; }});
  // Four ticks of 16 make 64, so the period is 364, still 4 above the target. The move starts on
  // tick 1, since tick 0 only sets the target.
  cases.push_back({"tone_portamento_moves_by_its_speed",
                   {{0, {428, 1, 0, 0}}, {1, {360, 0, 0x3, 0x10}}},
                   call_of(1, 4),
                   [](const MusicChannel& c) {
                     EXPECT_EQ(c.period, 428 - 64);
                     EXPECT_EQ(c.step, step_of(364));
                   }});
  // One tick after the case above, 364 - 16 = 348 would overshoot 360, so the period lands on the
  // target. The target then goes to 0, which means that nothing is left to slide to.
  cases.push_back({"tone_portamento_stops_on_the_target",
                   {{0, {428, 1, 0, 0}}, {1, {360, 0, 0x3, 0x10}}},
                   call_of(1, 5),
                   [](const MusicChannel& c) {
                     EXPECT_EQ(c.period, 360);
                     EXPECT_EQ(c.porta_target, 0);
                   }});
  // Sample 2 replaces the volume (48 becomes 32) and the loop, while the position and the end
  // still belong to the note of sample 1 that goes on sounding.
  cases.push_back({"tone_portamento_with_a_sample_number_changes_only_the_volume",
                   {{0, {428, 1, 0, 0}}, {1, {360, 2, 0x3, 0x10}}},
                   call_of(1, 0),
                   [](const MusicChannel& c) {
                     EXPECT_EQ(c.note_volume, 32);
                     EXPECT_EQ(c.loop_end, 200 + 800 - 3);
                     EXPECT_EQ(c.position, 500);
                     EXPECT_EQ(c.end, 2 * 997) << "the old note's end stays";
                   },
                   0,
                   call_of(1, 0) - 1,
                   [](MusicChannel& c) { c.position = 500; }});
  // With E31 the stored period still moves evenly, 428 - 5 = 423, but the step is taken from the
  // table: 404 is the next entry below 428, and so the first one not above 423.
  cases.push_back({"glissando_steps_by_table_entries",
                   {{0, {428, 1, 0, 0}}, {1, {0, 0, 0xE, 0x31}}, {2, {360, 0, 0x3, 0x05}}},
                   call_of(2, 1),
                   [](const MusicChannel& c) {
                     EXPECT_EQ(c.period, 423);
                     EXPECT_EQ(c.step, step_of(404));
                   }});
  // Vibrato: sine, negative half, ramp, square; the stored period never moves.
  const int vib_cases[][3] = {{1, 428}, {2, 422}, {3, 417}};
  // Parameter 0x48 is speed 4 and depth 8. The position starts at 0 and moves by 4 * 4 = 16 a tick
  // after its use, so tick 1 has no swing. Tick 2 reads the sine value 97, and 97 * 8 / 128 = 6
  // gives 422; tick 3 reads 180, and 180 * 8 / 128 = 11 gives 417.
  for (const auto& v : vib_cases) {
    const int tick = v[0];
    const int period = v[1];
    cases.push_back({"vibrato_sine_tick" + std::to_string(tick),
                     {{0, {428, 1, 0x4, 0x48}}},
                     call_of(0, tick),
                     [=](const MusicChannel& c) {
                       EXPECT_EQ(c.period, 428);
                       EXPECT_EQ(c.step, step_of(period));
                     }});
  }
  // At speed 15 the position moves by 60 a tick and stands at 180 on tick 4. From 128 on the swing
  // is added instead of subtracted. The sine value there is 244, and 244 * 8 / 128 = 15.
  cases.push_back({"vibrato_negative_half_raises_the_period",
                   {{0, {428, 1, 0x4, 0xF8}}},
                   call_of(0, 4),
                   [](const MusicChannel& c) { EXPECT_EQ(c.step, step_of(428 + 15)); }});
  // E41 picks the waveform on row 0 and the vibrato runs on row 1. At this same position the sine
  // gave a swing of 6, so 13 shows that another waveform is in use.
  cases.push_back({"vibrato_ramp",
                   {{0, {428, 1, 0xE, 0x41}}, {1, {0, 0, 0x4, 0x48}}},
                   call_of(1, 2),
                   [](const MusicChannel& c) { EXPECT_EQ(c.step, step_of(428 - 13)); }});
  // The square wave holds the full value of 255, so the swing is 255 * 8 / 128 = 15 although the
  // position has moved just once.
  cases.push_back({"vibrato_square",
                   {{0, {428, 1, 0xE, 0x42}}, {1, {0, 0, 0x4, 0x48}}},
                   call_of(1, 2),
                   [](const MusicChannel& c) { EXPECT_EQ(c.step, step_of(428 - 15)); }});
  // A deep vibrato on a tiny period: at tick 2 the swing is 15 * 97 / 128 = 11 below it. The
  // 16-bit period wraps (a very long period, a near-zero step); exactly 0 gives step 0.
  for (const auto& v : {std::pair{10, kNumerator / 65535}, std::pair{11, 0u}}) {
    cases.push_back({"vibrato_swing_below_period_0_wraps_" + std::to_string(v.first),
                     {{0, {v.first, 1, 0x4, 0x4F}}},
                     call_of(0, 2),
                     [=](const MusicChannel& c) {
                       EXPECT_EQ(c.period, v.first);
                       EXPECT_EQ(c.step, v.second);
                     }});
  }
  // The step still holds the last swing when row 0 ends. The empty cell on row 1 brings it back to
  // that of the stored period, by tick 1 at the latest; otherwise the note would stay out of tune.
  cases.push_back({"vibrato_step_restored_by_a_later_note_without_effect",
                   {{0, {428, 1, 0x4, 0x48}}, {1, {0, 0, 0, 0}}},
                   call_of(1, 1),
                   [](const MusicChannel& c) { EXPECT_EQ(c.step, step_of(428)); }});
  // 5 and 6: the kept portamento or vibrato, then a volume slide.
  cases.push_back({"portamento_and_volume_slide",
                   {{0, {428, 1, 0, 0}}, {1, {360, 0, 0x3, 0x08}}, {2, {0, 0, 0x5, 0x02}}},
                   call_of(2, 5),
                   [](const MusicChannel& c) {
                     // Row 1 moves the period by 5 * 8 = 40 to 388, and row 2 would take it to 348
                     // but stops at 360. The parameter 0x02 of effect 5 belongs to the volume
                     // alone: five ticks of 2 take off 10.
                     EXPECT_EQ(c.period, 360);
                     EXPECT_EQ(c.note_volume, 48 - 10);
                   }});
  cases.push_back({"vibrato_and_volume_slide",
                   {{0, {428, 1, 0x4, 0x48}}, {1, {0, 0, 0x6, 0x20}}},
                   call_of(1, 1),
                   [](const MusicChannel& c) {
                     // Row 0 left the vibrato position at 5 * 16 = 80, where the sine value is
                     // 235, and 235 * 8 / 128 = 14. So the swing goes on from there with speed 4
                     // and depth 8, while the high nibble of 0x20 raises the volume by 2 a tick.
                     EXPECT_EQ(c.step, step_of(428 - 14));
                     EXPECT_EQ(c.note_volume, 50);
                   }});
  // The trailing 1 sets no_volume_slide, yet five ticks of 2 still raise 48 to 58.
  cases.push_back({"slides_of_5_and_6_ignore_no_volume_slide",
                   {{0, {428, 1, 0x4, 0x48}}, {1, {0, 0, 0x6, 0x20}}},
                   call_of(1, 5),
                   [](const MusicChannel& c) { EXPECT_EQ(c.note_volume, 58); },
                   1});
  // Tremolo: the effective volume only.
  cases.push_back({"tremolo", {{0, {428, 1, 0x7, 0x48}}}, call_of(0, 2), [](const MusicChannel& c) {
                     EXPECT_EQ(c.note_volume, 48);
                     EXPECT_EQ(c.volume, (36 * 255) >> 8);
                   }});
  // 4 - 12 would be -8. Without the limit the negative volume could turn into a large one.
  cases.push_back({"tremolo_kept_at_or_above_0",
                   {{0, {428, 1, 0xC, 0x04}}, {1, {0, 0, 0x7, 0x48}}},
                   call_of(1, 2),
                   [](const MusicChannel& c) {
                     EXPECT_EQ(c.note_volume, 4);
                     EXPECT_EQ(c.volume, 0);
                   }});
  // Sample offset.
  cases.push_back(
      {"sample_offset", {{0, {428, 1, 0x9, 0x03}}}, call_of(0, 0), [](const MusicChannel& c) {
         // The parameter counts blocks of 256 bytes: 3 * 256 = 768. The end stays where it was, so
         // the note simply has less left to play.
         EXPECT_EQ(c.position, 768);
         EXPECT_EQ(c.end, 2 * 997);
       }});
  // 8 * 256 = 2048 lies beyond the end at 1994. Position and end are then both 0, which leaves
  // nothing to play.
  cases.push_back({"sample_offset_past_the_end_silences",
                   {{0, {428, 1, 0x9, 0x08}}},
                   call_of(0, 0),
                   [](const MusicChannel& c) {
                     EXPECT_EQ(c.position, 0);
                     EXPECT_EQ(c.end, 0);
                   }});
  // Parameter 0 means the last offset given, the 3 of row 0. The period on row 1 restarts the
  // note, so 768 comes from the remembered offset and not from the old position.
  cases.push_back({"sample_offset_remembered",
                   {{0, {428, 1, 0x9, 0x03}}, {1, {428, 0, 0x9, 0x00}}},
                   call_of(1, 0),
                   [](const MusicChannel& c) { EXPECT_EQ(c.position, 768); }});
  // Volume slide, set volume.
  cases.push_back({"volume_slide_up_stops_at_64",
                   {{0, {428, 1, 0xA, 0x50}}},
                   call_of(0, 5),
                   [](const MusicChannel& c) { EXPECT_EQ(c.note_volume, 64); }});
  cases.push_back(
      {"volume_slide_down", {{0, {428, 1, 0xA, 0x05}}}, call_of(0, 5), [](const MusicChannel& c) {
         // Five ticks of 5 take off 25. The mixing volume follows the slide: (23 * 255) >> 8 = 22.
         EXPECT_EQ(c.note_volume, 48 - 25);
         EXPECT_EQ(c.volume, (23 * 255) >> 8);
       }});
  // Five ticks of 15 would take off 75, more than the 48 there is.
  cases.push_back({"volume_slide_down_stops_at_0",
                   {{0, {428, 1, 0xA, 0x0F}}},
                   call_of(0, 5),
                   [](const MusicChannel& c) { EXPECT_EQ(c.note_volume, 0); }});
  // The same note as volume_slide_down, but with no_volume_slide set to 1, so the 48 of the sample
  // remains.
  cases.push_back({"volume_slide_off",
                   {{0, {428, 1, 0xA, 0x05}}},
                   call_of(0, 5),
                   [](const MusicChannel& c) { EXPECT_EQ(c.note_volume, 48); },
                   1});
  // The effect replaces the 48 that the sample number on the same row has just set, so it has to
  // be applied after the sample. The scaled volume is (32 * 255) >> 8 = 31.
  cases.push_back(
      {"set_volume", {{0, {428, 1, 0xC, 0x20}}}, call_of(0, 0), [](const MusicChannel& c) {
         EXPECT_EQ(c.note_volume, 32);
         EXPECT_EQ(c.volume, (32 * 255) >> 8);
       }});
  // 0x50 is 80, above the range of a volume.
  cases.push_back({"set_volume_at_most_64",
                   {{0, {428, 1, 0xC, 0x50}}},
                   call_of(0, 0),
                   [](const MusicChannel& c) { EXPECT_EQ(c.note_volume, 64); }});
  // Extended effects.
  cases.push_back({"fine_slide_up_on_the_row_only",
                   {{0, {428, 1, 0xE, 0x13}}},
                   call_of(0, 5),
                   [](const MusicChannel& c) {
                     // The 3 is taken off once, on tick 0. If it acted on later ticks as effect 1
                     // does, the period would be down to 413 or lower by tick 5.
                     EXPECT_EQ(c.period, 425);
                     EXPECT_EQ(c.step, step_of(425));
                   }});
  // 115 - 5 would be 110; the fine slide keeps the same limit as the plain one.
  cases.push_back({"fine_slide_up_stops_at_113",
                   {{0, {115, 1, 0xE, 0x15}}},
                   call_of(0, 0),
                   [](const MusicChannel& c) { EXPECT_EQ(c.period, 113); }});
  cases.push_back(
      {"fine_slide_down", {{0, {428, 1, 0xE, 0x23}}}, call_of(0, 3), [](const MusicChannel& c) {
         EXPECT_EQ(c.period, 431);
       }});
  // 855 + 5 would be 860, cut to 856.
  cases.push_back({"fine_slide_down_stops_at_856",
                   {{0, {855, 1, 0xE, 0x25}}},
                   call_of(0, 0),
                   [](const MusicChannel& c) { EXPECT_EQ(c.period, 856); }});
  // The finetune must be set before the period is looked up on the same row. In the other order
  // the note would start at 428, with the finetune of sample 1.
  cases.push_back({"finetune_effect_before_the_note",
                   {{0, {428, 1, 0xE, 0x51}}},
                   call_of(0, 0),
                   [](const MusicChannel& c) {
                     EXPECT_EQ(c.finetune, 1);
                     EXPECT_EQ(c.period, 425);
                   }});
  cases.push_back(
      {"finetune_of_the_sample", {{0, {428, 3, 0, 0}}}, call_of(0, 0), [](const MusicChannel& c) {
         EXPECT_EQ(c.period, 425);
       }});
  // A finetune of 8 to 15 stands for -8 to -1, so 15 lowers the pitch slightly, and a lower pitch
  // is a longer period: 431.
  cases.push_back({"negative_finetune_of_the_sample",
                   {{0, {428, 4, 0, 0}}},
                   call_of(0, 0),
                   [](const MusicChannel& c) { EXPECT_EQ(c.period, 431); }});
  cases.push_back({"finetune_byte_above_15_uses_its_low_nibble_and_volume_above_64_is_64",
                   {{0, {428, 5, 0, 0}}},
                   call_of(0, 0),
                   [](const MusicChannel& c) {
                     EXPECT_EQ(c.period, 425);
                     EXPECT_EQ(c.note_volume, 64);
                     // (64 * 255) >> 8 = 63, so even the loudest note does not reach 64 here.
                     EXPECT_EQ(c.volume, 63);
                   }});
  // 100 is shorter than the shortest period of the table, so there is no note to move to the row
  // of finetune 1, and the period is used as written.
  cases.push_back({"period_below_the_table_keeps_its_pitch_with_a_finetune",
                   {{0, {100, 3, 0, 0}}},
                   call_of(0, 0),
                   [](const MusicChannel& c) { EXPECT_EQ(c.period, 100); }});
  // 428 is not an entry in the row of finetune 15. The target becomes the entry just above it,
  // 431, which is what a note of 428 started with this sample would get.
  cases.push_back({"tone_portamento_target_with_negative_finetune_is_one_entry_lower",
                   {{0, {500, 4, 0, 0}}, {1, {428, 0, 0x3, 0x01}}},
                   call_of(1, 0),
                   [](const MusicChannel& c) { EXPECT_EQ(c.porta_target, 431); }});
  // E4 sets the low nibble and E7 the high one. The 7 of row 0 has to survive the 2 of row 1, so
  // each command may replace just its own four bits.
  cases.push_back({"waveform_bits_kept_apart",
                   {{0, {428, 1, 0xE, 0x47}}, {1, {0, 0, 0xE, 0x72}}},
                   call_of(1, 0),
                   [](const MusicChannel& c) { EXPECT_EQ(c.wave_control, 0x27); }});
  // Five ticks of 4 * 4 leave the position at 80, and the new note on row 1 goes on from there.
  cases.push_back({"vibrato_position_kept_without_bit_2",
                   {{0, {428, 1, 0x4, 0x48}}, {1, {428, 0, 0, 0}}},
                   call_of(1, 0),
                   [](const MusicChannel& c) { EXPECT_EQ(c.vibrato_position, 80); }});
  // E44 sets bit 2 before the vibrato of row 1 runs. That row moves the position to 80 again, and
  // the note on row 2 puts it back to 0.
  cases.push_back({"vibrato_position_reset_with_bit_2",
                   {{0, {428, 1, 0xE, 0x44}}, {1, {428, 0, 0x4, 0x48}}, {2, {428, 0, 0, 0}}},
                   call_of(2, 0),
                   [](const MusicChannel& c) { EXPECT_EQ(c.vibrato_position, 0); }});
  // A retrigger and a delayed note's start set the position to 0 and keep its fraction.
  cases.push_back({"retrigger_on_its_ticks",
                   {{0, {428, 1, 0xE, 0x92}}},
                   call_of(0, 2),
                   [](const MusicChannel& c) {
                     EXPECT_EQ(c.position, 0);
                     EXPECT_EQ(c.fraction, 0x5A);
                   },
                   0,
                   call_of(0, 1),
                   [](MusicChannel& c) {
                     c.position = 500;
                     c.fraction = 0x5A;
                   }});
  // With parameter 3 the note restarts on ticks that are multiples of 3. Tick 2 is not one, so the
  // poked position stays.
  cases.push_back({"retrigger_not_between_its_ticks",
                   {{0, {428, 1, 0xE, 0x93}}},
                   call_of(0, 2),
                   [](const MusicChannel& c) { EXPECT_EQ(c.position, 500); },
                   0,
                   call_of(0, 1),
                   [](MusicChannel& c) { c.position = 500; }});
  // On tick 0 a row without a period has not started a note, so the retrigger does it there. The
  // poke is at the last call before the row, while the note of row 0 still sounds.
  cases.push_back({"retrigger_without_a_period_on_the_row",
                   {{0, {428, 1, 0, 0}}, {1, {0, 0, 0xE, 0x93}}},
                   call_of(1, 0),
                   [](const MusicChannel& c) {
                     EXPECT_EQ(c.position, 0);
                     EXPECT_EQ(c.fraction, 0x5A);
                   },
                   0,
                   call_of(1, 0) - 1,
                   [](MusicChannel& c) {
                     c.position = 500;
                     c.fraction = 0x5A;
                   }});
  // 48 + 5, once. A slide on later ticks too would have gone on to the limit of 64 by tick 5.
  cases.push_back({"fine_volume_up_on_the_row_only",
                   {{0, {428, 1, 0xE, 0xA5}}},
                   call_of(0, 5),
                   [](const MusicChannel& c) { EXPECT_EQ(c.note_volume, 53); }});
  cases.push_back(
      {"fine_volume_down", {{0, {428, 1, 0xE, 0xB5}}}, call_of(0, 1), [](const MusicChannel& c) {
         EXPECT_EQ(c.note_volume, 43);
       }});
  // C3E sets 62 first, and 62 + 5 would be 67.
  cases.push_back({"fine_volume_up_at_most_64",
                   {{0, {428, 1, 0xC, 0x3E}}, {1, {0, 0, 0xE, 0xA5}}},
                   call_of(1, 0),
                   [](const MusicChannel& c) { EXPECT_EQ(c.note_volume, 64); }});
  // The cut waits for tick 2, so on tick 1 the volume is still that of the sample.
  cases.push_back({"note_cut_not_before_its_tick",
                   {{0, {428, 1, 0xE, 0xC2}}},
                   call_of(0, 1),
                   [](const MusicChannel& c) { EXPECT_EQ(c.note_volume, 48); }});
  cases.push_back(
      {"note_cut_at_its_tick", {{0, {428, 1, 0xE, 0xC2}}}, call_of(0, 2), [](const MusicChannel& c) {
         // The cut clears the kept note volume as well as the mixing volume, so the note does not
         // come back on the next tick.
         EXPECT_EQ(c.note_volume, 0);
         EXPECT_EQ(c.volume, 0);
       }});
  // With parameter 0 the cut falls on the tick that starts the note, and it wins over the volume
  // of the sample.
  cases.push_back(
      {"note_cut_at_tick_0", {{0, {428, 1, 0xE, 0xC0}}}, call_of(0, 0), [](const MusicChannel& c) {
         EXPECT_EQ(c.note_volume, 0);
       }});
  cases.push_back({"note_delay_keeps_the_note_silent_until_its_tick",
                   {{0, {428, 2, 0xE, 0xD2}}},
                   call_of(0, 1),
                   [](const MusicChannel& c) {
                     // The period is stored when the row is read, but the channel gets no sample
                     // until tick 2. On a fresh player that leaves it silent.
                     EXPECT_EQ(c.sample, nullptr);
                     EXPECT_EQ(c.period, 428);
                   }});
  // The poke on tick 1 makes both fields differ from 0. On tick 2 the delayed start resets the
  // position and leaves the fraction, unlike the plain start tested in
  // note_start_clears_the_fraction.
  cases.push_back({"note_delay_keeps_the_fraction_at_its_tick",
                   {{0, {428, 2, 0xE, 0xD2}}},
                   call_of(0, 2),
                   [](const MusicChannel& c) {
                     EXPECT_EQ(c.position, 0);
                     EXPECT_EQ(c.fraction, 0x5A);
                   },
                   0,
                   call_of(0, 1),
                   [](MusicChannel& c) {
                     c.position = 7;
                     c.fraction = 0x5A;
                   }});
  // A note started straight from its row clears both fields. Leaving the fraction would make the
  // start depend on where the previous note had stopped.
  cases.push_back({"note_start_clears_the_fraction",
                   {{0, {428, 1, 0, 0}}, {1, {428, 1, 0, 0}}},
                   call_of(1, 0),
                   [](const MusicChannel& c) {
                     EXPECT_EQ(c.position, 0);
                     EXPECT_EQ(c.fraction, 0);
                   },
                   0,
                   call_of(1, 0) - 1,
                   [](MusicChannel& c) {
                     c.position = 500;
                     c.fraction = 0x5A;
                   }});
  cases.push_back({"note_delay_sounds_at_its_tick",
                   {{0, {428, 2, 0xE, 0xD2}}},
                   call_of(0, 2),
                   [](const MusicChannel& c) {
                     EXPECT_NE(c.sample, nullptr);
                     EXPECT_EQ(c.position, 0);
                     EXPECT_EQ(c.end, 2 * 997);
                   }});
  // A delay of 0 must start the note while the row is read, since no later tick has the number 0.
  cases.push_back({"note_delay_0_starts_at_once",
                   {{0, {428, 1, 0xE, 0xD0}}},
                   call_of(0, 0),
                   [](const MusicChannel& c) {
                     EXPECT_NE(c.sample, nullptr);
                     EXPECT_EQ(c.end, 2 * 997);
                   }});
  // Notes and samples.
  cases.push_back({"sample_number_without_period_sets_volume_and_loop_at_once",
                   {{0, {428, 1, 0, 0}}, {1, {0, 2, 0, 0}}},
                   call_of(1, 0),
                   [](const MusicChannel& c) {
                     EXPECT_EQ(c.position, 500) << "restarted";
                     EXPECT_EQ(c.end, 2 * 997);
                     EXPECT_EQ(c.note_volume, 32);
                     EXPECT_EQ(c.loop_start, 200);
                     EXPECT_EQ(c.loop_end, 200 + 800 - 3);
                     EXPECT_EQ(c.sample_number, 2);
                   },
                   0,
                   call_of(1, 0) - 1,
                   [](MusicChannel& c) { c.position = 500; }});
  cases.push_back({"note_start", {{0, {428, 2, 0, 0}}}, call_of(0, 0), [](const MusicChannel& c) {
                     EXPECT_NE(c.sample, nullptr);
                     EXPECT_EQ(c.position, 0);
                     EXPECT_EQ(c.end, 2 * 997);
                     EXPECT_EQ(c.step, step_of(428));
                     EXPECT_EQ(c.loop_start, 200);
                     EXPECT_EQ(c.loop_end, 997);
                   }});
  // Call 5 is the last one before row 0 is read, and the channel is still as it was after opening.
  cases.push_back({"nothing_before_the_first_row",
                   {{0, {428, 1, 0, 0}}},
                   call_of(0, 0) - 1,
                   [](const MusicChannel& c) {
                     EXPECT_EQ(c.sample, nullptr);
                     EXPECT_EQ(c.period, 0);
                   }});
  return cases;
}

// The suffix comes from the case name, so a failing case can be picked with a test filter and
// adding cases does not rename the others.
INSTANTIATE_TEST_SUITE_P(Table, Effects, ::testing::ValuesIn(effect_cases()),
                         [](const auto& info) { return info.param.name; });

// ---- Sequencing --------------------------------------------------------------------------------

struct Visit {
  int position;
  int row;
  // Comparing whole vectors of visits needs this operator.
  bool operator==(const Visit&) const = default;
};
// GoogleTest uses this for failure messages, which then list a sequence as (position,row) pairs.
std::ostream& operator<<(std::ostream& os, const Visit& v) {
  return os << "(" << v.position << "," << v.row << ")";
}

// The rows read, in order, over `calls` calls of music_tick.
std::vector<Visit> rows_read(OpenModule& player, int calls) {
  const MusicSong& song = player.song();
  std::vector<Visit> out;
  for (int i = 0; i < calls; ++i) {
    music_tick(player.state());
    if (song.row_read) out.push_back({song.shown_position, song.shown_row});
  }
  return out;
}

// The tick counter starts at 0 and a row is read when it reaches the speed, so the first one comes
// on call 6 and not on call 1.
TEST(Sequencing, FirstRowOnTheSpeedthCallThenEverySpeedCalls) {
  TestModule m = base_module();
  OpenModule player(m.bytes());
  std::vector<int> read_at;
  for (int i = 1; i <= 20; ++i) {
    music_tick(player.state());
    if (player.state().song.row_read) read_at.push_back(i);
  }
  EXPECT_EQ(read_at, (std::vector<int>{6, 12, 18}));
}

// Row 1 is read on call 12 and sets speed 2 there. The next row comes on call 14, so the new speed
// already counts for the row that holds the command.
TEST(Sequencing, SpeedCommandTakesEffectFromItsRow) {
  TestModule m = base_module();
  m.set_note(0, 1, 2, {0, 0, 0xF, 0x02});
  OpenModule player(m.bytes());
  std::vector<int> read_at;
  for (int i = 1; i <= 20; ++i) {
    music_tick(player.state());
    if (player.state().song.row_read) read_at.push_back(i);
  }
  EXPECT_EQ(read_at, (std::vector<int>{6, 12, 14, 16, 18, 20}));
}

struct PlacedNote {
  int pattern;
  int row;
  Note note;
};

// The rows compared start after the first skip rows. A case about the second pattern skips 64, the
// whole of the first. The first order must be pattern 0, because that is where the test puts its
// speed command.
struct JumpCase {
  std::string name;
  int end_mode;
  std::vector<int> orders;
  std::vector<PlacedNote> notes;  // on channel 2
  size_t skip;                    // rows read before the ones compared
  std::vector<Visit> expected;
  bool stopped_after;
  // Entries of the order table beyond the length of the song, which just a jump can reach. The
  // default keeps this field out of the other cases.
  std::vector<std::pair<int, int>> extra_orders = {};  // (position, pattern) past the song
};
void PrintTo(const JumpCase& c, std::ostream* os) { *os << c.name; }

class Jumps : public ::testing::TestWithParam<JumpCase> {};

TEST_P(Jumps, RowsReadInOrder) {
  const JumpCase& tc = GetParam();
  TestModule m = base_module();
  m.set_orders(tc.orders);
  // Written after set_orders, so these entries are added to the order table already in place.
  for (const auto& [position, pattern] : tc.extra_orders) m.set_order_entry(position, pattern);
  for (const PlacedNote& n : tc.notes) m.set_note(n.pattern, n.row, 1, n.note);
  m.set_note(0, 0, 3, {0, 0, 0xF, 1});  // speed 1: a row every call
  OpenModule player(m.bytes(), tc.end_mode);
  // Five calls pass before row 0 and each later call reads a row, so this is exactly enough for
  // the rows expected. A song that stops too early yields a shorter list.
  std::vector<Visit> got = rows_read(player, int(tc.skip + tc.expected.size()) + 5);
  ASSERT_GE(got.size(), tc.skip);
  got.erase(got.begin(), got.begin() + long(tc.skip));
  EXPECT_EQ(got, tc.expected);
  // The list has no room for further rows, so this flag is what shows that a song ended after the
  // last one expected.
  EXPECT_EQ(player.state().song.stopped, tc.stopped_after);
}

// The parameter of a break is read as two decimal digits, so 0x32 is row 32, and 0x64 is row 64,
// past the last row 63, which gives row 0. A jump names a position in the order list and starts at
// row 0. The end mode decides what a jump does: 4 follows it backward, 2 ignores a backward one
// but allows the same position, and 1 stops at the first.
std::vector<JumpCase> jump_cases() {
  return {
      {"break_to_row_32",
       4,
       {0, 1},
       {{0, 1, {0, 0, 0xD, 0x32}}},
       0,
       {{0, 0}, {0, 1}, {1, 32}, {1, 33}},
       false},
      {"break_past_row_63_goes_to_row_0",
       4,
       {0, 1},
       {{0, 1, {0, 0, 0xD, 0x64}}},
       0,
       {{0, 0}, {0, 1}, {1, 0}, {1, 1}},
       false},
      {"break_with_a_digit_above_9_goes_to_row_0",
       4,
       {0, 1},
       {{0, 1, {0, 0, 0xD, 0x70}}},
       0,
       {{0, 0}, {0, 1}, {1, 0}},
       false},
      {"jump_forward",
       4,
       {0, 1, 2, 3},
       {{0, 1, {0, 0, 0xB, 0x03}}},
       0,
       {{0, 0}, {0, 1}, {3, 0}},
       false},
      {"jump_backward_under_end_mode_4",
       4,
       {0, 1},
       {{1, 1, {0, 0, 0xB, 0x00}}},
       64,
       {{1, 0}, {1, 1}, {0, 0}, {0, 1}},
       false},
      {"jump_backward_ignored_under_end_mode_2",
       2,
       {0, 1},
       {{1, 1, {0, 0, 0xB, 0x00}}},
       64,
       {{1, 0}, {1, 1}, {1, 2}, {1, 3}},
       false},
      {"jump_to_the_same_position_under_end_mode_2",
       2,
       {0, 1},
       {{1, 1, {0, 0, 0xB, 0x01}}},
       64,
       {{1, 0}, {1, 1}, {1, 0}, {1, 1}},
       false},
      {"end_mode_1_stops_at_the_first_jump",
       1,
       {0, 1},
       {{0, 1, {0, 0, 0xB, 0x01}}},
       0,
       {{0, 0}, {0, 1}},
       true},
      {"end_mode_0_stops_at_a_jump_past_the_song",
       0,
       {0, 1},
       {{0, 1, {0, 0, 0xB, 0x02}}},
       0,
       {{0, 0}, {0, 1}},
       true},
      {"jump_to_position_126_naming_an_unloaded_pattern_reads_empty_rows",
       4,
       {0, 1},
       {{0, 1, {0, 0, 0xB, 126}}},
       0,
       {{0, 0}, {0, 1}, {126, 0}, {126, 1}},
       false,
       {{126, 9}}},
  };
}

INSTANTIATE_TEST_SUITE_P(Table, Jumps, ::testing::ValuesIn(jump_cases()),
                         [](const auto& info) { return info.param.name; });

// Position 127 names pattern 40, while just two patterns are loaded. Its rows count as empty, so
// the note started on row 0 must go on as it was.
TEST(Sequencing, UnloadedPatternKeepsTheChannelsAsTheyAre) {
  TestModule m = base_module();
  m.set_orders({0, 1});
  m.set_order_entry(127, 40);
  m.set_note(0, 0, 0, {428, 2, 0, 0});
  m.set_note(0, 0, 3, {0, 0, 0xF, 1});
  m.set_note(0, 1, 1, {0, 0, 0xB, 127});
  OpenModule player(m.bytes());
  ASSERT_EQ(player.state().module.pattern_count, 2u);
  // Five calls before the first row, two rows up to the jump and ten rows inside the pattern that
  // is not there.
  rows_read(player, 5 + 2 + 10);
  EXPECT_EQ(player.state().song.shown_pattern, 40);
  EXPECT_EQ(player.state().song.shown_position, 127);
  EXPECT_NE(player.state().channels[0].sample, nullptr);
  EXPECT_EQ(player.state().channels[0].period, 428);
}

// Pattern 0 takes 64 rows, so entry 64 of the list is the first row at position 1. The row after
// it shows that the jump back was ignored, and the next shows that the later jump forward was
// still followed.
TEST(Sequencing, BackwardJumpUnderEndMode2IsIgnoredButAForwardOneIsNot) {
  TestModule m = base_module();
  m.set_orders({0, 1, 2});
  m.set_note(0, 0, 3, {0, 0, 0xF, 1});
  m.set_note(1, 0, 0, {0, 0, 0xB, 0x00});  // back to 0: ignored
  m.set_note(1, 1, 0, {0, 0, 0xB, 0x02});  // forward to 2
  OpenModule player(m.bytes(), 2);
  std::vector<Visit> got = rows_read(player, 5 + 64 + 3);
  ASSERT_GE(got.size(), 67u);
  EXPECT_EQ(got[64], (Visit{1, 0}));
  EXPECT_EQ(got[65], (Visit{1, 1}));
  EXPECT_EQ(got[66], (Visit{2, 0}));
}

struct EndCase {
  int end_mode;
  bool loops;
};
void PrintTo(const EndCase& c, std::ostream* os) { *os << "end mode " << c.end_mode; }

class SongEnd : public ::testing::TestWithParam<EndCase> {};

// Five calls lead in, so 205 calls read 200 rows if the song goes round. The two patterns have 128
// rows: row 63 of position 1 is entry 127, and entry 128 is back at the start. The other modes
// stop before that, which cuts the list short.
TEST_P(SongEnd, AtTheEndOfTheSong) {
  TestModule m = base_module();
  m.set_orders({0, 1});
  m.set_note(0, 0, 3, {0, 0, 0xF, 1});
  OpenModule player(m.bytes(), GetParam().end_mode);
  std::vector<Visit> got = rows_read(player, 205);
  if (GetParam().loops) {
    ASSERT_EQ(got.size(), 200u);
    EXPECT_EQ(got[127], (Visit{1, 63}));
    EXPECT_EQ(got[128], (Visit{0, 0}));
    EXPECT_FALSE(player.state().song.stopped);
  } else {
    // End mode 1 stops at the end of the first pattern.
    const size_t rows = GetParam().end_mode == 1 ? 64 : 128;
    EXPECT_EQ(got.size(), rows);
    EXPECT_TRUE(player.state().song.stopped);
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, SongEnd,
                         ::testing::Values(EndCase{0, false}, EndCase{1, false}, EndCase{2, false},
                                           EndCase{3, false}, EndCase{4, true}, EndCase{5, false}));

// Stopping ends the reading of rows and leaves the notes alone. The 64 rows are over after 69
// calls, so the song has stopped by call 70.
TEST(Sequencing, StoppedSongLeavesTheChannelsSounding) {
  TestModule m = base_module();
  m.set_note(0, 0, 0, {428, 2, 0, 0});
  m.set_note(0, 0, 3, {0, 0, 0xF, 1});
  OpenModule player(m.bytes(), 0);
  rows_read(player, 70);
  EXPECT_TRUE(player.state().song.stopped);
  EXPECT_NE(player.state().channels[0].sample, nullptr);
  // At period 428 the channel moves 193 / 256 of a byte per sample, about 2261 bytes in 3000
  // samples. That is more than the 1994 bytes of the sample, so sound after this point comes from
  // the loop. 128 is the level of silence.
  const std::vector<uint8_t> out = player.render(4000);
  EXPECT_NE(*std::max_element(out.begin() + 3000, out.end()), 128)
      << "the looped sample fell silent";
}

// E60 marks row 1 as the start and E62 on row 2 goes back there twice, so rows 1 and 2 are played
// three times in all. The nine rows expected need nine calls after the five that lead in.
TEST(Sequencing, PatternLoopPlaysItsRowsAgain) {
  TestModule m = base_module();
  m.set_note(0, 0, 3, {0, 0, 0xF, 1});
  m.set_note(0, 1, 0, {0, 0, 0xE, 0x60});
  m.set_note(0, 2, 0, {0, 0, 0xE, 0x62});
  OpenModule player(m.bytes());
  std::vector<Visit> got = rows_read(player, 9 + 5);
  EXPECT_EQ(got, (std::vector<Visit>{
                     {0, 0}, {0, 1}, {0, 2}, {0, 1}, {0, 2}, {0, 1}, {0, 2}, {0, 3}, {0, 4}}));
}

// EE2 holds the row for two more row times: 6 + 3 * 6 = 24. The flag row_read stays off while the
// row is held, so counting rows by it does not count the held ones.
TEST(Sequencing, PatternDelayHoldsTheRowWithoutReadingItAgain) {
  TestModule m = base_module();
  m.set_note(0, 0, 0, {428, 1, 0xE, 0xE2});
  m.set_note(0, 0, 1, {0, 0, 0xA, 0x01});  // a slide that goes on through the delay
  OpenModule player(m.bytes());
  std::vector<int> read_at;
  for (int i = 1; i <= 30; ++i) {
    music_tick(player.state());
    if (player.state().song.row_read) read_at.push_back(i);
  }
  // Row 0 at call 6 takes three rows' time: row 1 comes at call 24.
  EXPECT_EQ(read_at, (std::vector<int>{6, 24, 30}));
}

// The row has five ticks after its first, and the held copy has six, because its first tick does
// not read the row but runs the slide like the others. That is 5 + 6 = 11 steps of 1.
TEST(Sequencing, VolumeSlideGoesOnThroughAPatternDelay) {
  TestModule m = base_module();
  m.set_note(0, 0, 0, {428, 1, 0xA, 0x01});
  m.set_note(0, 0, 1, {0, 0, 0xE, 0xE1});
  OpenModule player(m.bytes());
  player.ticks(call_of(0, 0) + 11);  // the row and its held copy: 5 + 6 later ticks
  EXPECT_EQ(player.state().channels[0].note_volume, 48 - 11);
}

// The tick rate is the parameter * 2 / 5 in whole numbers: 125 gives 50 a second, 32 gives 12 and
// 255 gives 102. At 11000 samples a second these are 220, 916 and 107 samples a tick. Parameter 0
// is expected to give the rate 51 and not a division by 0.
TEST(Sequencing, TempoCommandSetsSamplesPerTick) {
  const int cases[][2] = {
      {0x7D, 11000 / 50}, {0x20, 11000 / 12}, {0xFF, 11000 / 102}, {0x00, 11000 / 51}};
  for (const auto& c : cases) {
    TestModule m = base_module();
    m.set_note(0, 0, 0, {0, 0, 0xF, c[0]});
    OpenModule player(m.bytes());
    player.ticks(6);
    EXPECT_EQ(player.state().module.samples_per_tick, c[1]) << c[0];
  }
}

}  // namespace

namespace {

// Ticks and mixing alternate here as they do in real playback, so the position is checked after
// the mixer has moved it and not just after the note rules.
TEST(Hardening, SampleOffsetsPastTheEndNeverWalkAChannelOutOfItsSample) {
  // A 5-word sample at a high pitch (8 bytes a sample), then row after row of offsets past its
  // end on the silent channel.
  TestModule m;
  // The end lies at 2 * (5 - 3) = 4 bytes, so at about 8 bytes a sample one step already passes
  // it. The offset 0x10 asks for 16 * 256 = 4096.
  m.set_sample(1, SampleDesc{.words = 5, .fill = 90});
  m.set_note(0, 0, 0, {40, 1, 0x9, 0x10});
  for (int row = 1; row < 64; ++row) m.set_note(0, row, 0, {0, 0, 0x9, 0x10});
  m.set_note(0, 0, 3, {0, 0, 0xF, 1});
  OpenModule player(m.bytes());
  uint8_t out[1024];
  for (int tick = 0; tick < 6 + 64; ++tick) {
    // Mix up to and including the next tick.
    music_render(player.state(), out, nullptr, music_interrupts_to_next_tick(player.state()));
    // Fetches reach at most one step of 256 past the end.
    EXPECT_LE(player.state().channels[0].position, 2 * (5 - 3) + 257) << "tick " << tick;
  }
}

}  // namespace

// ---- A second song -------------------------------------------------------------------------------
// A start resets the song's place (tick, row, position; speed 6), drops whatever the last song
// left pending (a pattern delay, a jump or break, a pattern loop's count) and silences the
// channels; the channels also forget their sample addresses, which pointed into the released
// module. Everything else is what the last song left.

TestModule settings_module() {
  TestModule m = base_module();
  const std::vector<std::pair<int, Note>> channel_1 = {
      {0, {428, 2, 0x4, 0x37}},  // vibrato speed 3, depth 7
      {1, {0, 0, 0x7, 0x25}},    // tremolo speed 2, depth 5
      {2, {0, 0, 0xE, 0x31}},    // glissando on
      {3, {0, 0, 0xE, 0x42}},    // vibrato waveform 2
      {4, {381, 0, 0x3, 0x08}},  // a portamento under way at speed 8
      {5, {0, 0, 0x9, 0x03}},    // sample offset 3 remembered
      {6, {0, 0, 0xE, 0x60}},    // pattern loop from row 6
      {7, {0, 0, 0xC, 0x20}},    // note volume 32
  };
  // All of these go to the first channel, one effect a row; the speed and the finetuned note sit
  // on other channels of row 0, where that channel has its vibrato.
  for (const auto& [row, note] : channel_1) m.set_note(0, row, 0, note);
  m.set_note(0, 0, 1, {0, 0, 0xF, 0x03});  // speed 3
  m.set_note(0, 0, 2, {339, 3, 0, 0});     // a note with finetune 1
  return m;
}

// One MusicState is used for both songs. The state left by the first is copied while it is still
// open, then compared field by field after the second is opened and before its first tick.
TEST(SecondSong, StartsAtItsBeginningSilentAndKeepsTheChannelSettings) {
  const std::vector<uint8_t> first = settings_module().bytes();
  TestModule silent_module = base_module();
  silent_module.set_note(0, 0, 0, {428, 0, 0, 0});  // a period without a sample number
  const std::vector<uint8_t> second = silent_module.bytes();
  MusicState state{};
  MusicChannel left[4];
  MusicSong song;
  {
    OpenModule player(state, first);
    ASSERT_EQ(player.status, 0);
    // Row 0 comes on call 6 and row 8 on call 30, so at call 31 the eight rows have been played.
    // The portamento of row 4 had two ticks of 8 and took 428 to 412, short of 381, so its target
    // is still set.
    player.ticks(6 + 3 * 8 + 1);
    // Copied before the scope ends, so that the comparison covers closing the first song as well
    // as opening the second. The sample addresses in the copies are not used afterwards.
    std::copy(state.channels, state.channels + 4, left);
    song = state.song;
  }
  // The first song set what the second must keep.
  const MusicChannel& c = left[0];
  // These checks are fatal because a field that is still 0 here would make the comparison below
  // prove nothing.
  ASSERT_EQ(c.vibrato_speed, 3);
  ASSERT_EQ(c.tremolo_depth, 5);
  ASSERT_TRUE(c.glissando);
  ASSERT_EQ(c.wave_control & 0x0F, 2);
  ASSERT_EQ(c.porta_speed, 8);
  ASSERT_NE(c.porta_target, 0);
  ASSERT_EQ(c.offset_param, 3);
  ASSERT_EQ(c.loop_row, 6);
  ASSERT_EQ(c.note_volume, 32);
  ASSERT_EQ(left[2].finetune, 1);
  ASSERT_EQ(song.speed, 3);
  ASSERT_NE(song.row, 0);

  // Starts at a value other than 0, so the check shows that the call has written it.
  uint16_t status = 9;
  music_open_memory(state, second.data(), second.size(), 4, 0, 11000, &status);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(state.song.tick, 0);
  EXPECT_EQ(state.song.row, 0);
  EXPECT_EQ(state.song.position, 0);
  EXPECT_EQ(state.song.speed, 6);
  EXPECT_FALSE(state.song.stopped);
  // Nothing of the last song's sequencing is pending.
  EXPECT_EQ(state.song.break_row, 0);
  EXPECT_FALSE(state.song.jump);
  EXPECT_FALSE(state.song.loop_jump);
  EXPECT_EQ(state.song.delay_requested, 0);
  EXPECT_EQ(state.song.delay_running, 0);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(testing::Message() << "channel " << i + 1);
    const MusicChannel& now = state.channels[i];
    const MusicChannel& was = left[i];
    EXPECT_EQ(now.sample, nullptr);
    EXPECT_EQ(now.sample_data, nullptr);
    EXPECT_EQ(now.loop_sample, nullptr);
    EXPECT_EQ(now.channel_volume, state.module.start_volume);
    EXPECT_EQ(now.sample_number, was.sample_number);
    EXPECT_EQ(now.period, was.period);
    EXPECT_EQ(now.finetune, was.finetune);
    EXPECT_EQ(now.note_volume, was.note_volume);
    EXPECT_EQ(now.volume, was.volume);
    EXPECT_EQ(now.porta_target, was.porta_target);
    EXPECT_EQ(now.porta_speed, was.porta_speed);
    EXPECT_EQ(now.porta_down, was.porta_down);
    EXPECT_EQ(now.vibrato_speed, was.vibrato_speed);
    EXPECT_EQ(now.vibrato_depth, was.vibrato_depth);
    EXPECT_EQ(now.vibrato_position, was.vibrato_position);
    EXPECT_EQ(now.wave_control, was.wave_control);
    EXPECT_EQ(now.tremolo_speed, was.tremolo_speed);
    EXPECT_EQ(now.tremolo_depth, was.tremolo_depth);
    EXPECT_EQ(now.tremolo_position, was.tremolo_position);
    EXPECT_EQ(now.glissando, was.glissando);
    EXPECT_EQ(now.offset_param, was.offset_param);
    EXPECT_EQ(now.loop_row, was.loop_row);
    // The exception among the loop fields: loop_row is kept, but a count left over would cut short
    // the first pattern loop of the new song.
    EXPECT_EQ(now.loop_count, 0);
    EXPECT_EQ(0, std::memcmp(now.note, was.note, 4));
  }
  // Its first row comes at the sixth tick; a period without a sample number then plays nothing
  // (the remembered sample was the first module's).
  for (int i = 0; i < 6; ++i) music_tick(state);
  EXPECT_TRUE(state.song.row_read);
  EXPECT_EQ(state.song.shown_row, 0);
  EXPECT_EQ(state.song.shown_position, 0);
  EXPECT_EQ(state.channels[0].sample, nullptr);
  std::vector<uint8_t> out(500);
  music_render(state, out.data(), nullptr, int(out.size()));
  // Each of the 500 samples is at the silent level, so no channel plays anything from the first
  // module.
  EXPECT_EQ(out, std::vector<uint8_t>(500, 128));
  // Opened by a direct call and not through an OpenModule, so it is closed by hand.
  music_close_memory(state);
}

// The kept settings are heard: a note of the second song with vibrato but no speed or depth of
// its own swings with the first song's.
TEST(SecondSong, AVibratoWithoutParametersTakesTheLastSongsSettings) {
  TestModule first = base_module();
  first.set_note(0, 0, 0, {428, 1, 0x4, 0x37});
  TestModule second = base_module();
  second.set_note(0, 0, 0, {428, 1, 0x4, 0x00});
  MusicState state{};
  {
    OpenModule player(state, first.bytes());
    player.ticks(6);
  }
  const std::vector<uint8_t> bytes = second.bytes();
  uint16_t status = 9;
  music_open_memory(state, bytes.data(), bytes.size(), 4, 0, 11000, &status);
  ASSERT_EQ(status, 0);
  // At vibrato position 0 the sine has no swing, so the step can differ from that of 428 on this
  // tick only if the position has already moved on.
  for (int i = 0; i < 7; ++i) music_tick(state);  // the row and its second tick
  EXPECT_EQ(state.channels[0].vibrato_speed, 3);
  EXPECT_EQ(state.channels[0].vibrato_depth, 7);
  EXPECT_NE(state.channels[0].step, step_of(428));
  music_close_memory(state);
}

// A song stopped while a pattern delay (EEy) holds its row: the next one reads its own row 0 at
// its first row time, and its rows follow every speed calls.
TEST(SecondSong, StartsWithoutThePatternDelayOfTheLastSong) {
  TestModule first = base_module();
  first.set_note(0, 0, 0, {428, 1, 0xE, 0xEF});  // holds row 0 for 15 more rows' time
  TestModule second = base_module();
  second.set_note(0, 0, 0, {428, 2, 0, 0});
  MusicState state{};
  {
    OpenModule player(state, first.bytes());
    player.ticks(call_of(0, 0) + 20);
    ASSERT_NE(state.song.delay_running, 0);
  }
  OpenModule player(state, second.bytes());
  ASSERT_EQ(player.status, 0);
  std::vector<int> read_at;
  for (int i = 1; i <= 20; ++i) {
    music_tick(state);
    if (state.song.row_read) read_at.push_back(i);
    if (i == 6) {
      EXPECT_TRUE(state.song.row_read);
      EXPECT_EQ(state.song.shown_row, 0);
      EXPECT_EQ(state.channels[0].sample_number, 2);
    }
  }
  EXPECT_EQ(read_at, (std::vector<int>{6, 12, 18}));
}

// End mode 1 stops a song at its first jump and leaves the jump asked for; the next song begins
// at its own position 0, row 0 all the same.
TEST(SecondSong, StartsWithoutTheJumpOrBreakAnEndMode1SongStoppedAt) {
  for (const Note& jump : {Note{0, 0, 0xD, 0x05}, Note{0, 0, 0xB, 0x01}}) {
    SCOPED_TRACE(testing::Message() << "effect " << jump.effect);
    TestModule first = base_module();
    first.set_orders({0, 1});
    first.set_note(0, 0, 1, jump);
    TestModule second = base_module();
    second.set_orders({0, 1});
    MusicState state{};
    {
      OpenModule player(state, first.bytes(), 1);
      player.ticks(call_of(0, 0));
      ASSERT_TRUE(state.song.stopped);
      ASSERT_TRUE(state.song.jump);
    }
    OpenModule player(state, second.bytes());
    // Row 2 is read on call 18, so the list has exactly three rows.
    const std::vector<Visit> got = rows_read(player, call_of(2, 0));
    EXPECT_EQ(got, (std::vector<Visit>{{0, 0}, {0, 1}, {0, 2}}));
  }
}

// The shipped M2.MUS repeats rows 0 to 23 of its pattern 3 once (E60 ... E61). Left while that
// repeat runs, the next M2 still plays the repeat: it starts with the loop counts cleared.
TEST(SecondSong, M2PlaysItsRepeatAgainAfterASongLeftInsideIt) {
  // KB_RUN_DIR comes from the build. Binary mode keeps the bytes as they are on systems that
  // translate line ends.
  std::ifstream in(std::string(KB_RUN_DIR) + "/M2.MUS", std::ios::binary);
  ASSERT_TRUE(in) << "M2.MUS is built with the program's data";
  const std::vector<uint8_t> m2((std::istreambuf_iterator<char>(in)), {});
  // Calls enough to reach position 5 (after both passes through pattern 3 at position 3).
  const int calls = 6 * 64 * 6;
  std::vector<Visit> fresh;
  {
    OpenModule player(m2);
    ASSERT_EQ(player.status, 0);
    fresh = rows_read(player, calls);
  }
  MusicState state{};
  {
    OpenModule player(state, m2);
    ASSERT_EQ(player.status, 0);
    // Into the repeat: the loop count is set on the channel that holds E61.
    for (int call = 0; call < calls && state.channels[3].loop_count == 0; ++call) {
      music_tick(state);
    }
    ASSERT_NE(state.channels[3].loop_count, 0) << "no pattern loop in M2.MUS";
    // At speed 6 this is four more rows, within the 24 rows of the repeat, so the count is still
    // set when the song is left.
    player.ticks(6 * 4);
  }
  OpenModule again(state, m2);
  ASSERT_EQ(again.status, 0);
  const std::vector<Visit> next = rows_read(again, calls);
  // With a count left over, the first E61 would have ended the repeat instead of starting it, and
  // the rows of the two runs would part at that point.
  EXPECT_EQ(next, fresh);
  // The repeat is in both: row 0 of position 3 comes twice.
  EXPECT_EQ(std::count(next.begin(), next.end(), Visit{3, 0}), 2);
}
