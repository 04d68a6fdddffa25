// Pixels, rectangles, lines and rectangle copies: the pixels each call sets, and nothing else.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <set>
#include <vector>

#include "gfx_test_util.h"

namespace {

using Pixels = std::vector<std::pair<int, int>>;

// The pixels a drawing call changes on a page of colour 0, drawn in colour 5 on page 1 of the
// 320 x 240 three-page mode; the other pages must stay untouched.
template <typename Draw>
Pixels pixels_drawn(Draw draw) {
  // The body returns nothing, so its results leave through captured variables. Only pixels whose
  // value changes are found, which is why the page must start at colour 0 and the caller must draw
  // in colour 5.
  GfxMachine m;
  Pixels out;
  bool others_untouched = true;
  m.run([&] {
    vga_set_mode(4, 320, 240, 3);
    vga_set_active_page(1);
    // The snapshots must follow the mode set, because page_image takes the page starts and the row
    // length from modex.
    const PageImage before = page_image(m.vga(), 1);
    const PageImage page0 = page_image(m.vga(), 0), page2 = page_image(m.vga(), 2);
    draw();
    const PageImage after = page_image(m.vga(), 1);
    out = changed_pixels(before, after);
    for (auto [x, y] : out) EXPECT_EQ(after.at(x, y), 5);
    others_untouched = page_image(m.vga(), 0) == page0 && page_image(m.vga(), 2) == page2;
  });
  EXPECT_TRUE(others_untouched);
  // Order by row, then by column, the same order that rectangle() and sorted() give, so that the
  // lists can be compared with ==.
  std::sort(out.begin(), out.end(), [](auto a, auto b) {
    return a.second != b.second ? a.second < b.second : a.first < b.first;
  });
  return out;
}

// Both corners belong to the rectangle, and the pixels come out in row order without sorting:
// (3,3) to (4,4) gives (3,3), (4,3), (3,4), (4,4).
Pixels rectangle(int left, int top, int right, int bottom) {
  Pixels out;
  for (int y = top; y <= bottom; ++y) {
    for (int x = left; x <= right; ++x) out.emplace_back(x, y);
  }
  return out;
}

// Expected line pixels are written in the order that is easiest to read, which need not be row
// order; this brings them into the order of pixels_drawn().
Pixels sorted(Pixels p) {
  std::sort(p.begin(), p.end(), [](auto a, auto b) {
    return a.second != b.second ? a.second < b.second : a.first < b.first;
  });
  return p;
}

}  // namespace

TEST(ModeXDraw, PutAndGetPixelInEveryPlane) {
  GfxMachine m;
  std::vector<int> read;
  m.run([&] {
    vga_set_mode(4, 320, 240, 3);
    vga_set_active_page(2);
    // Eight neighbouring columns use each plane twice: 100 & 3 is 0 and 107 & 3 is 3.
    for (int x = 0; x < 8; ++x) vga_put_pixel(100 + x, 7, 10 + x);
    for (int x = 0; x < 8; ++x) read.push_back(vga_get_pixel(100 + x, 7));
  });
  EXPECT_EQ(read, (std::vector<int>{10, 11, 12, 13, 14, 15, 16, 17}));
  // Memory is read directly as well, since put and get could agree with each other and both use a
  // wrong place. Page 2 starts at 2 x 80 x 240 = 38400.
  for (int x = 0; x < 8; ++x) EXPECT_EQ(pixel_at(m.vga(), 38400, 80, 100 + x, 7), 10 + x);
  EXPECT_EQ(pixel_at(m.vga(), 0, 80, 100, 7), 0);
}

TEST(ModeXDraw, ClearFillsOnlyTheActivePage) {
  GfxMachine m;
  PageImage page0, page1, page2;
  m.run([&] {
    vga_set_mode(4, 320, 240, 3);
    vga_set_active_page(1);
    // The active page is the middle one, so a fill that starts too early or runs too long would
    // reach page 0 or page 2.
    vga_clear(0x3C);
    page0 = page_image(m.vga(), 0);
    page1 = page_image(m.vga(), 1);
    page2 = page_image(m.vga(), 2);
  });
  EXPECT_TRUE(
      std::all_of(page1.pixels.begin(), page1.pixels.end(), [](uint8_t p) { return p == 0x3C; }));
  EXPECT_TRUE(
      std::all_of(page0.pixels.begin(), page0.pixels.end(), [](uint8_t p) { return p == 0; }));
  EXPECT_TRUE(
      std::all_of(page2.pixels.begin(), page2.pixels.end(), [](uint8_t p) { return p == 0; }));
}

TEST(ModeXDraw, FillRectCoversBothCornersInAnyOrder) {
  struct Case {
    int x1, y1, x2, y2;
    int left, top, right, bottom;
  };
  // The first four numbers go to the call, the last four are the same corners in order. The cases
  // follow the byte columns of four pixels: x = 1 to 14 has columns 0 and 3 in part and columns 1
  // and 2 whole.
  const Case cases[] = {
      {5, 7, 5, 7, 5, 7, 5, 7},      // one pixel
      {9, 20, 2, 10, 2, 10, 9, 20},  // reversed corners
      {2, 10, 9, 20, 2, 10, 9, 20},
      {1, 0, 2, 0, 1, 0, 2, 0},          // one byte column, planes 1 and 2
      {4, 0, 11, 0, 4, 0, 11, 0},        // two whole columns
      {3, 3, 4, 4, 3, 3, 4, 4},          // two edge columns, nothing between
      {1, 5, 14, 6, 1, 5, 14, 6},        // both edges and whole columns
      {0, 0, 319, 239, 0, 0, 319, 239},  // the whole page
      {319, 239, 318, 0, 318, 0, 319, 239},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pixels_drawn([&] { vga_fill_rect(c.x1, c.y1, c.x2, c.y2, 5); }),
              rectangle(c.left, c.top, c.right, c.bottom))
        << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
  }
}

TEST(ModeXDraw, LinesDrawTheSteppedPixels) {
  struct Case {
    int x1, y1, x2, y2;
    Pixels pixels;
  };
  // Worked for (0,0) to (10,3): the step is about 19660 of 65536 and the fraction starts at 32768.
  // At x = 1 the sum is 52428, still row 0; at x = 2 it is 72088, row 1; at x = 6 it passes
  // 131072, row 2; at x = 9 it passes 196608, row 3. The reversed line lists the same pixels.
  const Case cases[] = {
      {0,
       0,
       10,
       3,
       {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 2}, {7, 2}, {8, 2}, {9, 3}, {10, 3}}},
      {10,
       3,
       0,
       0,
       {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 2}, {7, 2}, {8, 2}, {9, 3}, {10, 3}}},
      {0,
       0,
       3,
       10,
       {{0, 0}, {0, 1}, {1, 2}, {1, 3}, {1, 4}, {1, 5}, {2, 6}, {2, 7}, {2, 8}, {3, 9}, {3, 10}}},
      {5, 0, 0, 5, {{5, 0}, {4, 1}, {3, 2}, {2, 3}, {1, 4}, {0, 5}}},
      {0, 5, 5, 0, {{5, 0}, {4, 1}, {3, 2}, {2, 3}, {1, 4}, {0, 5}}},
      // Half a step: the x-major step (H x 65535 / D) falls just short and moves late, the
      // y-major one (D x 65536 / H) is exact and moves early; the fraction starts at one half.
      {0, 0, 2, 1, {{0, 0}, {1, 0}, {2, 1}}},
      {2, 0, 0, 1, {{2, 0}, {1, 0}, {0, 1}}},
      {0, 0, 1, 2, {{0, 0}, {1, 1}, {1, 2}}},
      {0, 0, 1, 4, {{0, 0}, {0, 1}, {1, 2}, {1, 3}, {1, 4}}},
      {7, 2, 7, 6, {{7, 2}, {7, 3}, {7, 4}, {7, 5}, {7, 6}}},  // vertical, either way
      {7, 6, 7, 2, {{7, 2}, {7, 3}, {7, 4}, {7, 5}, {7, 6}}},
      {9, 4, 2, 4, {{2, 4}, {3, 4}, {4, 4}, {5, 4}, {6, 4}, {7, 4}, {8, 4}, {9, 4}}},  // horizontal
      {5, 1, 6, 1, {{5, 1}, {6, 1}}},
      {12, 12, 12, 12, {{12, 12}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pixels_drawn([&] { vga_line(c.x1, c.y1, c.x2, c.y2, 5); }), sorted(c.pixels))
        << c.x1 << "," << c.y1 << " -> " << c.x2 << "," << c.y2;
  }
}

// Any line: both end points, one pixel per step of the longer axis, each step moving at most
// one pixel on the shorter one, and the same pixels whichever end comes first.
TEST(ModeXDraw, LinesReachTheirEndPointsEitherWay) {
  std::mt19937 random(2024);
  for (int n = 0; n < 40; ++n) {
    // The seed is fixed and the four draws happen in the order written, so the same 40 lines are
    // tested on each run.
    const int x1 = random() % 320, y1 = random() % 240, x2 = random() % 320, y2 = random() % 240;
    const Pixels forward = pixels_drawn([&] { vga_line(x1, y1, x2, y2, 5); });
    const Pixels backward = pixels_drawn([&] { vga_line(x2, y2, x1, y1, 5); });
    EXPECT_EQ(forward, backward) << x1 << "," << y1 << " " << x2 << "," << y2;
    const std::set<std::pair<int, int>> set(forward.begin(), forward.end());
    EXPECT_TRUE(set.count({x1, y1}) && set.count({x2, y2}))
        << x1 << "," << y1 << " " << x2 << "," << y2;
    // The longer axis decides the count, both ends included: a line over 10 columns and 3 rows has
    // max(10, 3) + 1 = 11 pixels.
    EXPECT_EQ(forward.size(),
              static_cast<size_t>(std::max(std::abs(x2 - x1), std::abs(y2 - y1)) + 1));
  }
}

TEST(ModeXDraw, CopyRectRefusals) {
  struct Case {
    const char* why;
    int source, x1, y1, x2, y2, destination, dx, dy;
  };
  // Apart from the first case, the left columns of source and destination share a plane, so the
  // refusal comes from the reason named. In the first, 5 & 3 is 1 but 6 & 3 is 2.
  const Case cases[] = {
      {"planes differ", 2, 5, 0, 9, 0, 0, 6, 0},
      {"source page = page count", 3, 0, 0, 3, 0, 0, 0, 0},
      {"destination page = page count", 0, 0, 0, 3, 0, 3, 0, 0},
      {"negative page", -1, 0, 0, 3, 0, 0, 0, 0},
      {"x2 below x1", 1, 9, 0, 5, 0, 0, 9, 0},
      {"y2 below y1", 1, 4, 9, 8, 2, 0, 4, 0},
  };
  for (const Case& c : cases) {
    GfxMachine m;
    // A start value of 1 makes sure that the 0 checked below was returned by the call.
    int result = 1;
    std::vector<PageImage> before, after;
    m.run([&] {
      vga_set_mode(4, 320, 240, 3);
      // With noise that differs between the pages, a copy made in spite of the refusal would be
      // seen.
      scramble_memory(m.vga(), 5);
      for (int p = 0; p < 3; ++p) before.push_back(page_image(m.vga(), p));
      result = vga_copy_rect(c.source, c.x1, c.y1, c.x2, c.y2, c.destination, c.dx, c.dy);
      for (int p = 0; p < 3; ++p) after.push_back(page_image(m.vga(), p));
    });
    EXPECT_EQ(result, 0) << c.why;
    EXPECT_TRUE(before == after) << c.why;
  }
}

TEST(ModeXDraw, CopyRectCopiesExactlyTheRectangle) {
  struct Case {
    int source, x1, y1, x2, y2, destination, dx, dy;
  };
  // Each destination column has the same x & 3 as its source: 5 and 9 are both plane 1, 3 and 47
  // both plane 3. Without that the copy is refused, as the test above shows.
  const Case cases[] = {
      {2, 5, 0, 9, 0, 0, 9, 0},      // spans a byte column boundary
      {1, 1, 3, 2, 9, 0, 101, 50},   // one byte column, planes 1-2
      {1, 0, 0, 319, 239, 2, 0, 0},  // a whole page
      {0, 3, 10, 100, 20, 1, 47, 200},
      {1, 4, 4, 11, 5, 1, 40, 100},  // whole columns only, same page
      {1, 6, 6, 6, 6, 0, 2, 7},      // one pixel
  };
  for (const Case& c : cases) {
    GfxMachine m;
    int result = 0;
    std::vector<PageImage> before, after;
    uint8_t bit_mask = 0;
    m.run([&] {
      vga_set_mode(4, 320, 240, 3);
      scramble_memory(m.vga(), 9);
      for (int p = 0; p < 3; ++p) before.push_back(page_image(m.vga(), p));
      result = vga_copy_rect(c.source, c.x1, c.y1, c.x2, c.y2, c.destination, c.dx, c.dy);
      for (int p = 0; p < 3; ++p) after.push_back(page_image(m.vga(), p));
      // Register 8 is the VGA bit mask. Left at 0 after a copy through the latches, it would make
      // later pixel writes store the latch contents in place of their own data.
      bit_mask = m.vga().graphics_reg(8);
    });
    EXPECT_NE(result, 0);
    EXPECT_EQ(bit_mask, 0xFF);
    PageImage want = before[c.destination];
    for (int y = c.y1; y <= c.y2; ++y) {
      for (int x = c.x1; x <= c.x2; ++x) {
        // Source pixels come from the snapshot taken before the copy, so this also holds when both
        // rectangles are on one page. In the first case x = 5 goes to 9 and x = 9 goes to 13.
        want.pixels[(c.dy + y - c.y1) * 320 + c.dx + x - c.x1] = before[c.source].at(x, y);
      }
    }
    for (int p = 0; p < 3; ++p) {
      const PageImage& expected = p == c.destination ? want : before[p];
      EXPECT_TRUE(after[p] == expected) << "copy from " << c.x1 << "," << c.y1 << " page " << p;
    }
  }
}
