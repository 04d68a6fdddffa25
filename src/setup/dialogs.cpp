// The first-run set-up dialogs: the processor class and the sound equipment, typed onto a blue
// text screen one character at a time with a short beep each.
#include <cstdint>
#include <string>

#include "platform/pc.h"
#include "notes/level_notes.h"
#include "setup/setup.h"

constinit SetupState setup{};

namespace {

constexpr int kTypingToneHz = 550;

// One line of a dialog: typed at its place in its colour, then a pause of some retraces.
struct DialogLine {
  const char* text;
  int column;
  int row;
  uint8_t colour;
  int pause_retraces;
};

const DialogLine kCpuDialog[] = {
    {"Komputer jenis apa yang anda miliki ?", 22, 7, 4, 30},
    {"1) 286", 32, 10, 3, 0},
    {"2) 386", 32, 12, 2, 0},
    {"3) 486", 32, 14, 6, 30},
    {"Gunakan tombol angka 1, 2 atau 3 untuk memilih", 18, 24, 7, 30},
    {"Pilihan Anda : [ ]", 32, 18, 5, 0},
};

const DialogLine kSoundDialog[] = {
    {"Peralatan Suara apa yang anda miliki ?", 22, 7, 4, 30},
    {"1) PC Speaker", 32, 10, 3, 0},
    {"2) DAC pada LPT1", 32, 12, 2, 0},
    {"3) Sound Blaster", 32, 14, 6, 30},
    {"Gunakan tombol angka 1, 2 atau 3 untuk memilih", 18, 24, 7, 30},
    {"Pilihan Anda : [ ]", 32, 18, 5, 0},
};

// The blank between the brackets of "Pilihan Anda : [ ]".
constexpr int kAnswerColumn = 48;
constexpr int kAnswerRow = 18;

// Waits until a vertical retrace has begun and then until it is over.
void wait_retrace_end() {
  while (!(port_in(vga::port::kInputStatus1) & vga::status::kRetrace)) {
  }
  while (port_in(vga::port::kInputStatus1) & vga::status::kRetrace) {
  }
}

void wait_retrace_ends(int count) {
  for (int i = 0; i < count; ++i) wait_retrace_end();
}

// Types the dialog, then tells the host its lines but the answer field, one a line (the page
// reads them out as a menu). A host note: no time passes, nothing is drawn.
void type_dialog(const DialogLine* lines, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    typewrite_text(lines[i].column, lines[i].row, lines[i].text, lines[i].colour, kTypingToneHz);
    wait_retrace_ends(lines[i].pause_retraces);
    if (i + 1 < count) text += std::string(lines[i].text) + (i + 2 < count ? "\n" : "");
  }
  host_note(kbnotes::kMenuNote, {}, text.c_str());
}

// Digits 1-3 answer (the last one typed counts), Enter confirms an answer; every other key,
// and Enter before a digit, sounds the bell.
void answer_loop(uint16_t& choice) {
  choice = 0;
  for (;;) {
    con_goto(kAnswerColumn, kAnswerRow);
    const uint8_t key = key_read();
    if (key >= '1' && key <= '3') {
      con_goto(kAnswerColumn, kAnswerRow);
      con_putch(static_cast<char>(key));
      choice = key;
    } else if (key == kKeyEnter && choice >= '1' && choice <= '3') {
      return;
    } else {
      con_putch(7);
    }
  }
}

}  // namespace

void typewrite_text(int column, int row, const char* text, uint8_t colour, int frequency) {
  con_goto(column, row);
  con_set_text_colour(colour);
  for (const char* c = text; *c != 0; ++c) {
    con_putch(*c);
    rt_sound(static_cast<unsigned>(frequency));
    wait_retrace_ends(2);
    rt_nosound();
    wait_retrace_ends(5);
  }
}

void ask_cpu_class() {
  con_set_background(1);
  con_clear();
  type_dialog(kCpuDialog, sizeof kCpuDialog / sizeof kCpuDialog[0]);
  answer_loop(setup.cpu_choice);
}

void ask_sound_device() {
  con_clear();
  type_dialog(kSoundDialog, sizeof kSoundDialog / sizeof kSoundDialog[0]);
  answer_loop(setup.sound_choice);
}

void run_setup_dialogs() {
  ask_cpu_class();
  ask_sound_device();
  write_hardware_config();
  // Blank the screen in black: 2500 blanks from the start of the bottom line scroll every
  // dialog line away.
  con_set_background(0);
  con_goto(1, 25);
  for (int i = 0; i < 2500; ++i) con_putch(' ');
}
