// 8 x 8 text: the glyph chosen for a code, the pixels and planes of a cell at each alignment,
// transparent cells, and the character count of a text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gfx_test_util.h"

namespace {

// Two test fonts whose glyphs all differ: row r of glyph n of the low table is one pattern, of
// the high table another; glyph 32 of the low table is blank like a space.
struct TestFonts {
  std::vector<uint8_t> low = std::vector<uint8_t>(1024), high = std::vector<uint8_t>(1024);
  TestFonts() {
    for (int n = 0; n < 128; ++n) {
      for (int r = 0; r < 8; ++r) {
        low[n * 8 + r] = static_cast<uint8_t>((n * 37 + r * 11 + 1) ^ (r << 5));
        high[n * 8 + r] = static_cast<uint8_t>((n * 53 + r * 29 + 7) ^ 0xA5);
      }
    }
    for (int r = 0; r < 8; ++r) low[32 * 8 + r] = 0;
  }
  void install() const {
    vga_set_font(low.data(), 0);
    vga_set_font(high.data(), 1);
  }
};

const TestFonts kFonts;

constexpr uint8_t kPage = 99;  // colour of the page before the text is drawn

// The 8 x 8 glyph as it should appear: foreground where a bit is set, else background (or the
// page colour when the cell is transparent).
void expect_cell(const PageImage& img, const uint8_t* glyph, int x, int y, int fg, int bg,
                 const std::string& what) {
  for (int r = 0; r < 8; ++r) {
    for (int c = 0; c < 8; ++c) {
      const bool ink = (glyph[r] >> (7 - c)) & 1;
      ASSERT_EQ(img.at(x + c, y + r), ink ? fg : bg) << what << " pixel " << c << "," << r;
    }
  }
}

template <typename Draw>
std::pair<PageImage, PageImage> draw_on_page(Draw draw) {
  GfxMachine m;
  PageImage before, after;
  m.run([&] {
    vga_set_mode(4, 320, 240, 3);
    kFonts.install();
    vga_clear(kPage);
    before = page_image(m.vga(), 0);
    draw();
    after = page_image(m.vga(), 0);
  });
  return {before, after};
}

}  // namespace

TEST(ModeXText, GlyphChosenByTheHighBit) {
  struct Case {
    int code;
    const uint8_t* glyph;
  };
  const Case cases[] = {{65, &kFonts.low[65 * 8]},   {200, &kFonts.high[72 * 8]},
                        {0, kFonts.low.data()},      {127, &kFonts.low[127 * 8]},
                        {128, kFonts.high.data()},   {255, &kFonts.high[127 * 8]},
                        {0x141, &kFonts.low[65 * 8]}};  // the low byte of the code
  for (const Case& c : cases) {
    auto [before, after] = draw_on_page([&] { vga_draw_char(c.code, 40, 16, 1, 2); });
    expect_cell(after, c.glyph, 40, 16, 1, 2, "code " + std::to_string(c.code));
  }
}

TEST(ModeXText, CellsAtEveryAlignmentTouchOnlyTheirPixels) {
  for (int x : {16, 17, 18, 19, 20, 3}) {
    for (bool opaque : {true, false}) {
      auto [before, after] = draw_on_page([&] {
        if (opaque) {
          vga_draw_char('K', x, 9, 1, 2);
        } else {
          vga_draw_char_clear('K', x, 9, 1);
        }
      });
      const std::string what = "x " + std::to_string(x) + (opaque ? " opaque" : " clear");
      expect_cell(after, &kFonts.low['K' * 8], x, 9, 1, opaque ? 2 : kPage, what);
      for (auto [px, py] : changed_pixels(before, after)) {
        ASSERT_TRUE(px >= x && px < x + 8 && py >= 9 && py < 17)
            << what << " changed " << px << "," << py;
      }
    }
  }
}

TEST(ModeXText, ClearCellOfASpaceChangesNothing) {
  auto [before, after] = draw_on_page([] { vga_draw_char_clear(' ', 17, 30, 1); });
  EXPECT_TRUE(before == after);
}

TEST(ModeXText, TextStopsAtCountOrAtTheTerminatingZero) {
  struct Case {
    const char* text;
    int count;
    int drawn;
  };
  const Case cases[] = {{"AB", 0, 0},    {"AB", 5, 2}, {"ABCDE", 2, 2},
                        {"ABCDE", 5, 5}, {"", 3, 0},   {"ABC", -1, 0}};
  for (const Case& c : cases) {
    for (bool opaque : {true, false}) {
      auto [before, after] = draw_on_page([&] {
        if (opaque) {
          vga_draw_text(c.text, c.count, 13, 20, 1, 2);
        } else {
          vga_draw_text_clear(c.text, c.count, 13, 20, 1);
        }
      });
      for (int i = 0; i < c.drawn; ++i) {
        expect_cell(after, &kFonts.low[static_cast<uint8_t>(c.text[i]) * 8], 13 + 8 * i, 20, 1,
                    opaque ? 2 : kPage, std::string(c.text) + " char " + std::to_string(i));
      }
      for (auto [px, py] : changed_pixels(before, after)) {
        ASSERT_TRUE(px >= 13 && px < 13 + 8 * c.drawn && py >= 20 && py < 28)
            << c.text << " count " << c.count << " changed " << px << "," << py;
      }
    }
  }
}

TEST(ModeXText, SetFontReplacesTheTableChosenByBit0) {
  const std::vector<uint8_t> other(1024, 0xF0);
  for (int which : {0, 1, 2, 3, -1}) {
    const bool high = (which & 1) != 0;
    auto [before, after] = draw_on_page([&] {
      vga_set_font(other.data(), which);
      vga_draw_char(130, 0, 0, 1, 2);
      vga_draw_char(65, 8, 0, 1, 2);
    });
    const std::string what = "which " + std::to_string(which);
    expect_cell(after, high ? &other[2 * 8] : &kFonts.high[2 * 8], 0, 0, 1, 2, what + ", code 130");
    expect_cell(after, high ? &kFonts.low[65 * 8] : &other[65 * 8], 8, 0, 1, 2, what + ", code 65");
  }
}
