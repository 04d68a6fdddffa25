// The right and wrong tunes of the judging: notes, their lengths in frames, no gap between the
// notes, the speaker off at the end, and the lower second note of right tune 3 in level 1.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quiz/quiz.h"
#include "quiz_test_support.h"

namespace {

using namespace kbquiztest;

// One call of play_answer_tune and the notes it must give; `t` is the tune number passed to it.
struct Case {
  int level;
  bool right;
  int t;
  std::vector<std::pair<long long, long long>> notes;  // hz, frames
};

// Right tunes last 11 + 6 + 31 = 48 frames, wrong ones 21 + 31 = 52. Right tune 3 is listed for
// levels 1, 2 and 4 because its second note is 153 Hz in level 1 and 253 Hz in the others.
const Case cases[] = {
    {1, true, 0, {{253, 11}, {301, 6}, {353, 31}}}, {2, true, 1, {{253, 11}, {383, 6}, {331, 31}}},
    {3, true, 2, {{301, 11}, {253, 6}, {353, 31}}}, {1, true, 3, {{301, 11}, {153, 6}, {353, 31}}},
    {2, true, 3, {{301, 11}, {253, 6}, {353, 31}}}, {4, true, 3, {{301, 11}, {253, 6}, {353, 31}}},
    {4, true, 4, {{353, 11}, {253, 6}, {301, 31}}}, {1, false, 0, {{353, 21}, {153, 31}}},
    {2, false, 1, {{253, 21}, {103, 31}}},          {3, false, 2, {{353, 21}, {253, 31}}},
    {4, false, 3, {{253, 21}, {353, 31}}},          {1, false, 4, {{353, 21}, {103, 31}}},
};

// A note's length is the distance from its tone event to the next one, so the closing event with 0
// Hz is needed to time the last note. A pause with the speaker off between notes would add an
// event and fail the size check.
TEST(AnswerTune, NotesAndLengthsPerTuneAndLevel) {
  for (const Case& c : cases) {
    SCOPED_TRACE("level " + std::to_string(c.level) + (c.right ? " right " : " wrong ") +
                 std::to_string(c.t));
    kbpc::Machine machine(kbpc::MachineConfig{});
    QuizHost host(machine);
    uint64_t start = 0, end = 0;
    machine.run([&] {
      // The level is not an argument of the call; the tune takes it from the quiz state, so it
      // must be set first.
      quiz.current_level = c.level;
      start = machine.frame_count();
      play_answer_tune(c.right, c.t);
      end = machine.frame_count();
      return 0;
    });
    const auto tones = host.events<kbpc::ToneEvent>();
    ASSERT_EQ(tones.size(), c.notes.size() + 1);
    long long total = 0;
    for (size_t i = 0; i < c.notes.size(); ++i) {
      EXPECT_EQ(tones[i].event.hz, c.notes[i].first) << "note " << i;
      EXPECT_EQ(static_cast<long long>(tones[i + 1].frame - tones[i].frame), c.notes[i].second)
          << "note " << i;
      total += c.notes[i].second;
    }
    EXPECT_EQ(tones.back().event.hz, 0) << "the speaker is off at the end";
    EXPECT_EQ(tones.front().frame, start) << "the first note sounds at once";
    EXPECT_EQ(static_cast<long long>(end - start), total);
  }
}

}  // namespace
