// Level runs: the quiz screen, the questions, the answer entry, feedback and scoring.
#pragma once

#include <cstdint>
#include <tuple>

#include "notes/level_notes.h"
#include "platform/pc.h"

// ---- The menu answers -------------------------------------------------------------------------

// The key character each menu returned. The program flow writes them; a level run reads
// question_type, layout and count_choice and never sees '9'.
struct QuizOptions {
  uint8_t difficulty;
  uint8_t question_type;
  uint8_t layout;
  uint8_t count_choice;
  uint8_t try_again;
};

// ---- Questions --------------------------------------------------------------------------------

struct Question {
  int operation;   // 1 multiplication, 0 division
  int32_t a;       // first factor, or the dividend
  int32_t b;       // second factor, or the divisor
  int32_t result;  // product or exact quotient
  char a_text[6];  // decimal texts, 1 to 4 digits
  char b_text[6];
  char result_text[6];
  int16_t missing;  // question type '2': below 10 hides a, 10 or more hides b
};

// One remembered question: the four values the repeat check compares.
struct QuestionEntry {
  int operation;
  int32_t a;
  int32_t b;
  int32_t result;
};

// The last ten accepted questions of a run, newest first. Only the newest
// min(question_index, 10) entries are ever compared.
struct QuestionHistory {
  QuestionEntry entries[10];
};

// ---- The quiz's state -------------------------------------------------------------------------

struct QuizState {
  // What the program flow hands a level run: the menu answers, and the page on display and the
  // hidden page of the 320 x 240 mode.
  QuizOptions options;
  int front_page;
  int back_page;

  // The level run in progress (or the last one, after it has returned).
  int current_level = 1;
  int question_count;
  int question_index;
  int right_count;
  QuestionHistory question_history;
  Question question;
  int32_t expected_answer;

  // What the pupil has typed: horizontal layout digits from the left, zero-terminated; vertical
  // layout always four characters, spaces first, the first digit typed rightmost.
  char answer_text[5];
  int digit_count;
  // Where the answer field lies on the screen.
  int field_x;
  int field_y;

  // Calls of random_below since the program started (for measuring the generator's cost).
  uint32_t random_draws;
};
extern QuizState quiz;

// ---- Drawing questions ------------------------------------------------------------------------

// 0 to n - 1 from the run-time generator: r * n / 32768 in 32 bits.
int random_below(int n);

// Draws an accepted question of level 1-4 that is none of the newest min(question_index, 10)
// questions of the history, and records it there as the newest. `missing` is left 0.
Question generate_question(int level, QuestionHistory& history, int question_index);

// The number the pupil must type for a question of type '1' or '2' (its `missing` drawn).
int32_t expected_answer_of(const Question& q, uint8_t question_type);

// ---- Host notes -------------------------------------------------------------------------------
// What the level run tells the host: one of the notes of notes/level_notes.h, its fields filled
// by name, given to host_note (pc.h) in the note's order. The program's behaviour does not depend
// on them.
template <typename Note>
void tell_host(const Note& note, const char* text = "") {
  std::apply([&](auto... number) { host_note(Note::kName, {number...}, text); },
             kbnotes::values(note));
}

// ---- The level run ----------------------------------------------------------------------------

// Plays one level (1-4) from its set-up to its score band. Reads quiz.options.
void run_level(int level);

// The counters under "Benar" and "Dari" on the active page.
void draw_score_numbers();

// ---- One question turn ------------------------------------------------------------------------

// The grey band a question turn opens and closes. Horizontal layout: rows kHorizontalBandTop to
// kHorizontalBandBottom, opened and closed by columns about kBandCentreX. Vertical layout:
// columns kVerticalBandLeft to kVerticalBandRight, opened and closed by rows about kBandCentreY.
constexpr int kBandColour = 249;
constexpr int kBandCentreX = 159;
constexpr int kHorizontalBandTop = 104;
constexpr int kHorizontalBandBottom = 134;
constexpr int kBandCentreY = 120;
constexpr int kVerticalBandLeft = 92;
constexpr int kVerticalBandRight = 227;

// The band's opening animation, the hidden-number draw (type '2'), the question and the answer
// entry. True when the entry ended with Enter, false with Esc.
bool ask_question();
void open_question_band();
void draw_question();
// Reads keys until Enter with at least one digit (true) or Esc (false).
bool read_answer();
void draw_answer_field();
// The decimal number of quiz.answer_text, leading spaces skipped.
int32_t typed_value();

// Judging and feedback of an answer typed with Enter: mark, count, tune, band closing, and the
// milestone picture or the pause.
void judge_answer();
void close_question_band();
// The tune chosen by t (0-4) for a right or wrong answer in the current level.
void play_answer_tune(bool right, int t);
// Milestone number m (0-9) decides its picture: into its own colours or into black.
void reveal_picture(int milestone, bool right);
// Colours first..last glide from the quiz palette work buffer (all 63 at a milestone) down to
// the palette, or to black, one step per pass, each pass shown for two retraces.
void fade_range_to_palette(int first, int last, const uint8_t* palette);
void fade_range_to_black(int first, int last);

// Milestone number m decides level picture reveal_order[m] (1-10).
extern const int reveal_order[10];
