// 8 x 8 text in the ROM font (or a font set with vga_set_font).
#include "gfx/modex.h"
#include "gfx/modex_internal.h"

using namespace modex_detail;

namespace {

// A 4-bit group of glyph bits (leftmost pixel at bit 3) as a plane mask (leftmost at bit 0).
constexpr uint8_t kNibbleReverse[16] = {0x0, 0x8, 0x4, 0xC, 0x2, 0xA, 0x6, 0xE,
                                        0x1, 0x9, 0x5, 0xD, 0x3, 0xB, 0x7, 0xF};

const uint8_t* glyph_of(int code) {
  const uint8_t c = static_cast<uint8_t>(code);
  if (c & 0x80) return modex.font_high ? modex.font_high + 8 * (c - 128) : nullptr;
  return modex.font_low ? modex.font_low + 8 * c : nullptr;
}

void draw_cell(int code, int x, int y, uint8_t foreground, uint8_t background, bool opaque) {
  const uint8_t* glyph = glyph_of(code);
  if (!glyph) return;  // no font to draw with
  const int s = x & 3;
  const int columns = s == 0 ? 2 : 3;
  // The 8 cell pixels placed in a 12-pixel stream from plane s of the first column; column c
  // takes bits 11-4c .. 8-4c of it.
  const uint16_t owned_stream = static_cast<uint16_t>(0xFF << (4 - s));
  uint16_t offset = pixel_offset(modex.active_base, x, y);
  for (int row = 0; row < 8; ++row) {
    const uint16_t stream = static_cast<uint16_t>(glyph[row] << (4 - s));
    for (int c = 0; c < columns; ++c) {
      const int shift = 8 - 4 * c;
      const uint8_t ink = kNibbleReverse[(stream >> shift) & 0xF];
      const uint8_t owned = kNibbleReverse[(owned_stream >> shift) & 0xF];
      const uint16_t at = static_cast<uint16_t>(offset + c);
      if (ink) {
        set_map_mask(ink);
        vmem_write(at, foreground);
      }
      const uint8_t paper = owned & static_cast<uint8_t>(~ink);
      if (opaque && paper) {
        set_map_mask(paper);
        vmem_write(at, background);
      }
    }
    offset = static_cast<uint16_t>(offset + modex.bytes_per_row);
  }
}

}  // namespace

void vga_draw_char(int code, int x, int y, int foreground, int background) {
  draw_cell(code, x, y, static_cast<uint8_t>(foreground), static_cast<uint8_t>(background), true);
}

void vga_draw_char_clear(int code, int x, int y, int foreground) {
  draw_cell(code, x, y, static_cast<uint8_t>(foreground), 0, false);
}

void vga_draw_text(const char* text, int count, int x, int y, int foreground, int background) {
  for (int16_t n = static_cast<int16_t>(count); n > 0 && *text != 0; --n, ++text, x += 8) {
    vga_draw_char(static_cast<uint8_t>(*text), x, y, foreground, background);
  }
}

void vga_draw_text_clear(const char* text, int count, int x, int y, int foreground) {
  for (int16_t n = static_cast<int16_t>(count); n > 0 && *text != 0; --n, ++text, x += 8) {
    vga_draw_char_clear(static_cast<uint8_t>(*text), x, y, foreground);
  }
}

void vga_set_font(const uint8_t* font, int which) {
  if (which & 1) {
    modex.font_high = font;
  } else {
    modex.font_low = font;
  }
}
