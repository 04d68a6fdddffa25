// Judging an answer: the tick or the cross, the count, a short speaker tune, the band closing
// and, at the milestones, one level picture gliding into its colours or into black.
#include <cstdint>
#include <cstring>

#include "assets/assets.h"
#include "assets/level_table.h"
#include "assets/pictures.h"
#include "gfx/modex.h"
#include "platform/pc.h"
#include "quiz/quiz.h"

const int reveal_order[10] = {1, 8, 5, 10, 3, 4, 6, 2, 9, 7};

namespace {

constexpr int kMarkX = 144;
constexpr int kMarkY = 105;
constexpr int kMarkSize = 30;

struct Note {
  int hz;
  int frames;
};

// Right tune 3's second note is 153 Hz in level 1 (253 Hz in the other levels).
constexpr Note kRightTunes[5][3] = {
    {{253, 11}, {301, 6}, {353, 31}}, {{253, 11}, {383, 6}, {331, 31}},
    {{301, 11}, {253, 6}, {353, 31}}, {{301, 11}, {253, 6}, {353, 31}},
    {{353, 11}, {253, 6}, {301, 31}},
};
constexpr Note kWrongTunes[5][2] = {
    {{353, 21}, {153, 31}}, {{253, 21}, {103, 31}}, {{353, 21}, {253, 31}},
    {{253, 21}, {353, 31}}, {{353, 21}, {103, 31}},
};

// Where the horizontal band's closing starts, per level; both sides meet at column kBandCentreX.
constexpr int kClosingLeft[4] = {49, 29, 19, 4};
constexpr int kClosingRight[4] = {269, 289, 299, 314};

void sound_note(const Note& note) {
  rt_sound(static_cast<unsigned>(note.hz));
  for (int i = 0; i < note.frames; ++i) vga_wait_retrace();
}

// One pass over the first 3 x s bytes of the work buffer: every byte above its goal goes down by
// one. True when a byte changed.
bool lower_towards(int first, int last, const uint8_t* target) {
  const int bytes = 3 * (last - first + 1);
  bool changed = false;
  for (int i = 0; i < bytes; ++i) {
    const uint8_t goal = target != nullptr ? target[i] : 0;
    if (quiz_palette_work_buffer[i] > goal) {
      --quiz_palette_work_buffer[i];
      changed = true;
    }
  }
  return changed;
}

}  // namespace

void fade_range_to_palette(int first, int last, const uint8_t* palette) {
  while (lower_towards(first, last, palette)) {
    vga_wait_retrace();
    vga_set_palette(quiz_palette_work_buffer, first, last, 1);
  }
}

void fade_range_to_black(int first, int last) {
  while (lower_towards(first, last, nullptr)) {
    vga_wait_retrace();
    vga_set_palette(quiz_palette_work_buffer, first, last, 1);
  }
}

void play_answer_tune(bool right, int t) {
  if (right) {
    for (int i = 0; i < 3; ++i) {
      Note note = kRightTunes[t][i];
      if (t == 3 && i == 1 && quiz.current_level == 1) note.hz = 153;
      sound_note(note);
    }
  } else {
    for (int i = 0; i < 2; ++i) sound_note(kWrongTunes[t][i]);
  }
  rt_nosound();
}

void close_question_band() {
  if (quiz.options.layout == '2') {
    const int c1 = kClosingLeft[quiz.current_level - 1];
    const int c2 = kClosingRight[quiz.current_level - 1];
    constexpr int top = kHorizontalBandTop, bottom = kHorizontalBandBottom;
    for (int k = 0; c1 + k <= kBandCentreX; ++k) {
      vga_wait_retrace();
      vga_copy_rect(quiz.back_page, c1 + k, top, c1 + k, bottom, quiz.front_page, c1 + k, top);
      vga_copy_rect(quiz.back_page, c2 - k, top, c2 - k, bottom, quiz.front_page, c2 - k, top);
    }
  } else {
    for (int k = 0; k <= 55; ++k) {
      vga_wait_retrace();
      constexpr int left = kVerticalBandLeft, right = kVerticalBandRight;
      vga_copy_rect(quiz.back_page, left, 65 + k, right, 65 + k, quiz.front_page, left, 65 + k);
      vga_copy_rect(quiz.back_page, left, 175 - k, right, 175 - k, quiz.front_page, left, 175 - k);
    }
  }
}

void reveal_picture(int milestone, bool right) {
  const int picture = reveal_order[milestone];
  const LevelPicturePlace& place = level_spec(quiz.current_level).pictures[picture - 1];
  std::memset(quiz_palette_work_buffer, 63, sizeof quiz_palette_work_buffer);
  if (right) {
    fade_range_to_palette(place.first, place.last, assets.level_palettes[picture - 1]);
  } else {
    fade_range_to_black(place.first, place.last);
  }
}

void judge_answer() {
  const bool right = typed_value() == quiz.expected_answer;
  // The digits as the field shows them (the column form's leading spaces left out).
  char typed[5] = {};
  int n = 0;
  for (int i = 0; i < 4 && quiz.answer_text[i] != 0; ++i) {
    if (quiz.answer_text[i] != ' ') typed[n++] = quiz.answer_text[i];
  }
  tell_host(kbnotes::Answer{.no = quiz.question_index + 1, .benar = right ? 1 : 0}, typed);
  if (right) {
    vga_put_sprite(quiz_mark_a, kMarkX, kMarkY, kMarkSize, kMarkSize);
    ++quiz.right_count;
  } else {
    vga_put_sprite(quiz_mark_b, kMarkX, kMarkY, kMarkSize, kMarkSize);
  }

  play_answer_tune(right, random_below(50) / 10);
  close_question_band();

  const int step = quiz.question_count / 10;
  if (step > 0 && quiz.question_index % step == 0) {
    reveal_picture(quiz.question_index / step, right);
  } else {
    for (int i = 0; i < 60; ++i) vga_wait_retrace();
  }
}
