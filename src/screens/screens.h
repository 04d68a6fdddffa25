// The opening and closing sequences and the result screen.
#pragma once

#include <cstdint>

#include "platform/pc.h"

void run_opening_sequence();
void run_closing_sequence();
void show_result_screen(int band);

// The result screen's state, shared with its timer-tick handler. bounce_phase lives for the
// whole program run: the speaker branch goes on from where the last result screen left it.
struct ResultScreenState {
  int16_t band;
  int16_t draw_page;     // the page the next frame is drawn on
  int16_t shown_page;    // the page on display
  int16_t bounce_phase;  // 0-3, the figure's place in its bounce
  int16_t tick_count;    // timer ticks since the handler last drew a frame
  InterruptHandler previous_tick_handler;
};
extern ResultScreenState result_screen;

// Interrupt 1Ch while a speaker tune plays: one frame every third tick.
void result_tick_handler();
