// The 80 x 25 colour text screen: characters with attributes (text colour in bits 0-3,
// background in bits 4-6, blink in bit 7), the cursor, the conio services (colours, clear,
// cursor positioning, character output with wrap and scroll) and the BIOS teletype output that
// standard output uses (characters only; the attributes already on screen stay).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kbpc {

class TextConsole {
 public:
  static constexpr int kColumns = 80;
  static constexpr int kRows = 25;
  static constexpr int kCellWidth = 9;
  static constexpr int kCellHeight = 16;
  static constexpr int kPixelWidth = kColumns * kCellWidth;  // 720
  static constexpr int kPixelHeight = kRows * kCellHeight;   // 400

  struct Cell {
    uint8_t ch = ' ';
    uint8_t attr = 0x07;
  };

  // What a character output did.
  enum class Output { kNone, kWritten, kBell };

  TextConsole();

  // BIOS mode set: blanks in light grey on black, cursor at the top left. The conio colours
  // are the run-time's own and stay.
  void reset();

  void set_background(uint8_t colour);
  void set_text_colour(uint8_t colour);
  uint8_t attribute() const { return attribute_; }

  // Blanks in the current colours over the whole screen, cursor at 1,1.
  void clear();
  // 1-based; a position off the screen is ignored.
  void go_to(int column, int row);
  // conio putch: 7 rings the bell, 8 moves left, 10 moves down, 13 to column 1; anything else
  // is written in the current colours. Past column 80 the cursor wraps, past row 25 the screen
  // scrolls up and the new bottom line is blank in the current colours.
  Output putch(uint8_t c);
  // BIOS teletype output: as putch, but only the character is written, and a scroll blanks the
  // new line in the attribute found at the cursor.
  Output tty_write(uint8_t c);

  int cursor_column() const { return column_ + 1; }
  int cursor_row() const { return row_ + 1; }
  const Cell& cell(int column, int row) const {
    return cells_[(row - 1) * kColumns + (column - 1)];
  }
  std::vector<std::string> lines() const;

  // Draws the screen into kPixelWidth x kPixelHeight pixels (0x00RRGGBB) with an 8 x 16 font
  // (16 bytes a glyph, bit 7 leftmost) in 9 x 16 cells. blink_on: the phase of the cursor and
  // of blinking characters.
  void render(uint32_t* rgb, const uint8_t* font8x16, bool cursor_visible, bool blink_on) const;

  static uint32_t colour_rgb(int index);

  // True once anything visible changed; cleared by the caller.
  bool changed = true;

 private:
  Output output(uint8_t c, bool keep_attributes);
  void new_line(uint8_t fill_attr);
  void scroll_up(uint8_t fill_attr);

  std::array<Cell, kColumns * kRows> cells_;
  int column_ = 0;  // 0-based
  int row_ = 0;
  uint8_t attribute_ = 0x07;
};

}  // namespace kbpc
