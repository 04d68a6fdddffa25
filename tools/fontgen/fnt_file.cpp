#include "fnt_file.h"

#include "platform/vga_registers.h"

namespace kbtool {

// Exactly 41 bytes each.
const char kMenuFontNotice[] = "Kalibagi: huruf menu 15x15 - Tim Kalibagi";
const char kQuizFontNotice[] = "Kalibagi: huruf soal 20x20 - Tim Kalibagi";
static_assert(sizeof(kMenuFontNotice) == kFntNoticeSize + 1);
static_assert(sizeof(kQuizFontNotice) == kFntNoticeSize + 1);

std::vector<uint8_t> serialize_fnt(const FntFont& font) {
  std::vector<uint8_t> out(font.notice.begin(), font.notice.end());
  out.resize(kFntNoticeSize, ' ');
  out.push_back(static_cast<uint8_t>(font.palette.size() / 3));
  out.insert(out.end(), font.palette.begin(), font.palette.end());
  for (int word : {font.glyph_width, font.glyph_height}) {
    out.push_back(static_cast<uint8_t>(word & 0xFF));
    out.push_back(static_cast<uint8_t>(word >> 8));
  }
  out.insert(out.end(), font.glyphs.begin(), font.glyphs.end());
  return out;
}

bool parse_fnt(const std::vector<uint8_t>& bytes, FntFont& out, std::string& error) {
  if (bytes.size() < size_t(kFntNoticeSize) + 1) {
    error = "file ends inside its header";
    return false;
  }
  FntFont font;
  font.notice.assign(bytes.begin(), bytes.begin() + kFntNoticeSize);
  size_t at = kFntNoticeSize;
  const int n = bytes[at++];
  if (n == 0) {
    error = "palette is empty";
    return false;
  }
  if (at + 3 * size_t(n) + 4 > bytes.size()) {
    error = "file ends inside its palette or glyph size";
    return false;
  }
  font.palette.assign(bytes.begin() + at, bytes.begin() + at + 3 * n);
  at += 3 * n;
  font.glyph_width = bytes[at] | (bytes[at + 1] << 8);
  font.glyph_height = bytes[at + 2] | (bytes[at + 3] << 8);
  at += 4;
  const size_t glyph_bytes = size_t(font.glyph_width) * font.glyph_height * kFntGlyphCount;
  if (glyph_bytes == 0 || at + glyph_bytes > bytes.size()) {
    error = "file ends inside its glyph block";
    return false;
  }
  font.glyphs.assign(bytes.begin() + at, bytes.begin() + at + glyph_bytes);
  out = std::move(font);
  return true;
}

Canvas::Canvas(int w, int h, uint32_t fill) : width(w), height(h), rgb(size_t(w) * h * 3) {
  fill_rect(0, 0, w, h, fill);
}

void Canvas::fill_rect(int x, int y, int w, int h, uint32_t rgb24) {
  for (int yy = y; yy < y + h; ++yy) {
    for (int xx = x; xx < x + w; ++xx) {
      if (xx < 0 || yy < 0 || xx >= width || yy >= height) continue;
      uint8_t* p = &rgb[(size_t(yy) * width + xx) * 3];
      p[0] = uint8_t(rgb24 >> 16);
      p[1] = uint8_t(rgb24 >> 8);
      p[2] = uint8_t(rgb24);
    }
  }
}

void draw_fnt_text(Canvas& canvas, const FntFont& font, const std::string& text, int x, int y,
                   const uint8_t* dac) {
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 32 || c > 126) continue;
    const uint8_t* glyph = font.glyph(static_cast<char>(c));
    const int gx = x + static_cast<int>(i) * font.glyph_width;
    for (int row = 0; row < font.glyph_height; ++row) {
      for (int col = 0; col < font.glyph_width; ++col) {
        const int index = glyph[row * font.glyph_width + col];
        if (index == 0) continue;
        const int px = gx + col, py = y + row;
        if (px < 0 || py < 0 || px >= canvas.width || py >= canvas.height) continue;
        uint8_t* p = &canvas.rgb[(size_t(py) * canvas.width + px) * 3];
        for (int k = 0; k < 3; ++k) {
          p[k] = vga::dac_to_8bit(dac[index * 3 + k]);
        }
      }
    }
  }
}

Canvas scale_canvas(const Canvas& canvas, int factor) {
  Canvas out(canvas.width * factor, canvas.height * factor, 0);
  for (int y = 0; y < out.height; ++y)
    for (int x = 0; x < out.width; ++x)
      for (int k = 0; k < 3; ++k)
        out.rgb[(size_t(y) * out.width + x) * 3 + k] =
            canvas.rgb[(size_t(y / factor) * canvas.width + x / factor) * 3 + k];
  return out;
}

}  // namespace kbtool
