// The program shell: the program's entry, the display pages it sets up, and the menus.
#pragma once

#include <cstdint>

// The program's entry: returns the exit status of a normal end (0).
int kalibagi_main();

// The 320 x 240 three-page mode of the menus and level runs: pages 0 and 1 cleared, page 0
// shown and page 1 active.
void set_up_pages();

// The menus: each returns the key character (see the menu tables).
uint8_t ask_difficulty();
uint8_t ask_question_type();
uint8_t ask_layout();
uint8_t ask_question_count();
uint8_t ask_try_again();
