// The module music player: four-channel 31-sample modules played from the timer interrupt.
#pragma once

#include <cstdint>

void music_init();
void music_set_volume(uint8_t volume_ch4, uint8_t volume_ch3, uint8_t volume_ch2,
                      uint8_t volume_ch1);
void music_start(const char* file_name, int end_mode, int no_volume_slide, int rate, int device,
                 uint16_t* status);
void music_stop();
void music_tick();
