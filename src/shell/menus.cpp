// The five menus: one design with different texts and keys. The background fades in, then the
// lettering; one accepted key answers; only the chosen option stays and the screen fades out.
#include <cstdint>
#include <cstring>
#include <string>

#include "assets/assets.h"
#include "notes/level_notes.h"
#include "assets/pictures.h"
#include "gfx/modex.h"
#include "platform/pc.h"
#include "shell/shell.h"

namespace {

// One text line of a menu in the menu font. on_question: drawn on the question screen;
// answer_keys: the answers whose screen keeps it (nullptr: every answer screen).
struct MenuLine {
  const char* text;
  int x;
  int y;
  bool on_question;
  const char* answer_keys;
};

struct Menu {
  const MenuLine* lines;
  int line_count;
  const char* help;  // 8 x 8 ROM font, colour 3, at (help_x, 230)
  int help_x;
  const char* accepted_keys;  // after Escape became '9' (digit menus) or upper-casing
  bool is_try_again;
};

const MenuLine kDifficultyLines[] = {
    {"TINGKAT KESULITAN", 32, 10, true, nullptr},
    {"~~~~~~~~~~~~~~~~~", 32, 25, true, nullptr},
    {"1) Satuan (0-9)", 6, 65, true, "1"},
    {"2) Puluhan (10-99)", 6, 95, true, "2"},
    {"3) Ratusan (100-999)", 6, 125, true, "3"},
    {"4) Ribuan (1000-9999)", 6, 155, true, "4"},
    {"9) Selesai", 6, 185, true, "9"},
};

const MenuLine kQuestionTypeLines[] = {
    {"JENIS PERTANYAAN", 39, 15, true, nullptr},
    {"~~~~~~~~~~~~~~~~", 39, 30, true, nullptr},
    {"1) A x B = ?", 69, 70, true, "1"},
    {"   A ^ B = ?", 69, 90, true, "1"},
    {"2) A x ? = B", 69, 120, true, "2"},
    {"   ? ^ A = B", 69, 140, true, "2"},
    {"9) Batal", 69, 170, true, "9"},
};

const MenuLine kLayoutLines[] = {
    {"SUSUNAN PERTANYAAN", 28, 15, true, nullptr},
    {"~~~~~~~~~~~~~~~~~~", 28, 30, true, nullptr},
    {"1) Menurun", 80, 90, true, "1"},
    {"2) Mendatar", 80, 120, true, "2"},
    {"9) Batal", 80, 150, true, "9"},
};

const MenuLine kQuestionCountLines[] = {
    {"JUMLAH PERTANYAAN", 32, 15, true, nullptr},
    {"~~~~~~~~~~~~~~~~~", 32, 30, true, nullptr},
    {"1) 10", 105, 70, true, "1"},
    {"2) 20", 105, 95, true, "2"},
    {"3) 30", 105, 120, true, "3"},
    {"4) 40", 105, 145, true, "4"},
    {"5) 50", 105, 170, true, "5"},
    {"9) Batal", 105, 195, true, "9"},
};

// The keys of the try-again menu: both answers, and the one "Tidak" stands for.
constexpr char kTryAgainKeys[] = {'Y', 'T', kKeyEscape, 0};
constexpr char kNoKeys[] = {'T', kKeyEscape, 0};

const MenuLine kTryAgainLines[] = {
    {"Ingin mencoba lagi ?", 9, 83, true, nullptr},
    {"Ya / Tidak", 84, 113, true, ""},
    {"Ya        ", 84, 113, false, "Y"},
    {"     Tidak", 84, 113, false, kNoKeys},
};

template <int N>
constexpr int count_of(const MenuLine (&)[N]) {
  return N;
}

const Menu kDifficultyMenu = {kDifficultyLines,
                              count_of(kDifficultyLines),
                              "Gunakan angka 1, 2, 3, 4 atau 9",
                              35,
                              "12349",
                              false};
const Menu kQuestionTypeMenu = {kQuestionTypeLines,
                                count_of(kQuestionTypeLines),
                                "Gunakan angka 1, 2 atau 9",
                                59,
                                "129",
                                false};
const Menu kLayoutMenu = {
    kLayoutLines, count_of(kLayoutLines), "Gunakan angka 1, 2 atau 9", 59, "129", false};
const Menu kQuestionCountMenu = {kQuestionCountLines,
                                 count_of(kQuestionCountLines),
                                 "Gunakan angka 1, 2, 3, 4, 5 atau 9",
                                 23,
                                 "123459",
                                 false};
const Menu kTryAgainMenu = {kTryAgainLines,
                            count_of(kTryAgainLines),
                            "Gunakan huruf Y(a) atau T(idak)",
                            35,
                            kTryAgainKeys,
                            true};

bool key_in(uint8_t key, const char* keys) { return key != 0 && std::strchr(keys, key) != nullptr; }

// The background, the lines of one screen and the help line, on the active page.
// answer 0 draws the question screen, otherwise the answer screen of that key.
void draw_menu_screen(const Menu& menu, uint8_t answer) {
  vga_put_sprite(menu_upper_picture, 0, 0, 320, 120);
  vga_put_sprite(menu_lower_picture, 0, 120, 320, 120);
  for (int i = 0; i < menu.line_count; ++i) {
    const MenuLine& line = menu.lines[i];
    const bool drawn = answer == 0
                           ? line.on_question
                           : line.answer_keys == nullptr || key_in(answer, line.answer_keys);
    if (drawn) draw_menu_text(line.text, static_cast<int>(std::strlen(line.text)), line.x, line.y);
  }
  vga_draw_text_clear(menu.help, static_cast<int>(std::strlen(menu.help)), menu.help_x, 230, 3);
}

// Tells the host the lines of the menu's question screen, one a line, the underline left out
// (the page reads them out as a list). A host note: no time passes, nothing is drawn.
void note_menu(const Menu& menu) {
  std::string text;
  for (int i = 0; i < menu.line_count; ++i) {
    const MenuLine& line = menu.lines[i];
    if (!line.on_question || line.text[0] == '~') continue;
    text += line.text;
    text += '\n';
  }
  text += menu.help;
  host_note(kbnotes::kMenuNote, {}, text.c_str());
}

// Raises the chosen components of colours 1-4 of the working palette by one per frame towards
// the menu font's first four colours until a step changes nothing.
void fade_in_lettering(uint8_t* working, bool red_and_green) {
  const uint8_t* target = assets.menu_font.palette;
  bool changed;
  do {
    changed = false;
    for (int i = 0; i < 12; ++i) {
      const int component = i % 3;  // 0 red, 1 green, 2 blue
      if (component == 2 || (component == 0 && !red_and_green)) continue;
      if (static_cast<int8_t>(working[i]) < static_cast<int8_t>(target[i])) {
        ++working[i];
        changed = true;
      }
    }
    vga_set_palette(working, 1, 4, 1);
  } while (changed);
}

uint8_t run_menu(const Menu& menu) {
  uint8_t working[768];

  const int active = vga_get_active_page();
  const int visible = vga_get_visible_page();

  // Both pages cleared, never showing one half-cleared.
  vga_clear(0);
  vga_set_active_page(visible);
  vga_show_page(active);
  vga_clear(0);
  vga_set_active_page(active);
  vga_show_page(visible);

  std::memset(working, 0, sizeof working);
  vga_set_palette(working, 0, 255, 0);

  draw_menu_screen(menu, 0);
  vga_show_page(active);
  vga_set_active_page(visible);

  fade_from_black(working, menu_palette, 5, 158, 0);

  // Keys typed before the lettering appears do not count.
  while (key_waiting()) key_read();

  if (menu.is_try_again) {
    // Colours 1-4 start from the menu palette's first four colours, left in the working
    // palette by the picture fade; only their green rises.
    fade_in_lettering(working, false);
  } else {
    std::memset(working, 0, sizeof working);
    fade_in_lettering(working, true);
  }
  note_menu(menu);

  uint8_t key;
  for (;;) {
    key = key_read();
    if (menu.is_try_again) {
      if (key >= 'a' && key <= 'z') key = static_cast<uint8_t>(key - 'a' + 'A');
    } else if (key == kKeyEscape) {
      key = '9';
    }
    if (key_in(key, menu.accepted_keys)) break;
  }

  draw_menu_screen(menu, key);
  vga_show_page(visible);
  vga_set_active_page(active);

  const int last = menu.is_try_again ? 158 : 255;
  vga_get_palette(working, 1, last);
  fade_to_black(working, 1, last, 0);
  return key;
}

}  // namespace

uint8_t ask_difficulty() { return run_menu(kDifficultyMenu); }
uint8_t ask_question_type() { return run_menu(kQuestionTypeMenu); }
uint8_t ask_layout() { return run_menu(kLayoutMenu); }
uint8_t ask_question_count() { return run_menu(kQuestionCountMenu); }
uint8_t ask_try_again() { return run_menu(kTryAgainMenu); }
