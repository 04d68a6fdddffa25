// The soak: the whole program through the headless runner (in process) with seeded random keys,
// from the menu choices of one level, question type, layout and count on, with a CONFIG.INI for
// one of the sound set-ups (or none: the set-up dialogs first). Shared by the soak test and the
// long-run benchmark.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "frontend/key_script.h"

namespace kbsoak {

// One combination of the menus' choices, as the digits typed at them.
struct MenuChoice {
  char difficulty;     // '1'..'4'
  char question_type;  // '1', '2'
  char layout;         // '1', '2'
  char count;          // '1'..'5'
};
// All 80 combinations.
std::vector<MenuChoice> every_menu_choice();

// The sound set-up a run starts with: CONFIG.INI for the speaker, the DAC on LPT1 or the Sound
// Blaster, or no CONFIG.INI at all (the set-up dialogs run first and write it).
enum class SoundSetUp { speaker, dac, sound_blaster, first_start };
constexpr int kSoundSetUps = 4;

struct SoakRun {
  uint64_t seed = 1;
  MenuChoice choice{'1', '1', '1', '1'};
  SoundSetUp sound = SoundSetUp::speaker;
  uint64_t max_frames = 12000;
};

// The keys of a run: the set-up answers when the run starts without CONFIG.INI, a key that
// ends the opening, the menu choices, then random keys (digits most, then letters, Enter, Backspace, arrows, F-keys, Alt
// with a letter or a sign, Escape) each after a random pause, enough to last the run.
kbfront::KeyScript soak_keys(const SoakRun& run);

struct SoakResult {
  int status = -1;  // the runner's exit status
  uint64_t frames = 0;
  // What the run went through, from its trace: level picture files read (one a level run),
  // CONFIG.INI reads (one a result screen) and modules opened (one a song).
  int levels = 0;
  char first_level = 0;  // the digit of the first level file read ('1' for L1.BTM)
  int result_screens = 0;
  int songs = 0;
  std::string out;  // the program's standard output
  std::string err;  // the runner's messages
};

// Runs one soak run in `dir`, which the caller fills with the program's data files (see
// put_program_files); CONFIG.INI is written here as the run's sound set-up asks.
SoakResult run_soak(const SoakRun& run, const std::filesystem::path& dir);

// Copies the program's data files (fonts, level pictures, modules) from the build's run
// directory into dir.
void put_program_files(const std::filesystem::path& run_dir, const std::filesystem::path& dir);

// The process's resident and peak resident memory, in kilobytes (Linux /proc).
struct MemoryUse {
  uint64_t resident_kb = 0;
  uint64_t peak_kb = 0;
};
MemoryUse memory_use();

}  // namespace kbsoak
