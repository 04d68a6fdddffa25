/*
 * Translates between the loosely typed notes of the program and the typed level events, in both
 * directions. Reading picks the event by the note's name and number of values, and checks the
 * ranges before building anything. Writing must put the values in the same positions that reading
 * takes them from, so a change to one side needs the same change in the other.
 */
#include "frontend/level_events.h"

#include <type_traits>

namespace kbfront {

namespace {

bool in(int32_t v, int32_t lo, int32_t hi) { return v >= lo && v <= hi; }

constexpr int32_t kMaxNumber = 99999999;  // wider than any question's numbers

}  // namespace

// Puts `?` at the asked place and the numbers elsewhere: a=56, b=7, c=8 with `asked` 'c' and no
// multiplication gives "56 : 7 = ?".
std::string QuestionShown::text() const {
  auto place = [this](char which, int32_t value) {
    return asked == which ? std::string("?") : std::to_string(value);
  };
  return place('a', a) + (multiply ? " x " : " : ") + place('b', b) + " = " + place('c', c);
}

// An unknown name, a wrong number of values and a value out of range all give nullopt. Ranges are
// checked one value at a time; whether `answer` equals the number at the asked place is not
// compared.
std::optional<LevelEvent> read_level_note(const kbpc::NoteEvent& note) {
  const auto& v = note.values;
  if (note.name == "level_start" && v.size() == 4) {
    if (!in(v[0], 1, 4) || !in(v[1], 1, 2) || !in(v[2], 1, 2) || !in(v[3], 1, 1000)) return {};
    return LevelStart{v[0], v[1], v[2], v[3], note.tick};
  }
  if (note.name == "question" && v.size() == 7) {
    if (!in(v[0], 1, 1000) || !in(v[1], 0, 1) || !in(v[2], 0, kMaxNumber) ||
        !in(v[3], 0, kMaxNumber) || !in(v[4], 0, kMaxNumber) || !in(v[5], 0, 2) ||
        !in(v[6], 0, kMaxNumber)) {
      return {};
    }
    QuestionShown q;
    q.no = v[0];
    q.multiply = v[1] == 1;
    q.a = v[2];
    q.b = v[3];
    q.c = v[4];
    // The range check on v[5] above keeps this index within the three letters: 0 is a, 1 is b, 2
    // is c.
    q.asked = "abc"[v[5]];
    q.answer = v[6];
    q.tick = note.tick;
    return q;
  }
  if (note.name == "answer" && v.size() == 2) {
    if (!in(v[0], 1, 1000) || !in(v[1], 0, 1)) return {};
    // The typed digits travel in the note's text, the only event here that uses it.
    return AnswerJudged{v[0], note.text, v[1] == 1, note.tick};
  }
  if (note.name == "level_esc" && v.size() == 1) {
    if (!in(v[0], 1, 1000)) return {};
    return LevelEsc{v[0], note.tick};
  }
  if (note.name == "level_end" && v.size() == 4) {
    if (!in(v[0], 0, 1000) || !in(v[1], 0, 1000) || !in(v[2], 1, 1000) || !in(v[3], 1, 4)) {
      return {};
    }
    return LevelEnd{v[0], v[1], v[2], v[3], note.tick};
  }
  return {};
}

kbpc::NoteEvent level_note(const LevelEvent& event) {
  return std::visit(
      [](const auto& e) -> kbpc::NoteEvent {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, LevelStart>) {
          return {"level_start", {e.level, e.type, e.layout, e.questions}, "", e.tick};
        } else if constexpr (std::is_same_v<E, QuestionShown>) {
          // Reverses the "abc" lookup of read_level_note; a letter other than a or b is written as
          // 2.
          const int32_t asked = e.asked == 'a' ? 0 : e.asked == 'b' ? 1 : 2;
          return {
              "question", {e.no, e.multiply ? 1 : 0, e.a, e.b, e.c, asked, e.answer}, "", e.tick};
        } else if constexpr (std::is_same_v<E, AnswerJudged>) {
          return {"answer", {e.no, e.right ? 1 : 0}, e.typed, e.tick};
        } else if constexpr (std::is_same_v<E, LevelEsc>) {
          return {"level_esc", {e.no}, "", e.tick};
        } else {
          // A new event type in the variant stops the build here until it gets a branch of its
          // own.
          static_assert(std::is_same_v<E, LevelEnd>, "every level event has its note");
          return {"level_end", {e.right, e.answered, e.questions, e.band}, "", e.tick};
        }
      },
      event);
}

const char* level_event_kind(const LevelEvent& event) {
  // Indexed by the variant's position, so the order must match the list of types in LevelEvent.
  static const char* const kKinds[] = {"level_start", "question", "answer", "level_esc",
                                       "level_end"};
  return kKinds[event.index()];
}

}  // namespace kbfront
