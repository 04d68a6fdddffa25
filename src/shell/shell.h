// The program shell: the program's entry, its global answers and pages, and the menus.
#pragma once

#include <cstdint>

// The key character each menu returned.
struct QuizOptions {
  uint8_t difficulty;
  uint8_t question_type;
  uint8_t layout;
  uint8_t count_choice;
  uint8_t try_again;
};
extern QuizOptions quiz_options;

// The page on display and the hidden page of the 320 x 240 mode during a level run.
extern int front_page;
extern int back_page;

// The program's entry: returns the exit status of a normal end (0).
int kalibagi_main();

void set_up_pages();

// The menus: each returns the key character (see the menu tables).
uint8_t ask_difficulty();
uint8_t ask_question_type();
uint8_t ask_layout();
uint8_t ask_question_count();
uint8_t ask_try_again();
