// What happens in a level, read from the notes the program gives its host (kbpc::NoteEvent): a
// level starts, a question is shown, an answer is judged, a level is left with Esc, a level ends.
// Each event is its note (notes/level_notes.h, the same fields by the same names) with the
// virtual clock's tick it came at. The trace writes these as kinds of their own; the record is
// made from them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "notes/level_notes.h"
#include "platform/trace_events.h"

namespace kbrecord {

// Each event's `tick` is the virtual clock's, timer input ticks since the start (kbpc::kPitHz a
// second).

// JSON: "ev":"level_start","level":L,"type":T,"layout":Y,"questions":Q,"tick":K
struct LevelStart : kbnotes::LevelStart {
  using Note = kbnotes::LevelStart;
  int64_t tick = 0;
  bool operator==(const LevelStart&) const = default;
};

// The question `a op b = c` on the screen. JSON: "ev":"question","no":N,"text":"7 x ? = 56",
// "a":A,"op":"x"|":","b":B,"c":C,"asked":"a"|"b"|"c","answer":R,"tick":K
struct QuestionShown : kbnotes::Question {
  using Note = kbnotes::Question;
  int64_t tick = 0;
  // The question on one line, `?` at the place asked for: "7 x ? = 56", "56 : 7 = ?".
  std::string soal() const;
  bool operator==(const QuestionShown&) const = default;
};

// JSON: "ev":"answer","no":N,"typed":"56","right":true,"tick":K. The time it took is this tick
// minus the tick of the question of the same number.
struct AnswerJudged : kbnotes::Answer {
  using Note = kbnotes::Answer;
  std::string jawaban;  // the digits as the answer field shows them (the note's text)
  int64_t tick = 0;
  bool operator==(const AnswerJudged&) const = default;
};

// JSON: "ev":"level_esc","no":N,"tick":K (the question Esc was pressed at; it is not judged)
struct LevelEsc : kbnotes::LevelEsc {
  using Note = kbnotes::LevelEsc;
  int64_t tick = 0;
  bool operator==(const LevelEsc&) const = default;
};

// JSON: "ev":"level_end","right":R,"answered":A,"questions":Q,"band":B,"tick":K
struct LevelEnd : kbnotes::LevelEnd {
  using Note = kbnotes::LevelEnd;
  int64_t tick = 0;
  bool operator==(const LevelEnd&) const = default;
};

using LevelEvent = std::variant<LevelStart, QuestionShown, AnswerJudged, LevelEsc, LevelEnd>;

// The level event a note tells of; nothing for a note of another name or with values out of range.
std::optional<LevelEvent> read_level_note(const kbpc::NoteEvent& note);
// The note the program gives for the event (read_level_note's inverse).
kbpc::NoteEvent level_note(const LevelEvent& event);

// The event's trace kind: "level_start", "question", "answer", "level_esc", "level_end" (the
// notes' names).
const char* level_event_kind(const LevelEvent& event);

}  // namespace kbrecord
