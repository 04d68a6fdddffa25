// The data files the build made (build/run): both fonts and the four level picture files keep
// their format and the level table, and the program's own readers take them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "asset_fixtures.h"
#include "assets/assets.h"
#include "assets/level_table.h"
#include "btm_file.h"
#include "fnt_file.h"

namespace {

const std::filesystem::path run_dir = KB_RUN_DIR;

struct BuiltFont {
  const char* file_name;
  int size;
  const char* notice;
  std::vector<uint8_t> allowed;  // the colour indices glyph pixels may have (0 = transparent)
  uint8_t edge;                  // the outline or shadow colour, not part of the glyph's body
  void (*load)();
};

std::vector<uint8_t> range(int first, int last) {
  std::vector<uint8_t> v;
  for (int i = first; i <= last; ++i) v.push_back(static_cast<uint8_t>(i));
  return v;
}

const BuiltFont built_fonts[] = {
    {"BAHAMS.FNT", 15, kbtool::kMenuFontNotice, range(0, 4), 4, load_menu_font},
    {"ARIAL.FNT", 20, kbtool::kQuizFontNotice,
     [] {
       auto v = range(250, 255);
       v.insert(v.begin(), 0);
       return v;
     }(),
     251, load_quiz_font},
};

void PrintTo(const BuiltFont& f, std::ostream* os) { *os << f.file_name; }

// Connected areas (4-neighbour) of a glyph's body pixels, as bounding boxes.
struct Box {
  int left, top, right, bottom;
};
std::vector<Box> body_areas(const kbtool::FntFont& font, char c, uint8_t edge) {
  const int n = font.glyph_width;
  const uint8_t* g = font.glyph(c);
  std::vector<int> seen(n * n, 0);
  std::vector<Box> boxes;
  for (int start = 0; start < n * n; ++start) {
    if (g[start] == 0 || g[start] == edge || seen[start]) continue;
    Box box{n, n, -1, -1};
    std::vector<int> stack{start};
    seen[start] = 1;
    while (!stack.empty()) {
      const int at = stack.back();
      stack.pop_back();
      const int x = at % n, y = at / n;
      box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x),
             std::max(box.bottom, y)};
      const int next[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
      for (const auto& p : next) {
        if (p[0] < 0 || p[1] < 0 || p[0] >= n || p[1] >= n) continue;
        const int i = p[1] * n + p[0];
        if (g[i] != 0 && g[i] != edge && !seen[i]) {
          seen[i] = 1;
          stack.push_back(i);
        }
      }
    }
    boxes.push_back(box);
  }
  std::sort(boxes.begin(), boxes.end(), [](const Box& a, const Box& b) { return a.top < b.top; });
  return boxes;
}

class BuiltFontFile : public testing::TestWithParam<BuiltFont> {};

TEST_P(BuiltFontFile, KeepsTheFormatAndDrawsEveryCharacter) {
  const BuiltFont& f = GetParam();
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(kbtool::read_whole_file((run_dir / f.file_name).string(), bytes))
      << f.file_name << " was not built into " << run_dir;
  kbtool::FntFont font;
  std::string error;
  ASSERT_TRUE(kbtool::parse_fnt(bytes, font, error)) << error;
  EXPECT_EQ(font.notice, f.notice);
  EXPECT_EQ(font.glyph_width, f.size);
  EXPECT_EQ(font.glyph_height, f.size);
  ASSERT_GE(font.palette.size(), 3u * 4);
  for (uint8_t c : font.palette) EXPECT_LE(c, 63);
  EXPECT_EQ(bytes.size(), 46 + font.palette.size() + 95u * f.size * f.size);

  for (int ch = 32; ch <= 126; ++ch) {
    SCOPED_TRACE(std::string("character '") + char(ch) + "'");
    const uint8_t* g = font.glyph(static_cast<char>(ch));
    int ink = 0, left = f.size, right = -1;
    for (int i = 0; i < f.size * f.size; ++i) {
      ASSERT_NE(std::find(f.allowed.begin(), f.allowed.end(), g[i]), f.allowed.end())
          << "colour " << int(g[i]) << " at " << i;
      if (g[i] != 0) {
        ++ink;
        left = std::min(left, i % f.size);
        right = std::max(right, i % f.size);
      }
    }
    if (ch == ' ') {
      EXPECT_EQ(ink, 0);
    } else {
      EXPECT_GT(ink, 0);
      // Centred: the free columns on the two sides differ by at most two (a shadow's column).
      if (ch != '~') {
        EXPECT_LE(std::abs(left - (f.size - 1 - right)), 2) << left << " " << right;
      }
    }
  }
  // '~' is a bar across the whole cell, so that a row of them is one unbroken line.
  const uint8_t* bar = font.glyph('~');
  bool full_row = false;
  for (int r = 0; r < f.size; ++r)
    full_row = full_row || std::all_of(bar + r * f.size, bar + (r + 1) * f.size,
                                       [&](uint8_t p) { return p != 0 && p != f.edge; });
  EXPECT_TRUE(full_row);
  // '^' is the division sign: a dot, a wider bar, a dot, one above the other.
  const std::vector<Box> parts = body_areas(font, '^', f.edge);
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_LT(parts[0].bottom, parts[1].top);
  EXPECT_LT(parts[1].bottom, parts[2].top);
  EXPECT_GT(parts[1].right - parts[1].left, 2 * (parts[0].right - parts[0].left));
  EXPECT_GT(parts[1].right - parts[1].left, 2 * (parts[2].right - parts[2].left));
  // The program's loader takes it.
  const auto result = kbassettest::run_on_machine(run_dir, [&] {
    f.load();
    return 0;
  });
  EXPECT_EQ(result.status, 0) << result.out;
}

INSTANTIATE_TEST_SUITE_P(Built, BuiltFontFile, testing::ValuesIn(built_fonts),
                         [](const auto& info) {
                           return std::string(info.param.size == 15 ? "menu" : "quiz");
                         });

TEST(BuiltFonts, MenuLetteringAndHelpLineColourIsBright) {
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(kbtool::read_whole_file((run_dir / "BAHAMS.FNT").string(), bytes));
  kbtool::FntFont font;
  std::string error;
  ASSERT_TRUE(kbtool::parse_fnt(bytes, font, error)) << error;
  // The menus load red and green only; colour 3 (the help line) is the brightest of the four.
  auto brightness = [&](int colour) {
    return font.palette[(colour - 1) * 3] + font.palette[(colour - 1) * 3 + 1];
  };
  EXPECT_GE(brightness(3), 100);
  for (int colour : {1, 2, 4}) EXPECT_LT(brightness(colour), brightness(3)) << colour;
}

std::vector<int> drawn_pictures;
void count_draw(int picture, const uint8_t*) { drawn_pictures.push_back(picture); }

class BuiltLevelFile : public testing::TestWithParam<int> {};

TEST_P(BuiltLevelFile, MatchesTheLevelTableAndLoads) {
  const int level = GetParam();
  const LevelSpec& level_row = level_spec(level);
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(kbtool::read_whole_file((run_dir / level_row.file_name).string(), bytes))
      << level_row.file_name << " was not built into " << run_dir;
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + std::min<size_t>(41, bytes.size())),
            kbtool::level_notice(level));
  std::vector<kbtool::LevelPictureEntry> entries;
  std::string error;
  ASSERT_TRUE(kbtool::parse_level_file(bytes, level, entries, error)) << error;
  for (int k = 1; k <= 10; ++k) {
    const LevelPicturePlace& place = level_row.pictures[k - 1];
    const kbtool::LevelPictureEntry& e = entries[k - 1];
    EXPECT_EQ(e.color_count, level_range_size(place)) << "picture " << k;
    EXPECT_EQ(e.width_word, place.width) << "picture " << k;
    EXPECT_EQ(e.height_word, place.height) << "picture " << k;
    // Something of the picture is drawn, and in more than one colour.
    std::vector<bool> used(256, false);
    for (uint8_t p : e.pixels) used[p] = true;
    EXPECT_GE(std::count(used.begin() + 1, used.end(), true), 3) << "picture " << k;
  }
  drawn_pictures.clear();
  const auto result = kbassettest::run_on_machine(run_dir, [&] {
    read_level_pictures(level, count_draw);
    return 0;
  });
  EXPECT_EQ(result.status, 0) << result.out;
  EXPECT_EQ(drawn_pictures, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
}

INSTANTIATE_TEST_SUITE_P(Built, BuiltLevelFile, testing::Values(1, 2, 3, 4),
                         [](const auto& info) { return "L" + std::to_string(info.param); });

}  // namespace
