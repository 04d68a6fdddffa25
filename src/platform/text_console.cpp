#include "platform/text_console.h"

namespace kbpc {

namespace {

// The 16 colours of the CGA/EGA/VGA text palette.
constexpr uint32_t kTextColours[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

}  // namespace

uint32_t TextConsole::colour_rgb(int index) { return kTextColours[index & 15]; }

TextConsole::TextConsole() { reset(); }

void TextConsole::reset() {
  cells_.fill(Cell{' ', 0x07});
  column_ = 0;
  row_ = 0;
  changed = true;
}

void TextConsole::set_background(uint8_t colour) {
  attribute_ = static_cast<uint8_t>((attribute_ & 0x8F) | ((colour & 0x07) << 4));
}

void TextConsole::set_text_colour(uint8_t colour) {
  // Colour 128 and up is the blink bit on top of colours 0-15, as conio has it.
  attribute_ = static_cast<uint8_t>((attribute_ & 0x70) | (colour & 0x8F));
}

void TextConsole::clear() {
  cells_.fill(Cell{' ', attribute_});
  column_ = 0;
  row_ = 0;
  changed = true;
}

void TextConsole::go_to(int column, int row) {
  if (column < 1 || column > kColumns || row < 1 || row > kRows) return;
  column_ = column - 1;
  row_ = row - 1;
  changed = true;
}

TextConsole::Output TextConsole::putch(uint8_t c) { return output(c, false); }

TextConsole::Output TextConsole::tty_write(uint8_t c) { return output(c, true); }

TextConsole::Output TextConsole::output(uint8_t c, bool keep_attributes) {
  uint8_t scroll_attr = keep_attributes ? cells_[row_ * kColumns + column_].attr : attribute_;
  switch (c) {
    case 7: return Output::kBell;
    case 8:
      if (column_ > 0) --column_;
      changed = true;
      return Output::kNone;
    case 10:
      new_line(scroll_attr);
      changed = true;
      return Output::kNone;
    case 13:
      column_ = 0;
      changed = true;
      return Output::kNone;
    default: break;
  }
  Cell& cell = cells_[row_ * kColumns + column_];
  cell.ch = c;
  if (!keep_attributes) cell.attr = attribute_;
  changed = true;
  if (++column_ >= kColumns) {
    column_ = 0;
    new_line(keep_attributes ? cell.attr : attribute_);
  }
  return Output::kWritten;
}

void TextConsole::new_line(uint8_t fill_attr) {
  if (row_ + 1 < kRows) {
    ++row_;
  } else {
    scroll_up(fill_attr);
  }
}

void TextConsole::scroll_up(uint8_t fill_attr) {
  for (int i = 0; i < (kRows - 1) * kColumns; ++i) cells_[i] = cells_[i + kColumns];
  for (int i = (kRows - 1) * kColumns; i < kRows * kColumns; ++i) cells_[i] = Cell{' ', fill_attr};
}

std::vector<std::string> TextConsole::lines() const {
  std::vector<std::string> out(kRows, std::string(kColumns, ' '));
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kColumns; ++c) out[r][c] = static_cast<char>(cells_[r * kColumns + c].ch);
  }
  return out;
}

void TextConsole::render(uint32_t* rgb, const uint8_t* font, bool cursor_visible,
                         bool blink_on) const {
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kColumns; ++c) {
      const Cell& cell = cells_[r * kColumns + c];
      uint32_t fg = kTextColours[cell.attr & 0x0F];
      uint32_t bg = kTextColours[(cell.attr >> 4) & 0x07];
      bool hide_fg = (cell.attr & 0x80) && !blink_on;
      // Line-drawing characters C0h-DFh continue into the ninth column, as on a VGA.
      bool line_graphics = cell.ch >= 0xC0 && cell.ch <= 0xDF;
      const uint8_t* glyph = font + cell.ch * kCellHeight;
      bool cursor_here = cursor_visible && blink_on && r == row_ && c == column_;
      for (int y = 0; y < kCellHeight; ++y) {
        uint32_t* out = rgb + (r * kCellHeight + y) * kPixelWidth + c * kCellWidth;
        uint8_t bits = hide_fg ? 0 : glyph[y];
        if (cursor_here && y >= 14) bits = 0xFF;
        for (int x = 0; x < 8; ++x) out[x] = (bits & (0x80 >> x)) ? fg : bg;
        out[8] = (line_graphics || (cursor_here && y >= 14)) && (bits & 1) ? fg : bg;
      }
    }
  }
}

}  // namespace kbpc
