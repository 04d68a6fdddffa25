// What the level run tells its host (host_note in platform/pc.h): five notes, each a name and a
// few numbers in a fixed order (the answer's note also a text, the digits as typed). Each note is
// a struct here whose fields carry the names the record gives them; `fields()` is the one table
// of their order in the note and of the values each may take. The program fills a struct and
// hands its `values` to host_note; the host reads the numbers back with `decode` (the record's
// level events, recorder/level_events.h). The program's behaviour does not depend on the notes.
//
// Header only and free of the program and the virtual PC, so that the drill (quiz) and the record
// below the front ends can both include it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace kbnotes {

// ---- The values of the fields ------------------------------------------------------------------

inline constexpr int32_t kTingkatFirst = 1;  // the levels, 1-4
inline constexpr int32_t kTingkatLast = 4;

// jenis: what a question asks for.
inline constexpr int32_t kJenisHasil = 1;   // the result
inline constexpr int32_t kJenisFaktor = 2;  // a factor (or the dividend or the divisor)

// susunan: how the question stands on the screen.
inline constexpr int32_t kSusunanMenurun = 1;   // vertical
inline constexpr int32_t kSusunanMendatar = 2;  // horizontal

// op: the question's operation.
inline constexpr int32_t kOpBagi = 0;  // a : b = c
inline constexpr int32_t kOpKali = 1;  // a x b = c

// ditanya: the place of the number asked for.
inline constexpr int32_t kDitanyaA = 0;
inline constexpr int32_t kDitanyaB = 1;
inline constexpr int32_t kDitanyaC = 2;

// nilai: the score band the result screen is shown with (score_band below).
inline constexpr int32_t kNilaiSemua = 1;  // all right
inline constexpr int32_t kNilaiBawah = 4;  // below kBandThird

// Counts and question numbers of a level, and the numbers of a question: wider than any level
// has, so that a note out of these bounds is plainly not the program's.
inline constexpr int32_t kMaxCount = 1000;
inline constexpr int32_t kMaxNumber = 99999999;

// ---- The score band -----------------------------------------------------------------------------

// The band of a share right, in per cent truncated: 1 for 100, 2 from kBandSecond, 3 from
// kBandThird, 4 below; 4 when nothing was asked.
inline constexpr int32_t kBandSecond = 80;
inline constexpr int32_t kBandThird = 60;
constexpr int32_t score_band(int32_t benar, int32_t jumlah_soal) {
  const int32_t percent = jumlah_soal > 0 ? benar * 100 / jumlah_soal : 0;
  if (percent >= 100) return kNilaiSemua;
  if (percent >= kBandSecond) return 2;
  if (percent >= kBandThird) return 3;
  return kNilaiBawah;
}

// ---- The notes -----------------------------------------------------------------------------------

// A field of a note: where it stands in the struct and the values it may take.
template <typename Note>
struct Field {
  int32_t Note::*member;
  int32_t low;
  int32_t high;
};

// A menu or a set-up question is on the screen; the note has no numbers, its text is the
// screen's lines, one a line (the page reads them out as a list).
inline constexpr char kMenuNote[] = "menu";

// A level begins.
struct LevelStart {
  static constexpr char kName[] = "level_start";
  int32_t tingkat = kTingkatFirst;
  int32_t jenis = kJenisHasil;
  int32_t susunan = kSusunanMenurun;
  int32_t jumlah_soal = 0;  // the level's questions
  bool operator==(const LevelStart&) const = default;
  static constexpr std::array<Field<LevelStart>, 4> fields() {
    return {{{&LevelStart::tingkat, kTingkatFirst, kTingkatLast},
             {&LevelStart::jenis, kJenisHasil, kJenisFaktor},
             {&LevelStart::susunan, kSusunanMenurun, kSusunanMendatar},
             {&LevelStart::jumlah_soal, 1, kMaxCount}}};
  }
};

// A question `a op b = c` is on the screen.
struct Question {
  static constexpr char kName[] = "question";
  int32_t no = 1;  // 1..jumlah_soal
  int32_t op = kOpKali;
  int32_t a = 0;  // factor, or dividend
  int32_t b = 0;  // factor, or divisor
  int32_t c = 0;  // product, or quotient
  int32_t ditanya = kDitanyaC;
  int32_t jawaban_benar = 0;  // the number at the place asked for
  bool operator==(const Question&) const = default;
  static constexpr std::array<Field<Question>, 7> fields() {
    return {{{&Question::no, 1, kMaxCount},
             {&Question::op, kOpBagi, kOpKali},
             {&Question::a, 0, kMaxNumber},
             {&Question::b, 0, kMaxNumber},
             {&Question::c, 0, kMaxNumber},
             {&Question::ditanya, kDitanyaA, kDitanyaC},
             {&Question::jawaban_benar, 0, kMaxNumber}}};
  }
};

// An answer was judged; the note's text is the digits as the answer field shows them.
struct Answer {
  static constexpr char kName[] = "answer";
  int32_t no = 1;
  int32_t benar = 0;  // 1 right, 0 wrong
  bool operator==(const Answer&) const = default;
  static constexpr std::array<Field<Answer>, 2> fields() {
    return {{{&Answer::no, 1, kMaxCount}, {&Answer::benar, 0, 1}}};
  }
};

// The level was left with Esc at question `no` (which is not judged).
struct LevelEsc {
  static constexpr char kName[] = "level_esc";
  int32_t no = 1;
  bool operator==(const LevelEsc&) const = default;
  static constexpr std::array<Field<LevelEsc>, 1> fields() {
    return {{{&LevelEsc::no, 1, kMaxCount}}};
  }
};

// The level's result, as the result screen is about to show it.
struct LevelEnd {
  static constexpr char kName[] = "level_end";
  int32_t benar = 0;    // right answers
  int32_t dijawab = 0;  // answers judged
  int32_t jumlah_soal = 0;
  int32_t nilai = kNilaiBawah;
  bool operator==(const LevelEnd&) const = default;
  static constexpr std::array<Field<LevelEnd>, 4> fields() {
    return {{{&LevelEnd::benar, 0, kMaxCount},
             {&LevelEnd::dijawab, 0, kMaxCount},
             {&LevelEnd::jumlah_soal, 1, kMaxCount},
             {&LevelEnd::nilai, kNilaiSemua, kNilaiBawah}}};
  }
};

// The note's numbers in their order.
template <typename Note>
constexpr auto values(const Note& note) {
  constexpr auto kFields = Note::fields();
  std::array<int32_t, kFields.size()> out{};
  for (std::size_t i = 0; i < kFields.size(); ++i) out[i] = note.*kFields[i].member;
  return out;
}

// The note of these numbers; nothing when there are not as many as the note has or one is out
// of its field's bounds.
template <typename Note>
constexpr std::optional<Note> decode(std::span<const int32_t> numbers) {
  constexpr auto kFields = Note::fields();
  if (numbers.size() != kFields.size()) return std::nullopt;
  Note note;
  for (std::size_t i = 0; i < kFields.size(); ++i) {
    if (numbers[i] < kFields[i].low || numbers[i] > kFields[i].high) return std::nullopt;
    note.*kFields[i].member = numbers[i];
  }
  return note;
}

}  // namespace kbnotes
