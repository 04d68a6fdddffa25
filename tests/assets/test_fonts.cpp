// The font loaders' failure paths and results, the release of the menu font, and the text
// routines' glyph choice and advance, on the virtual PC with fixture font files.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "asset_fixtures.h"
#include "assets/assets.h"
#include "gfx/modex.h"
#include "platform/pc.h"

namespace {

using kbassettest::font_file;
using kbassettest::FontFile;
using kbassettest::rtrim;
using kbassettest::run_on_machine;
using kbassettest::TempDir;

struct FontKind {
  const char* name;       // "menu" or "quiz"
  const char* file_name;  // on disk
  int size;               // glyph width and height the routines use
  const char* not_found;
  const char* unreadable;
  void (*load)();
};

const FontKind menu_kind{"menu",
                         "BAHAMS.FNT",
                         15,
                         "File BAHAMS.FNT tidak ditemukan...",
                         "Tidak dapat membaca file BAHAMS.FNT...",
                         load_menu_font};
const FontKind quiz_kind{"quiz",
                         "ARIAL.FNT",
                         20,
                         "File ARIAL.FNT tidak ditemukan...",
                         "Tidak dapat membaca file ARIAL.FNT...",
                         load_quiz_font};
const char* const no_memory = "Memory tidak cukup...";

enum class Expect { loads, not_found, unreadable, no_memory };

struct LoadCase {
  const char* name;
  // The file for a kind of font (nullopt-like: an empty vector with `absent` means no file).
  std::function<std::vector<uint8_t>(const FontKind&)> file;
  bool absent;
  Expect expect;
  // For the quiz font, when it differs (the two fonts' glyphs differ in size).
  std::optional<Expect> quiz_expect = std::nullopt;
};

std::vector<uint8_t> whole(const FontKind& k) { return font_file({4, k.size, k.size, {}}); }

std::vector<uint8_t> cut(std::vector<uint8_t> bytes, size_t length) {
  bytes.resize(length);
  return bytes;
}

const LoadCase load_cases[] = {
    {"missing", whole, true, Expect::not_found},
    {"complete", whole, false, Expect::loads},
    {"bytes after the glyph block ignored",
     [](const FontKind& k) {
       return font_file({4, k.size, k.size, {9, 9, 9, 1, 2, 3}});
     },
     false, Expect::loads},
    {"255 colours",
     [](const FontKind& k) {
       return font_file({255, k.size, k.size, {}});
     },
     false, Expect::loads},
    {"empty file", [](const FontKind&) { return std::vector<uint8_t>{}; }, false,
     Expect::unreadable},
    {"notice only", [](const FontKind& k) { return cut(whole(k), 41); }, false, Expect::unreadable},
    {"short in the palette", [](const FontKind& k) { return cut(whole(k), 42 + 3 * 4 - 1); }, false,
     Expect::unreadable},
    {"ends before the glyph size", [](const FontKind& k) { return cut(whole(k), 42 + 3 * 4); },
     false, Expect::unreadable},
    {"no glyph block", [](const FontKind& k) { return cut(whole(k), 46 + 3 * 4); }, false,
     Expect::unreadable},
    {"short glyph block", [](const FontKind& k) { return cut(whole(k), whole(k).size() - 1); },
     false, Expect::unreadable},
    // A larger glyph block holds every glyph the text routines take from it.
    {"glyphs one pixel wider",
     [](const FontKind& k) {
       return font_file({4, k.size + 1, k.size, {}});
     },
     false, Expect::loads},
    {"16 x 16 glyphs",
     [](const FontKind&) {
       return font_file({4, 16, 16, {}});
     },
     false, Expect::loads, Expect::unreadable},
    {"glyphs one pixel lower",
     [](const FontKind& k) {
       return font_file({4, k.size, k.size - 1, {}});
     },
     false, Expect::unreadable},
    {"glyphs of the other font",
     [](const FontKind& k) {
       const int other = k.size == 15 ? 20 : 15;
       return font_file({4, other, other, {}});
     },
     false, Expect::loads, Expect::unreadable},
    // 27 x 27 x 95 and 40 x 23 x 95 pass 65535; the second's low 16 bits would be enough.
    {"glyph block over 64 KB",
     [](const FontKind&) {
       return font_file({4, 27, 27, {}});
     },
     false, Expect::unreadable},
    {"glyph block over 64 KB by less than a font",
     [](const FontKind&) {
       return font_file({4, 40, 23, {}});
     },
     false, Expect::unreadable},
    {"color_count 0",
     [](const FontKind& k) {
       return font_file({0, k.size, k.size, {}});
     },
     false, Expect::no_memory},
};

void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.name; }
void PrintTo(const FontKind* k, std::ostream* os) { *os << k->name; }

class FontLoad : public testing::TestWithParam<std::tuple<const FontKind*, LoadCase>> {};

TEST_P(FontLoad, LoadsOrEndsWithItsMessage) {
  const FontKind& kind = *std::get<0>(GetParam());
  const LoadCase& c = std::get<1>(GetParam());
  const Expect expect = kind.size == 20 && c.quiz_expect ? *c.quiz_expect : c.expect;
  TempDir dir;
  const std::vector<uint8_t> bytes = c.file(kind);
  if (!c.absent) dir.write(kind.file_name, bytes);

  std::vector<uint8_t> palette, glyphs;
  const auto result = run_on_machine(dir.path(), [&] {
    // As at start-up: "Tunggu..." on the bottom line with the cursor behind it.
    con_goto(1, 25);
    dos_write_stdout("Tunggu...");
    kind.load();
    const BitmapFont& font = kind.size == 15 ? assets.menu_font : assets.quiz_font;
    palette.assign(font.palette, font.palette + 3 * bytes[41]);
    glyphs.assign(font.glyphs, font.glyphs + 95 * kind.size * kind.size);
    return 0;
  });

  if (expect == Expect::loads) {
    ASSERT_EQ(result.status, 0) << result.out;
    EXPECT_EQ(result.out, "Tunggu...");
    const size_t n = bytes[41];
    EXPECT_EQ(palette, std::vector<uint8_t>(bytes.begin() + 42, bytes.begin() + 42 + 3 * n));
    const size_t glyph_at = 46 + 3 * n;
    EXPECT_EQ(glyphs, std::vector<uint8_t>(bytes.begin() + glyph_at,
                                           bytes.begin() + glyph_at + glyphs.size()));
    return;
  }
  const char* message = expect == Expect::not_found    ? kind.not_found
                        : expect == Expect::unreadable ? kind.unreadable
                                                       : no_memory;
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, std::string("Tunggu...") + message);
  if (kind.size == 15) {
    // The menu font's loader writes behind "Tunggu..." on the screen as it stands.
    EXPECT_EQ(rtrim(result.screen[24]), std::string("Tunggu...") + message);
  } else {
    // The quiz font's goes through the fatal exit: a cleared screen, the message at the top.
    EXPECT_EQ(rtrim(result.screen[0]), message);
    for (int row = 1; row < 25; ++row) EXPECT_EQ(rtrim(result.screen[row]), "") << row;
  }
}

INSTANTIATE_TEST_SUITE_P(Fonts, FontLoad,
                         testing::Combine(testing::Values(&menu_kind, &quiz_kind),
                                          testing::ValuesIn(load_cases)),
                         [](const auto& info) {
                           std::string name = std::string(std::get<0>(info.param)->name) + "_" +
                                              std::get<1>(info.param).name;
                           for (char& ch : name)
                             if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

// The menus take the menu font's first four colours: a menu font with fewer is damaged. The quiz
// font's palette is never read, so one colour is enough for it.
TEST(FontLoad, TheMenuFontNeedsFourColoursTheQuizFontOne) {
  struct ColourCase {
    const FontKind* kind;
    int color_count;
    bool loads;
  };
  const ColourCase cases[] = {
      {&menu_kind, 1, false}, {&menu_kind, 3, false}, {&menu_kind, 4, true},
      {&quiz_kind, 1, true},  {&quiz_kind, 3, true},
  };
  for (const ColourCase& c : cases) {
    SCOPED_TRACE(std::string(c.kind->name) + " font, " + std::to_string(c.color_count) +
                 " colours");
    TempDir dir;
    dir.write(c.kind->file_name, font_file({c.color_count, c.kind->size, c.kind->size, {}}));
    const auto result = run_on_machine(dir.path(), [&] {
      c.kind->load();
      return 0;
    });
    EXPECT_EQ(result.status, c.loads ? 0 : 1);
    EXPECT_EQ(result.out, c.loads ? "" : c.kind->unreadable);
  }
}

TEST(FontLoad, GlyphBlockBeyondTheMemoryLimitEndsWithTheMemoryMessage) {
  for (const FontKind* kind : {&menu_kind, &quiz_kind}) {
    SCOPED_TRACE(kind->name);
    TempDir dir;
    dir.write(kind->file_name, whole(*kind));
    // Room for the palette, not for the glyphs.
    const auto result = run_on_machine(
        dir.path(),
        [&] {
          kind->load();
          return 0;
        },
        4096);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, no_memory);
  }
}

TEST(FontRelease, ReleaseMenuFontGivesBothBlocksBack) {
  TempDir dir;
  dir.write("BAHAMS.FNT", whole(menu_kind));
  // The limit holds the font once: a second block of its size fits only after the release.
  const uint32_t limit = 21375 + 16 + 64;
  for (bool release : {false, true}) {
    SCOPED_TRACE(release ? "released" : "kept");
    bool pointers_cleared = false;
    const auto result = run_on_machine(
        dir.path(),
        [&] {
          load_menu_font();
          if (release) release_menu_font();
          pointers_cleared = assets.menu_font.palette == nullptr &&
                             assets.menu_font.glyphs == nullptr;
          return dos_alloc(21375) != nullptr ? 0 : 3;
        },
        limit);
    EXPECT_EQ(result.status, release ? 0 : 3);
    EXPECT_EQ(pointers_cleared, release);
  }
}

// ---- Drawing -----------------------------------------------------------------------------------

struct DrawCase {
  const FontKind* kind;
  const char* text;
  int count;
  int x;
  int y;
};

const DrawCase draw_cases[] = {
    {&menu_kind, "TINGKAT KESULITAN", 17, 32, 10},
    {&menu_kind, "~~~~~~~~~~~~~~~~~", 17, 32, 25},  // the last glyph, as the underline
    {&menu_kind, "   A ^ B = ?", 12, 69, 90},       // leading blanks still advance
    {&menu_kind, "Ya / Tidak", 4, 84, 113},         // count shorter than the text
    {&menu_kind, " !}~", 4, 305 - 60, 225},         // first and last glyphs, at the page's edge
    {&menu_kind, "xyz", 0, 10, 10},                 // nothing at all
    {&menu_kind,
     "A\x7f"
     "B\x1f"
     "C",
     5, 6, 65},  // no glyph: nothing drawn, still advances
    {&quiz_kind, "123 ^ 4 = ????", 14, 9, 109},
    {&quiz_kind, "    ", 4, 107, 145},
    {&quiz_kind, "9", 1, 300, 220},
    {&quiz_kind,
     "\x80"
     "7",
     2, 20, 20},
};

void PrintTo(const DrawCase& c, std::ostream* os) {
  *os << c.kind->name << " \"" << std::string(c.text, c.count) << "\" at " << c.x << ", " << c.y;
}

class TextDrawing : public testing::TestWithParam<DrawCase> {};

TEST_P(TextDrawing, DrawsEachCharactersGlyphAtFullCellSteps) {
  const DrawCase& c = GetParam();
  const int size = c.kind->size;
  TempDir dir;
  dir.write(c.kind->file_name, font_file({4, size, size, {}}));
  constexpr int background = 250;  // no fixture glyph uses it
  std::vector<uint8_t> page(320 * 240);
  const auto result = run_on_machine(dir.path(), [&] {
    c.kind->load();
    vga_set_mode(4, 320, 240, 3);
    vga_clear(background);
    if (size == 15) draw_menu_text(c.text, c.count, c.x, c.y);
    else draw_quiz_text(c.text, c.count, c.x, c.y);
    for (int y = 0; y < 240; ++y)
      for (int x = 0; x < 320; ++x) page[y * 320 + x] = static_cast<uint8_t>(vga_get_pixel(x, y));
    return 0;
  });
  ASSERT_EQ(result.status, 0) << result.out;

  std::vector<uint8_t> expected(320 * 240, background);
  for (int i = 0; i < c.count; ++i) {
    const int g = static_cast<unsigned char>(c.text[i]) - 32;
    if (g < 0 || g > 94) continue;
    for (int r = 0; r < size; ++r)
      for (int col = 0; col < size; ++col) {
        const uint8_t p = kbassettest::fixture_glyph_pixel(g, r, col, size);
        if (p != 0) expected[(c.y + r) * 320 + c.x + size * i + col] = p;
      }
  }
  int wrong = 0;
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 320; ++x)
      if (page[y * 320 + x] != expected[y * 320 + x] && ++wrong <= 5)
        ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << int(page[y * 320 + x])
                      << ", expected " << int(expected[y * 320 + x]);
  EXPECT_EQ(wrong, 0);
}

INSTANTIATE_TEST_SUITE_P(Fonts, TextDrawing, testing::ValuesIn(draw_cases));

}  // namespace
