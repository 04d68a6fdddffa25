// One level run: the quiz screen with its ten white level pictures and the score header, the
// question turns, the fade-out and the score band.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "assets/assets.h"
#include "assets/level_table.h"
#include "assets/pictures.h"
#include "gfx/modex.h"
#include "platform/pc.h"
#include "quiz/quiz.h"
#include "screens/screens.h"

constinit QuizState quiz{};

namespace {

void draw_number(int value, int x, int y) {
  char text[8];
  const int n = std::snprintf(text, sizeof text, "%d", value);
  vga_draw_text_clear(text, n, x, y, 255);
}

// Each level picture is drawn as soon as it is read: white, since its colours are.
void draw_level_picture(int picture, const uint8_t* pixels) {
  const LevelPicturePlace& place = level_spec(quiz.current_level).pictures[picture - 1];
  vga_put_sprite(pixels, place.x, place.y, place.width, place.height);
}

void set_up_level_screen(int level) {
  const LevelSpec& level_row = level_spec(level);

  quiz.back_page = vga_get_active_page();
  quiz.front_page = vga_get_visible_page();
  rt_srand(rt_time() & 0xFFFF);

  // Both pages cleared without showing a half-cleared one.
  vga_set_active_page(quiz.back_page);
  vga_clear(0);
  vga_set_active_page(quiz.front_page);
  vga_show_page(quiz.back_page);
  vga_clear(0);
  vga_set_active_page(quiz.back_page);
  vga_show_page(quiz.front_page);
  vga_set_active_page(quiz.front_page);

  vga_set_color(255, 63, 63, 63);
  vga_draw_text_clear("Tunggu...", 9, 123, 230, 255);

  // The whole screen is drawn on the hidden page.
  vga_set_active_page(quiz.back_page);

  std::memset(quiz_palette_work_buffer, 0, sizeof quiz_palette_work_buffer);
  vga_set_palette(quiz_palette_work_buffer, 1, 255, 0);
  std::memset(quiz_palette_work_buffer, 63, sizeof quiz_palette_work_buffer);
  vga_set_palette(quiz_palette_work_buffer, level_row.first_white, 236, 0);

  vga_set_palette(quiz_mark_palette_a, 237, 242, 0);
  vga_set_palette(quiz_mark_palette_b, 243, 248, 0);
  vga_set_color(249, 26, 26, 26);
  for (int k = 0; k < 5; ++k) vga_set_color(250 + k, 0, 20 + 6 * k, 39 + 6 * k);
  vga_set_color(255, 63, 63, 63);
  vga_set_palette(quiz_base_palette, 1, level_row.last_base_colour, 0);

  vga_put_image(quiz_background_picture, 0, 39, 320, 200);
  read_level_pictures(level, draw_level_picture);

  quiz.question_count = 10 * (quiz.options.count_choice - '0');
  quiz.question_index = 0;
  quiz.right_count = 0;
  quiz.question_history = QuestionHistory{};

  vga_fill_rect(0, 0, 319, 29, 249);
  for (int y = 30; y <= 34; ++y) vga_line(0, y, 319, y, y + 220);
  for (int y = 35; y <= 39; ++y) vga_line(0, y, 319, y, 289 - y);
  for (int x = 154; x <= 158; ++x) vga_line(x, 0, x, x - 125, x + 96);
  for (int x = 159; x <= 163; ++x) vga_line(x, 0, x, 192 - x, 413 - x);

  vga_draw_text_clear("Jumlah Pertanyaan", 17, 9, 5, 255);
  draw_number(quiz.question_count, 68, 19);
  vga_draw_text_clear("Benar", 5, 190, 5, 255);
  vga_draw_text_clear("Dari", 4, 260, 5, 255);

  vga_wait_retrace();
  vga_show_page(quiz.back_page);
  vga_set_active_page(quiz.front_page);
  const int shown = quiz.back_page;
  quiz.back_page = quiz.front_page;
  quiz.front_page = shown;
}

}  // namespace

void draw_score_numbers() {
  vga_draw_text("  ", 2, 202, 19, 249, 249);
  draw_number(quiz.right_count, 202, 19);
  vga_draw_text("  ", 2, 268, 19, 249, 249);
  draw_number(quiz.question_index, 268, 19);
}

void run_level(int level) {
  quiz.current_level = level;
  // The host hears of the level, its questions and its judgements (quiz.h, host notes); the notes
  // change nothing on the screen or in the timing.
  tell_host(kbnotes::LevelStart{.tingkat = level,
                                .jenis = quiz.options.question_type - '0',
                                .susunan = quiz.options.layout - '0',
                                .jumlah_soal = 10 * (quiz.options.count_choice - '0')});
  set_up_level_screen(level);

  int answered = 0;
  while (quiz.question_index < quiz.question_count) {
    quiz.question = generate_question(level, quiz.question_history, quiz.question_index);
    vga_copy_page(quiz.front_page, quiz.back_page);
    vga_set_active_page(quiz.front_page);
    draw_score_numbers();
    if (ask_question()) {
      ++answered;
      judge_answer();
    } else {
      // Esc ends the level: the questions not answered count as wrong.
      tell_host(kbnotes::LevelEsc{.no = quiz.question_index + 1});
      quiz.question_index = quiz.question_count - 1;
    }
    vga_set_active_page(quiz.back_page);
    ++quiz.question_index;
  }

  vga_set_active_page(quiz.front_page);
  draw_score_numbers();
  vga_set_active_page(quiz.back_page);
  for (int i = 0; i < 20; ++i) vga_wait_retrace();
  vga_get_palette(quiz_palette_work_buffer, 0, 255);
  fade_to_black(quiz_palette_work_buffer, 0, 255, 2);

  const int band = kbnotes::score_band(quiz.right_count, quiz.question_count);
  tell_host(kbnotes::LevelEnd{.benar = quiz.right_count,
                              .dijawab = answered,
                              .jumlah_soal = quiz.question_count,
                              .nilai = band});
  show_result_screen(band);

  for (int k = 0; k < 10; ++k) {
    dos_free(assets.level_palettes[k]);
    assets.level_palettes[k] = nullptr;
  }
}
