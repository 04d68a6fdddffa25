// assetview: writes every picture the program shows as a PNG, for looking at them.
//   assetview OUTDIR [--run-dir DIR]
// - every compiled-in picture with its own palette (indexed PNG, colour 0 black);
// - every level picture of L1.BTM to L4.BTM with its palette (Ln_kk.png);
// - per level a contact sheet of the quiz screen fully coloured (Ln_sheet.png): the quiz
//   background at (0, 39) in the quiz base palette, the header band and bevel, and the ten
//   pictures at their places in their own colours;
// - the menu screen with the difficulty menu's lettering (menu_screen.png) and both fonts'
//   glyph sheets (BAHAMS_FNT.png, ARIAL_FNT.png).
// DIR (default: the directory of this program) holds the data files. Missing or damaged files
// are reported and skipped; the exit status is then 1.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "assets/level_table.h"
#include "assets/pictures.h"
#include "btm_file.h"
#include "fnt_file.h"
#include "platform/vga_registers.h"
#include "png_io.h"

namespace fs = std::filesystem;

namespace {

// One compiled-in picture and the palette it is shown in.
struct PictureItem {
  const char* name;
  const uint8_t* pixels;
  int width;
  int height;
  const uint8_t* palette;
  int first;  // DAC colour of the palette's first triplet
  int last;
};

const PictureItem picture_items[] = {
    {"opening_title_picture", opening_title_picture, 320, 120, opening_palette, 1, 255},
    {"opening_credit_picture", opening_credit_picture, 320, 120, opening_palette, 1, 255},
    {"closing_caption", closing_caption, 150, 22, closing_caption_colour, 1, 1},
    {"closing_picture", closing_picture, 240, 180, closing_palette, 1, 253},
    {"result_title_picture", result_title_picture, 241, 54, result_title_palette, 1, 19},
    {"podium_picture", podium_picture, 160, 65, podium_palette, 20, 79},
    {"first_place_figure", first_place_figure, 84, 111, figure_palette_band1, 100, 176},
    {"second_place_figure", second_place_figure, 58, 123, figure_palette_band2, 100, 178},
    {"third_place_figure", third_place_figure, 68, 105, figure_palette_band3, 100, 238},
    {"low_score_figure", low_score_figure, 45, 60, figure_palette_band4, 100, 163},
    {"menu_upper_picture", menu_upper_picture, 320, 120, menu_palette, 5, 158},
    {"menu_lower_picture", menu_lower_picture, 320, 120, menu_palette, 5, 158},
    {"quiz_background_picture", quiz_background_picture, 320, 200, quiz_base_palette, 1, 50},
    {"quiz_mark_a", quiz_mark_a, 30, 30, quiz_mark_palette_a, 237, 242},
    {"quiz_mark_b", quiz_mark_b, 30, 30, quiz_mark_palette_b, 243, 248},
};

// 256 DAC colours, 6-bit, as one screen would have them loaded.
struct Dac {
  uint8_t c[256 * 3] = {};
  void load(const uint8_t* palette, int first, int last) {
    std::memcpy(c + first * 3, palette, size_t(last - first + 1) * 3);
  }
  void set(int index, int r, int g, int b) {
    c[index * 3] = uint8_t(r);
    c[index * 3 + 1] = uint8_t(g);
    c[index * 3 + 2] = uint8_t(b);
  }
  std::vector<uint8_t> png_palette() const {
    std::vector<uint8_t> out(256 * 3);
    for (int i = 0; i < 256 * 3; ++i) out[i] = vga::dac_to_8bit(c[i]);
    return out;
  }
};

// A 320 x 240 page of colour indices.
struct Page {
  std::vector<uint8_t> p = std::vector<uint8_t>(320 * 240, 0);
  void put(const uint8_t* pixels, int x, int y, int w, int h, bool sprite) {
    for (int r = 0; r < h; ++r)
      for (int c = 0; c < w; ++c) {
        const uint8_t v = pixels[r * w + c];
        if ((v != 0 || !sprite) && x + c < 320 && y + r < 240) p[(y + r) * 320 + x + c] = v;
      }
  }
  void fill(int x1, int y1, int x2, int y2, uint8_t colour) {
    for (int y = y1; y <= y2; ++y)
      for (int x = x1; x <= x2; ++x) p[y * 320 + x] = colour;
  }
};

class Viewer {
 public:
  Viewer(fs::path out, fs::path run) : out_(std::move(out)), run_(std::move(run)) {}

  void write_indexed(const std::string& name, const uint8_t* pixels, int w, int h, const Dac& dac) {
    kbtool::IndexedPng png;
    png.width = w;
    png.height = h;
    png.pixels.assign(pixels, pixels + size_t(w) * h);
    png.palette = dac.png_palette();
    std::string error;
    if (!kbtool::write_indexed_png((out_ / (name + ".png")).string(), png, error)) fail(error);
  }

  void write_rgb(const std::string& name, const kbtool::Canvas& canvas) {
    std::string error;
    if (!kbtool::write_rgb_png((out_ / (name + ".png")).string(),
                               {canvas.width, canvas.height, canvas.rgb}, error))
      fail(error);
  }

  void compiled_in_pictures() {
    for (const PictureItem& item : picture_items) {
      Dac dac;
      dac.load(item.palette, item.first, item.last);
      write_indexed(item.name, item.pixels, item.width, item.height, dac);
    }
  }

  void level(int level) {
    const LevelSpec& level_row = level_spec(level);
    std::vector<uint8_t> bytes;
    if (!kbtool::read_whole_file((run_ / level_row.file_name).string(), bytes)) {
      fail(std::string(level_row.file_name) + " not found in " + run_.string());
      return;
    }
    std::vector<kbtool::LevelPictureEntry> entries;
    std::string error;
    if (!kbtool::parse_level_file(bytes, level, entries, error)) {
      fail(std::string(level_row.file_name) + ": " + error);
      return;
    }
    // The quiz screen as the level run colours it, every picture decided right.
    Dac dac;
    dac.load(quiz_base_palette, 1, 23);
    dac.load(quiz_mark_palette_a, 237, 242);
    dac.load(quiz_mark_palette_b, 243, 248);
    dac.set(249, 26, 26, 26);
    for (int k = 0; k < 5; ++k) dac.set(250 + k, 0, 20 + 6 * k, 39 + 6 * k);
    dac.set(255, 63, 63, 63);
    Page page;
    page.put(quiz_background_picture, 0, 39, 320, 200, false);
    for (int k = 1; k <= 10; ++k) {
      const LevelPicturePlace& place = level_row.pictures[k - 1];
      const kbtool::LevelPictureEntry& e = entries[k - 1];
      Dac own;
      own.load(e.palette.data(), place.first, place.last);
      char name[32];
      std::snprintf(name, sizeof name, "L%d_%02d", level, k);
      write_indexed(name, e.pixels.data(), place.width, place.height, own);
      dac.load(e.palette.data(), place.first, place.last);
      page.put(e.pixels.data(), place.x, place.y, place.width, place.height, true);
    }
    page.fill(0, 0, 319, 29, 249);
    for (int y = 30; y <= 34; ++y) page.fill(0, y, 319, y, uint8_t(y + 220));
    for (int y = 35; y <= 39; ++y) page.fill(0, y, 319, y, uint8_t(289 - y));
    for (int x = 154; x <= 158; ++x) page.fill(x, 0, x, x - 125, uint8_t(x + 96));
    for (int x = 159; x <= 163; ++x) page.fill(x, 0, x, 192 - x, uint8_t(413 - x));
    write_indexed("L" + std::to_string(level) + "_sheet", page.p.data(), 320, 240, dac);
  }

  bool load_font(const char* file_name, kbtool::FntFont& font) {
    std::vector<uint8_t> bytes;
    std::string error;
    if (!kbtool::read_whole_file((run_ / file_name).string(), bytes)) {
      fail(std::string(file_name) + " not found in " + run_.string());
      return false;
    }
    if (!kbtool::parse_fnt(bytes, font, error)) {
      fail(std::string(file_name) + ": " + error);
      return false;
    }
    return true;
  }

  // The glyphs of a font and the texts it shows, over the ground it is drawn on, three times
  // enlarged.
  void font_sheet(const kbtool::FntFont& font, const std::string& name, const Dac& dac,
                  uint32_t ground, const std::vector<std::string>& samples) {
    const int g = font.glyph_width;
    const int rows = 4 + int(samples.size());
    kbtool::Canvas canvas(24 * g + 8, rows * (g + 4) + 8, ground);
    for (int r = 0; r < 4; ++r) {
      std::string line;
      for (int ch = 32 + r * 24; ch < 32 + (r + 1) * 24 && ch <= 126; ++ch) line += char(ch);
      kbtool::draw_fnt_text(canvas, font, line, 4, 4 + r * (g + 4), dac.c);
    }
    for (size_t i = 0; i < samples.size(); ++i)
      kbtool::draw_fnt_text(canvas, font, samples[i], 4, 8 + (4 + int(i)) * (g + 4), dac.c);
    write_rgb(name, kbtool::scale_canvas(canvas, 3));
  }

  void fonts() {
    kbtool::FntFont menu, quiz;
    if (load_font("BAHAMS.FNT", menu)) {
      // Colours 1-4 end as the red and green of the font's first four colours.
      Dac dac;
      dac.load(menu_palette, 5, 158);
      for (int i = 0; i < 4 && static_cast<size_t>(i) * 3 + 2 < menu.palette.size(); ++i)
        dac.set(1 + i, menu.palette[i * 3], menu.palette[i * 3 + 1], 0);
      font_sheet(menu, "BAHAMS_FNT", dac, 0x2a5a9a,
                 {"TINGKAT KESULITAN", "~~~~~~~~~~~~~~~~~", "1) A x B = ?", "   A ^ B = ?",
                  "Ingin mencoba lagi ?", "Ya / Tidak"});
      // The difficulty menu as it stands when faded in.
      kbtool::Canvas screen(320, 240, 0);
      Page page;
      page.put(menu_upper_picture, 0, 0, 320, 120, true);
      page.put(menu_lower_picture, 0, 120, 320, 120, true);
      for (int i = 0; i < 320 * 240; ++i)
        for (int k = 0; k < 3; ++k)
          screen.rgb[size_t(i) * 3 + k] = vga::dac_to_8bit(dac.c[page.p[i] * 3 + k]);
      const struct {
        const char* text;
        int x, y;
      } lines[] = {{"TINGKAT KESULITAN", 32, 10},
                   {"~~~~~~~~~~~~~~~~~", 32, 25},
                   {"1) Satuan (0-9)", 6, 65},
                   {"2) Puluhan (10-99)", 6, 95},
                   {"3) Ratusan (100-999)", 6, 125},
                   {"4) Ribuan (1000-9999)", 6, 155},
                   {"9) Selesai", 6, 185}};
      for (const auto& line : lines)
        kbtool::draw_fnt_text(screen, menu, line.text, line.x, line.y, dac.c);
      write_rgb("menu_screen", kbtool::scale_canvas(screen, 2));
    }
    if (load_font("ARIAL.FNT", quiz)) {
      // The quiz font shows in the colours the level run loads for 250-255.
      Dac dac;
      for (int k = 0; k < 5; ++k) dac.set(250 + k, 0, 20 + 6 * k, 39 + 6 * k);
      dac.set(255, 63, 63, 63);
      font_sheet(quiz, "ARIAL_FNT", dac, 0x686868, {"123 ^ 4 = ????", "56 x 78 = 4368"});
    }
  }

  int status() const { return failed_ ? 1 : 0; }

 private:
  void fail(const std::string& message) {
    std::fprintf(stderr, "assetview: %s\n", message.c_str());
    failed_ = true;
  }

  fs::path out_;
  fs::path run_;
  bool failed_ = false;
};

fs::path program_directory() {
  std::error_code error;
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  return error ? fs::path(".") : self.parent_path();
}

}  // namespace

int main(int argc, char** argv) {
  fs::path out, run = program_directory();
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--run-dir" && i + 1 < argc) run = argv[++i];
    else if (!arg.empty() && arg[0] != '-' && out.empty()) out = arg;
    else {
      std::fprintf(stderr, "usage: assetview OUTDIR [--run-dir DIR]\n");
      return 2;
    }
  }
  if (out.empty()) {
    std::fprintf(stderr, "usage: assetview OUTDIR [--run-dir DIR]\n");
    return 2;
  }
  std::error_code error;
  fs::create_directories(out, error);
  if (error) {
    std::fprintf(stderr, "assetview: cannot create %s: %s\n", out.c_str(), error.message().c_str());
    return 1;
  }
  Viewer viewer(out, run);
  viewer.compiled_in_pictures();
  for (int level = 1; level <= 4; ++level) viewer.level(level);
  viewer.fonts();
  return viewer.status();
}
