// The first-run hardware set-up and CONFIG.INI.
#pragma once

#include <cstdint>

// The answers of the set-up dialogs, the key characters typed; 0 until a digit is typed.
struct SetupState {
  uint16_t cpu_choice;    // '1' 286, '2' 386, '3' 486
  uint16_t sound_choice;  // '1' speaker, '2' DAC on LPT1, '3' Sound Blaster
};
extern SetupState setup;

void run_setup_dialogs();
void ask_cpu_class();
void ask_sound_device();
void typewrite_text(int column, int row, const char* text, uint8_t colour, int frequency);
void write_hardware_config();

struct HardwareConfig {
  uint16_t sound_device;  // 0 speaker tunes; otherwise the module player's device number
  uint16_t output_rate;   // samples per second for the module player
};
// Reads CONFIG.INI as the result screen does; a missing file ends the program.
HardwareConfig read_hardware_config();
