// The opening and closing sequences and the result screen.
#pragma once

void run_opening_sequence();
void run_closing_sequence();
void show_result_screen(int band);
