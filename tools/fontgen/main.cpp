// fontgen: rasterises a TrueType face into one of the program's bitmap fonts.
//   fontgen --style menu|quiz --font FACE.ttf --out PATH [--preview PNG]
// menu: 15 x 15 cells, colours 1-4 (3 the bright core, 2 and 1 the anti-aliased edge going darker,
//       4 a dark outline), the palette holding those four colours.
// quiz: 20 x 20 cells, white 255 with a blue edge in 254-251 as the level run loads them.
// Glyphs are centred in the cell (horizontally by their ink, vertically as a line of text, so the
// baseline is shared); wide glyphs are narrowed to keep a gap between neighbours. '^' is drawn as
// the division sign and '~' as a bar across the whole cell, so a row of '~' reads as one line.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "btm_file.h"
#include "fnt_file.h"
#include "png_io.h"

namespace {

struct Style {
  int cell;                      // glyph width and height
  uint8_t core, mid, low;        // colours by falling coverage
  uint8_t edge;                  // the outline or shadow around the glyph
  bool full_outline;             // a ring all round (true) or a shadow to the lower right (false)
  uint8_t bar[5];                // the rows of the '~' bar, top down (0 = none)
  int bar_top;                   // first row of the bar
  std::vector<uint8_t> palette;  // the file's palette
  const char* notice;
};

// 6-bit colours. Menu: 1 dark orange, 2 orange, 3 bright yellow, 4 dark brown (blue is not used by
// the menus). Quiz: the colours the level run gives 250-255 (for the file's record only).
Style menu_style() {
  return {15,
          3,
          2,
          1,
          4,
          false,
          {4, 3, 3, 1, 4},
          0,
          {44, 18, 0, 63, 40, 0, 63, 60, 0, 18, 7, 0},
          kbtool::kMenuFontNotice};
}
Style quiz_style() {
  return {20,
          255,
          254,
          253,
          251,
          true,
          {251, 255, 255, 254, 251},
          13,
          {0, 20, 39, 0, 26, 45, 0, 32, 51, 0, 38, 57, 0, 44, 63, 63, 63, 63},
          kbtool::kQuizFontNotice};
}

struct Coverage {
  int width = 0, height = 0;
  int left = 0, top = 0;  // bitmap_left, bitmap_top (pixels above the baseline)
  std::vector<uint8_t> c;
};

class Face {
 public:
  explicit Face(const std::string& path) {
    if (FT_Init_FreeType(&library_) != 0) return;
    if (FT_New_Face(library_, path.c_str(), 0, &face_) != 0) face_ = nullptr;
  }
  ~Face() {
    if (face_) FT_Done_Face(face_);
    if (library_) FT_Done_FreeType(library_);
  }
  bool ok() const { return face_ != nullptr; }

  // The coverage of one character at a pixel size, narrowed horizontally by x_scale and scaled
  // as a whole by scale.
  bool render(unsigned long code, int pixel_size, double x_scale, double scale, Coverage& out) {
    FT_Set_Pixel_Sizes(face_, 0, pixel_size);
    FT_Matrix m;
    m.xx = static_cast<FT_Fixed>(65536.0 * x_scale * scale);
    m.xy = 0;
    m.yx = 0;
    m.yy = static_cast<FT_Fixed>(65536.0 * scale);
    FT_Set_Transform(face_, &m, nullptr);
    const FT_UInt index = FT_Get_Char_Index(face_, code);
    if (index == 0) return false;
    if (FT_Load_Glyph(face_, index, FT_LOAD_TARGET_LIGHT) != 0) return false;
    if (FT_Render_Glyph(face_->glyph, FT_RENDER_MODE_NORMAL) != 0) return false;
    const FT_Bitmap& bm = face_->glyph->bitmap;
    out.width = static_cast<int>(bm.width);
    out.height = static_cast<int>(bm.rows);
    out.left = face_->glyph->bitmap_left;
    out.top = face_->glyph->bitmap_top;
    out.c.assign(size_t(out.width) * out.height, 0);
    for (int y = 0; y < out.height; ++y)
      std::memcpy(&out.c[size_t(y) * out.width], bm.buffer + y * bm.pitch, out.width);
    return true;
  }

 private:
  FT_Library library_ = nullptr;
  FT_Face face_ = nullptr;
};

unsigned long source_code(int ch) { return ch == '^' ? 0x00F7 : static_cast<unsigned long>(ch); }

// Ink columns of a coverage (first and one past the last column with any coverage).
void ink_columns(const Coverage& g, int& first, int& end) {
  first = g.width;
  end = 0;
  for (int y = 0; y < g.height; ++y)
    for (int x = 0; x < g.width; ++x)
      if (g.c[size_t(y) * g.width + x] > 0) {
        first = std::min(first, x);
        end = std::max(end, x + 1);
      }
  if (end == 0) first = 0;
}

// Places a coverage into a cell-sized grid: ink centred horizontally in the columns left free of
// the outline or shadow (pad columns, pad_before of them on the left), the bitmap's top row at y0.
std::vector<int> place(const Coverage& g, int cell, int y0, int pad, int pad_before) {
  std::vector<int> grid(size_t(cell) * cell, 0);
  int first, end;
  ink_columns(g, first, end);
  const int ink = end - first;
  const int x0 = pad_before + (cell - pad - ink) / 2 - first;
  for (int y = 0; y < g.height; ++y)
    for (int x = 0; x < g.width; ++x) {
      const int cx = x0 + x, cy = y0 + y;
      if (cx >= 0 && cy >= 0 && cx < cell && cy < cell)
        grid[size_t(cy) * cell + cx] = std::max(grid[size_t(cy) * cell + cx],
                                                int(g.c[size_t(y) * g.width + x]));
    }
  return grid;
}

// Coverage to colours: the glyph body by falling coverage, then a one-pixel outline around it.
void colour_glyph(const std::vector<int>& grid, const Style& s, uint8_t* out) {
  const int n = s.cell;
  auto cov = [&](int x, int y) {
    return (x < 0 || y < 0 || x >= n || y >= n) ? 0 : grid[size_t(y) * n + x];
  };
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const int c = cov(x, y);
      uint8_t colour = 0;
      if (c >= 150) colour = s.core;
      else if (c >= 90) colour = s.mid;
      else if (c >= 40) colour = s.low;
      else if (s.full_outline) {
        // Outline: a strong neighbour beside or below/above, or a very strong one on a diagonal.
        int near = std::max({cov(x - 1, y), cov(x + 1, y), cov(x, y - 1), cov(x, y + 1)});
        int diag = std::max(
            {cov(x - 1, y - 1), cov(x + 1, y - 1), cov(x - 1, y + 1), cov(x + 1, y + 1)});
        if (near >= 70 || diag >= 160) colour = s.edge;
      } else {
        // Shadow: the glyph body moved one pixel right and down, where it shows.
        if (cov(x - 1, y - 1) >= 90 || (cov(x - 1, y) >= 150 && cov(x, y - 1) >= 90))
          colour = s.edge;
      }
      out[size_t(y) * n + x] = colour;
    }
}

bool build_font(Face& face, const Style& s, kbtool::FntFont& font, std::string& error) {
  const int cell = s.cell;
  // Rows and columns kept free for the outline (both sides) or the shadow (right and bottom).
  const int pad_before = s.full_outline ? 1 : 0;
  const int pad = s.full_outline ? 2 : 1;
  const int room = cell - pad;
  const int max_ink = cell - pad - 1;  // and at least one free column between neighbours

  // The largest size at which the letters, digits and brackets fit the cell as one line.
  const std::string line_set = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789?";
  int size = cell + 4, ascent = 0, descent = 0;
  for (; size > 4; --size) {
    ascent = descent = 0;
    for (char ch : line_set) {
      Coverage g;
      if (!face.render(source_code(ch), size, 1.0, 1.0, g)) continue;
      ascent = std::max(ascent, g.top);
      descent = std::max(descent, g.height - g.top);
    }
    if (ascent + descent <= room) break;
  }
  const int baseline = pad_before + (room - (ascent + descent)) / 2 + ascent;

  font.notice = s.notice;
  font.palette = s.palette;
  font.glyph_width = cell;
  font.glyph_height = cell;
  font.glyphs.assign(size_t(kbtool::kFntGlyphCount) * cell * cell, 0);
  double equals_centre = cell / 2.0;
  {
    Coverage g;
    if (face.render('=', size, 1.0, 1.0, g)) equals_centre = baseline - g.top + g.height / 2.0;
  }
  for (int ch = 33; ch <= 126; ++ch) {
    uint8_t* out = &font.glyphs[size_t(ch - 32) * cell * cell];
    if (ch == '~') {
      for (int r = 0; r < 5; ++r)
        for (int x = 0; x < cell; ++x) out[size_t(s.bar_top + r) * cell + x] = s.bar[r];
      continue;
    }
    // The division sign is drawn larger than the face has it, centred on the equals sign's
    // height, so that it reads as boldly as 'x' and '=' beside it.
    const bool division = ch == '^';
    double x_scale = 1.0, scale = division ? 1.5 : 1.0;
    Coverage g;
    if (!face.render(source_code(ch), size, x_scale, scale, g)) {
      error = "the face has no glyph for character " + std::to_string(ch);
      return false;
    }
    // Too wide: narrow it. Too tall for the cell around the shared baseline: shrink it whole.
    const int top_room = baseline - pad_before, bottom_room = cell - (pad - pad_before) - baseline;
    for (int attempt = 0; attempt < 8; ++attempt) {
      int first, end;
      ink_columns(g, first, end);
      const bool wide = end - first > max_ink;
      const bool tall = division ? g.height > room
                                 : g.top > top_room || g.height - g.top > bottom_room;
      if (!wide && !tall) break;
      if (wide) x_scale *= double(max_ink) / (end - first) * 0.98;
      if (tall && division) scale *= double(room) / g.height * 0.98;
      else if (tall)
        scale *= std::min(double(top_room) / std::max(1, g.top),
                          double(bottom_room) / std::max(1, g.height - g.top)) *
                 0.98;
      face.render(source_code(ch), size, x_scale, scale, g);
    }
    int y0 = baseline - g.top;
    if (division) y0 = static_cast<int>(std::lround(equals_centre - g.height / 2.0));
    colour_glyph(place(g, cell, y0, pad, pad_before), s, out);
  }
  return true;
}

// A sheet of all glyphs and a few sample lines, for looking at the result.
bool write_preview(const kbtool::FntFont& font, bool menu, const std::string& path,
                   std::string& error) {
  uint8_t dac[256 * 3] = {};
  uint32_t ground;
  if (menu) {
    for (int i = 0; i < 4; ++i) {
      dac[(i + 1) * 3] = font.palette[i * 3];
      dac[(i + 1) * 3 + 1] = font.palette[i * 3 + 1];
      dac[(i + 1) * 3 + 2] = 0;  // the menus load red and green only
    }
    ground = 0x2a5a9a;  // a calm blue
  } else {
    for (int i = 0; i < 6; ++i)
      for (int k = 0; k < 3; ++k) dac[(250 + i) * 3 + k] = font.palette[i * 3 + k];
    ground = 0x686868;  // the grey question band (26, 26, 26)
  }
  const std::vector<std::string> lines =
      menu
          ? std::vector<std::string>{"TINGKAT KESULITAN",    "~~~~~~~~~~~~~~~~~", "1) Satuan (0-9)",
                                     "2) Puluhan (10-99)",   "1) A x B = ?",      "   A ^ B = ?",
                                     "Ingin mencoba lagi ?", "Ya / Tidak"}
          : std::vector<std::string>{"123 ^ 4 = ????", "56 x 78 = 4368", "? ^ A = B"};
  const int g = font.glyph_width;
  const int rows_of_glyphs = 4;
  kbtool::Canvas canvas(24 * g + 8, (rows_of_glyphs + int(lines.size())) * (g + 4) + 12, ground);
  for (int r = 0; r < rows_of_glyphs; ++r) {
    std::string row;
    for (int ch = 32 + r * 24; ch < 32 + (r + 1) * 24 && ch <= 126; ++ch) row += char(ch);
    kbtool::draw_fnt_text(canvas, font, row, 4, 4 + r * (g + 4), dac);
  }
  for (size_t i = 0; i < lines.size(); ++i)
    kbtool::draw_fnt_text(canvas, font, lines[i], 4, 12 + (rows_of_glyphs + int(i)) * (g + 4), dac);
  const kbtool::Canvas big = kbtool::scale_canvas(canvas, 3);
  kbtool::RgbPng png{big.width, big.height, big.rgb};
  return kbtool::write_rgb_png(path, png, error);
}

int usage() {
  std::fprintf(stderr,
               "usage: fontgen --style menu|quiz --font FACE.ttf --out PATH [--preview PNG]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string style_name, face_path, out_path, preview_path;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string arg = argv[i];
    if (arg == "--style") style_name = argv[i + 1];
    else if (arg == "--font") face_path = argv[i + 1];
    else if (arg == "--out") out_path = argv[i + 1];
    else if (arg == "--preview") preview_path = argv[i + 1];
    else return usage();
  }
  if (argc % 2 == 0 || (style_name != "menu" && style_name != "quiz") || face_path.empty() ||
      out_path.empty())
    return usage();
  Face face(face_path);
  if (!face.ok()) {
    std::fprintf(stderr, "fontgen: cannot load the face %s\n", face_path.c_str());
    return 1;
  }
  const bool menu = style_name == "menu";
  kbtool::FntFont font;
  std::string error;
  if (!build_font(face, menu ? menu_style() : quiz_style(), font, error)) {
    std::fprintf(stderr, "fontgen: %s: %s\n", face_path.c_str(), error.c_str());
    return 1;
  }
  if (!kbtool::write_whole_file(out_path, kbtool::serialize_fnt(font))) {
    std::fprintf(stderr, "fontgen: cannot write %s\n", out_path.c_str());
    return 1;
  }
  if (!preview_path.empty() && !write_preview(font, menu, preview_path, error)) {
    std::fprintf(stderr, "fontgen: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
