// The program's order of things: the set-up on a first start, the fonts, the pages, the menu
// chain and the level loop, and the shutdown.
#include <cstdint>

#include "assets/assets.h"
#include "gfx/modex.h"
#include "platform/pc.h"
#include "quiz/quiz.h"
#include "screens/screens.h"
#include "setup/setup.h"
#include "shell/shell.h"

void set_up_pages() {
  vga_set_mode(4, 320, 240, 3);
  vga_set_active_page(0);
  vga_show_page(1);
  vga_clear(0);
  vga_set_active_page(1);
  vga_show_page(0);
  vga_clear(0);
  quiz.front_page = 0;
  quiz.back_page = 1;
}

int kalibagi_main() {
  set_bios_video_mode(3);
  if (!dos_find_first("CONFIG.INI")) {
    run_setup_dialogs();
    for (int i = 0; i < 60; ++i) vga_wait_retrace();
  }
  con_goto(35, 25);
  dos_write_stdout("Tunggu...");
  load_menu_font();
  load_quiz_font();
  run_opening_sequence();
  set_up_pages();

  for (;;) {
    quiz.options.difficulty = ask_difficulty();
    if (quiz.options.difficulty == '9') break;
    quiz.options.question_type = ask_question_type();
    if (quiz.options.question_type == '9') continue;
    quiz.options.layout = ask_layout();
    if (quiz.options.layout == '9') continue;
    quiz.options.count_choice = ask_question_count();
    if (quiz.options.count_choice == '9') continue;
    do {
      run_level(quiz.options.difficulty - '0');
      quiz.options.try_again = ask_try_again();
    } while (quiz.options.try_again == 'Y');
  }

  run_closing_sequence();
  release_menu_font();
  dos_free(assets.quiz_font.palette);
  dos_free(assets.quiz_font.glyphs);
  set_bios_video_mode(3);
  // No key typed during the program reaches the command line.
  while (key_waiting()) key_read();
  return 0;
}
