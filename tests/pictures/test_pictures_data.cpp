// The compiled-in pictures and palettes as linked: colour ranges, black and zero blocks, the
// marks' colours, the seams of the two-half screens, and the low-score figure's last row.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "assets/pictures.h"

namespace {

struct Picture {
  const char* name;
  const uint8_t* pixels;
  int width, height;
  int first, last;
  bool no_zero;
};

const Picture kPictures[] = {
    {"opening title", opening_title_picture, 320, 120, 1, 254, true},
    {"opening credit", opening_credit_picture, 320, 120, 1, 228, true},
    {"closing caption", closing_caption, 150, 22, 1, 1, false},
    {"closing picture", closing_picture, 240, 180, 1, 253, true},
    {"result title", result_title_picture, 241, 54, 1, 19, false},
    {"podium", podium_picture, 160, 65, 20, 79, false},
    {"first place", first_place_figure, 84, 111, 100, 176, false},
    {"second place", second_place_figure, 58, 123, 100, 178, false},
    {"third place", third_place_figure, 68, 105, 100, 238, false},
    {"low score", low_score_figure, 45, 60, 100, 163, false},
    {"menu upper", menu_upper_picture, 320, 120, 6, 158, true},
    {"menu lower", menu_lower_picture, 320, 120, 5, 69, true},
    {"quiz background", quiz_background_picture, 320, 200, 0, 23, false},
    {"quiz mark A", quiz_mark_a, 30, 30, 237, 242, false},
    {"quiz mark B", quiz_mark_b, 30, 30, 243, 248, false},
};

struct Rgb {
  double r, g, b;
};

// Mean colour of a picture's pixels (colour 0 left out) through its palette of colours first...
Rgb mean_colour(const uint8_t* pixels, size_t count, const uint8_t* palette, int first) {
  Rgb sum{0, 0, 0};
  size_t n = 0;
  for (size_t i = 0; i < count; ++i) {
    if (pixels[i] == 0) continue;
    const uint8_t* c = &palette[(pixels[i] - first) * 3];
    sum.r += c[0], sum.g += c[1], sum.b += c[2];
    ++n;
  }
  if (n) sum.r /= n, sum.g /= n, sum.b /= n;
  return sum;
}

// Mean difference per component between a row of one half and a row of the other.
double row_difference(const uint8_t* row_a, const uint8_t* pal_a, int first_a, const uint8_t* row_b,
                      const uint8_t* pal_b, int first_b, int width) {
  double total = 0;
  for (int x = 0; x < width; ++x) {
    const uint8_t* a = &pal_a[(row_a[x] - first_a) * 3];
    const uint8_t* b = &pal_b[(row_b[x] - first_b) * 3];
    for (int k = 0; k < 3; ++k) total += std::abs(a[k] - b[k]);
  }
  return total / (width * 3.0);
}

}  // namespace

TEST(PicturesData, EveryPictureKeepsToItsColourRange) {
  for (const Picture& p : kPictures) {
    bool any_colour = false;
    for (int i = 0; i < p.width * p.height; ++i) {
      const int c = p.pixels[i];
      const bool ok = (c == 0 && !p.no_zero) || (c >= p.first && c <= p.last);
      ASSERT_TRUE(ok) << p.name << ": pixel " << i << " has colour " << c;
      any_colour = any_colour || c != 0;
    }
    EXPECT_TRUE(any_colour) << p.name << " is empty";
  }
}

TEST(PicturesData, PalettesAreSixBitAndTheirBlackPartsBlack) {
  struct Palette {
    const char* name;
    const uint8_t* bytes;
    size_t size;
  };
  const Palette palettes[] = {
      {"opening", opening_palette, sizeof opening_palette},
      {"caption colour", closing_caption_colour, sizeof closing_caption_colour},
      {"closing", closing_palette, sizeof closing_palette},
      {"result title", result_title_palette, sizeof result_title_palette},
      {"podium", podium_palette, sizeof podium_palette},
      {"band 1", figure_palette_band1, sizeof figure_palette_band1},
      {"band 2", figure_palette_band2, sizeof figure_palette_band2},
      {"band 3", figure_palette_band3, sizeof figure_palette_band3},
      {"band 4", figure_palette_band4, sizeof figure_palette_band4},
      {"menu", menu_palette, sizeof menu_palette},
      {"quiz base", quiz_base_palette, sizeof quiz_base_palette},
      {"mark A", quiz_mark_palette_a, sizeof quiz_mark_palette_a},
      {"mark B", quiz_mark_palette_b, sizeof quiz_mark_palette_b},
  };
  for (const Palette& p : palettes) {
    for (size_t i = 0; i < p.size; ++i) ASSERT_LE(p.bytes[i], 63) << p.name << " byte " << i;
  }
  // Quiz base palette: colours 24-50 black, so levels 2 to 4 load black there.
  for (size_t i = 23 * 3; i < sizeof quiz_base_palette; ++i)
    EXPECT_EQ(quiz_base_palette[i], 0) << i;
  // The opening palette's colour 255 is faded but no picture uses it.
  for (size_t i = 254 * 3; i < sizeof opening_palette; ++i) EXPECT_EQ(opening_palette[i], 0);
  // The caption's colour is not black: the caption must show when it fades in.
  EXPECT_GT(closing_caption_colour[0] + closing_caption_colour[1] + closing_caption_colour[2], 60);
  for (uint8_t b : palette_work_buffer) ASSERT_EQ(b, 0);
  for (uint8_t b : quiz_palette_work_buffer) ASSERT_EQ(b, 0);
}

TEST(PicturesData, MenuColoursFiveToEightCarryNoBlue) {
  // The try-again menu keeps the blue of colours 5-8 in its lettering, which the other menus
  // draw without blue.
  for (int c = 0; c < 4; ++c) EXPECT_EQ(menu_palette[c * 3 + 2], 0) << "colour " << 5 + c;
}

TEST(PicturesData, TickIsGreenAndCrossIsRed) {
  const Rgb tick = mean_colour(quiz_mark_a, 900, quiz_mark_palette_a, 237);
  const Rgb cross = mean_colour(quiz_mark_b, 900, quiz_mark_palette_b, 243);
  EXPECT_GT(tick.g, tick.r + 8);
  EXPECT_GT(tick.g, tick.b + 8);
  EXPECT_GT(cross.r, cross.g + 8);
  EXPECT_GT(cross.r, cross.b + 8);
}

TEST(PicturesData, HalvesOfOneScreenJoinWithoutASeam) {
  // Opening: title row 119 above credit row 0; menu: upper row 119 above lower row 0. The rows
  // next to the seam differ about as little as any two neighbouring rows of the same half.
  const double opening = row_difference(opening_title_picture + 119 * 320, opening_palette, 1,
                                        opening_credit_picture, opening_palette, 1, 320);
  const double opening_inside = row_difference(opening_credit_picture, opening_palette, 1,
                                               opening_credit_picture + 320, opening_palette, 1,
                                               320);
  EXPECT_LT(opening, opening_inside + 1.0);
  const double menu = row_difference(menu_upper_picture + 119 * 320, menu_palette, 5,
                                     menu_lower_picture, menu_palette, 5, 320);
  const double menu_inside = row_difference(menu_lower_picture, menu_palette, 5,
                                            menu_lower_picture + 320, menu_palette, 5, 320);
  EXPECT_LT(menu, menu_inside + 1.0);
}

TEST(PicturesData, LowScoreFigureLeavesItsLastRowEmpty) {
  // It is drawn at y 181 and is 60 rows high: its last row would lie below the 240-row page.
  for (int x = 0; x < 45; ++x) EXPECT_EQ(low_score_figure[59 * 45 + x], 0) << "x " << x;
}
