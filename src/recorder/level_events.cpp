#include "recorder/level_events.h"

#include <span>
#include <type_traits>
#include <vector>

#include "record/schema.h"

namespace kbrecord {

namespace {

// The event of a note of kind E (its note's struct the base of E), when the name is E's and
// its numbers decode.
template <typename E>
std::optional<E> decode_as(const kbpc::NoteEvent& note) {
  using Note = typename E::Note;
  if (note.name != Note::kName) return std::nullopt;
  std::optional<Note> fields = kbnotes::decode<Note>(std::span<const int32_t>(note.values));
  if (!fields) return std::nullopt;
  E e;
  static_cast<Note&>(e) = *fields;
  e.tick = note.tick;
  return e;
}

template <typename E>
kbpc::NoteEvent note_of(const E& e, std::string text = "") {
  using Note = typename E::Note;
  const auto numbers = kbnotes::values(static_cast<const Note&>(e));
  return {Note::kName, std::vector<int32_t>(numbers.begin(), numbers.end()), std::move(text),
          e.tick};
}

}  // namespace

std::string QuestionShown::soal() const {
  auto place = [this](int32_t which, int32_t value) {
    return ditanya == which ? std::string("?") : std::to_string(value);
  };
  return place(kbnotes::kDitanyaA, a) + " " + op_symbol(op) + " " + place(kbnotes::kDitanyaB, b) +
         " = " + place(kbnotes::kDitanyaC, c);
}

std::optional<LevelEvent> read_level_note(const kbpc::NoteEvent& note) {
  if (auto e = decode_as<LevelStart>(note)) return *e;
  if (auto e = decode_as<QuestionShown>(note)) return *e;
  if (auto e = decode_as<AnswerJudged>(note)) {
    e->jawaban = note.text;
    return *e;
  }
  if (auto e = decode_as<LevelEsc>(note)) return *e;
  if (auto e = decode_as<LevelEnd>(note)) return *e;
  return std::nullopt;
}

kbpc::NoteEvent level_note(const LevelEvent& event) {
  return std::visit(
      [](const auto& e) -> kbpc::NoteEvent {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, AnswerJudged>) {
          return note_of(e, e.jawaban);
        } else {
          return note_of(e);
        }
      },
      event);
}

const char* level_event_kind(const LevelEvent& event) {
  return std::visit(
      [](const auto& e) -> const char* { return std::decay_t<decltype(e)>::Note::kName; }, event);
}

}  // namespace kbrecord
