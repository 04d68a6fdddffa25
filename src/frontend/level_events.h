// What happens in a level, read from the notes the program gives its host (kbpc::NoteEvent): a
// level starts, a question is shown, an answer is judged, a level is left with Esc, a level ends.
// The trace writes these as kinds of their own; the record is made from them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "platform/trace_events.h"

namespace kbfront {

// JSON: "ev":"level_start","level":L,"type":T,"layout":Y,"questions":Q,"tick":K
struct LevelStart {
  int level = 1;      // 1-4
  int type = 1;       // 1: the result is asked, 2: a factor (or the dividend or divisor)
  int layout = 1;     // 1: vertical (Menurun), 2: horizontal (Mendatar)
  int questions = 0;  // 10..50
  int64_t tick = 0;   // virtual clock, timer input ticks since the start (kbpc::kPitHz a second)
  bool operator==(const LevelStart&) const = default;
};

// The question `a op b = c` on the screen. JSON: "ev":"question","no":N,"text":"7 x ? = 56",
// "a":A,"op":"x"|":","b":B,"c":C,"asked":"a"|"b"|"c","answer":R,"tick":K
struct QuestionShown {
  int no = 1;  // 1..questions
  bool multiply = true;
  int32_t a = 0;  // factor, or dividend
  int32_t b = 0;  // factor, or divisor
  int32_t c = 0;  // product, or quotient
  char asked = 'c';
  int32_t answer = 0;  // the right answer: the value at the asked place
  int64_t tick = 0;
  // The question on one line, `?` at the asked place: "7 x ? = 56", "56 : 7 = ?".
  std::string text() const;
  bool operator==(const QuestionShown&) const = default;
};

// JSON: "ev":"answer","no":N,"typed":"56","right":true,"tick":K. The time it took is this tick
// minus the tick of the question of the same number.
struct AnswerJudged {
  int no = 1;
  std::string typed;  // the digits as the answer field shows them
  bool right = false;
  int64_t tick = 0;
  bool operator==(const AnswerJudged&) const = default;
};

// JSON: "ev":"level_esc","no":N,"tick":K (the question Esc was pressed at; it is not judged)
struct LevelEsc {
  int no = 1;
  int64_t tick = 0;
  bool operator==(const LevelEsc&) const = default;
};

// The level's result, as the result screen is about to show it.
// JSON: "ev":"level_end","right":R,"answered":A,"questions":Q,"band":B,"tick":K
struct LevelEnd {
  int right = 0;
  int answered = 0;
  int questions = 0;
  int band = 4;  // 1: 100 %, 2: 80-99 %, 3: 60-79 %, 4: below
  int64_t tick = 0;
  bool operator==(const LevelEnd&) const = default;
};

using LevelEvent = std::variant<LevelStart, QuestionShown, AnswerJudged, LevelEsc, LevelEnd>;

// The level event a note tells of; nothing for a note of another name or with values out of range.
std::optional<LevelEvent> read_level_note(const kbpc::NoteEvent& note);
// The note the program gives for the event (read_level_note's inverse).
kbpc::NoteEvent level_note(const LevelEvent& event);

// The event's trace kind: "level_start", "question", "answer", "level_esc", "level_end".
const char* level_event_kind(const LevelEvent& event);

}  // namespace kbfront
