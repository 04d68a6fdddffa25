// The five PC-speaker tunes.
#pragma once

void wait_frames(int n);
void play_note(int frequency, int length);
void play_tune(int index);
