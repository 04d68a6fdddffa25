// The bitmap font files (BAHAMS.FNT, ARIAL.FNT): writing, reading back and drawing sample text for
// a look at the result.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kbtool {

constexpr int kFntNoticeSize = 41;
constexpr int kFntGlyphCount = 95;  // characters 32 (blank) to 126 ('~')

struct FntFont {
  std::string notice;            // 41 bytes
  std::vector<uint8_t> palette;  // 3 bytes a colour, 6-bit
  int glyph_width = 0;
  int glyph_height = 0;
  std::vector<uint8_t> glyphs;  // 95 x width x height colour indices
  const uint8_t* glyph(char c) const {
    return glyphs.data() + size_t(static_cast<unsigned char>(c) - 32) * glyph_width * glyph_height;
  }
};

// The fixed notices of the two font files.
extern const char kMenuFontNotice[];
extern const char kQuizFontNotice[];

std::vector<uint8_t> serialize_fnt(const FntFont& font);
// Reads a whole file's bytes; false with a message when the file is shorter than its fields say
// or its palette is empty. Bytes after the glyph block are ignored.
bool parse_fnt(const std::vector<uint8_t>& bytes, FntFont& out, std::string& error);

// An RGB canvas of 8-bit colours.
struct Canvas {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;
  Canvas(int w, int h, uint32_t fill);
  void fill_rect(int x, int y, int w, int h, uint32_t rgb24);
};

// Draws text glyph by glyph at full-cell advance, as the program does; colour 0 is transparent,
// any other index c takes dac[c] (256 x 6-bit red, green, blue). Characters outside 32-126 and
// pixels off the canvas are skipped.
void draw_fnt_text(Canvas& canvas, const FntFont& font, const std::string& text, int x, int y,
                   const uint8_t* dac);

// Scales a canvas up by a whole factor (for looking at glyphs).
Canvas scale_canvas(const Canvas& canvas, int factor);

}  // namespace kbtool
