// Picture blits: the four planar passes put every pixel in its place, sprites skip colour 0.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "gfx_test_util.h"

namespace {

// About zero_share bytes in a hundred come out 0 and the rest lie in 1 to 255, so a sprite gets
// both holes and solid pixels. The fixed seed gives the same picture on each run; with a share of
// 30, a first draw of 0 to 29 modulo 100 makes the pixel 0.
std::vector<uint8_t> picture(int width, int height, int zero_share, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> p(static_cast<size_t>(width) * height);
  for (auto& b : p)
    b = (static_cast<int>(random() % 100) < zero_share) ? 0
                                                        : static_cast<uint8_t>(1 + random() % 255);
  return p;
}

}  // namespace

TEST(ModeXBlit, BlocksLandPixelForPixel) {
  struct Case {
    int x, y, width, height;
  };
  // The blocks differ in start plane (x & 3) and in width modulo 4. 317 + 3 and 0 + 320 end
  // exactly at the right edge, and y = 239 is the last row.
  const Case cases[] = {{0, 0, 320, 120}, {3, 5, 5, 3},    {6, 0, 1, 1},     {1, 1, 17, 9},
                        {2, 7, 83, 4},    {317, 10, 3, 2}, {0, 239, 320, 1}, {5, 20, 64, 64}};
  for (const Case& c : cases) {
    for (bool sprite : {false, true}) {
      const std::vector<uint8_t> pixels = picture(c.width, c.height, 30, c.width * 1000 + c.height);
      GfxMachine m;
      PageImage before, after;
      m.run([&] {
        vga_set_mode(4, 320, 240, 3);
        vga_set_active_page(1);
        // Noise under the block tells a skipped colour 0 from a painted one: on a cleared page
        // both would read 0.
        scramble_memory(m.vga(), 17);
        before = page_image(m.vga(), 1);
        if (sprite) {
          vga_put_sprite(pixels.data(), c.x, c.y, c.width, c.height);
        } else {
          vga_put_image(pixels.data(), c.x, c.y, c.width, c.height);
        }
        after = page_image(m.vga(), 1);
      });
      // The expected page starts as a copy of the old one, so a stray write outside the block
      // fails the comparison too.
      PageImage want = before;
      for (int j = 0; j < c.height; ++j) {
        for (int i = 0; i < c.width; ++i) {
          const uint8_t v = pixels[j * c.width + i];
          if (!sprite || v != 0) want.pixels[(c.y + j) * 320 + c.x + i] = v;
        }
      }
      EXPECT_TRUE(after == want) << (sprite ? "sprite " : "image ") << c.width << "x" << c.height
                                 << " at " << c.x << "," << c.y;
    }
  }
}

// Which plane bytes a blit writes: a 1 x 1 block at x = 6 is one byte of plane 2; a 5-pixel row
// at x = 3 puts source columns 0 and 4 in plane 3 and columns 1-3 one byte further right.
TEST(ModeXBlit, PlaneBytesWritten) {
  // The offset counts bytes within one plane, where neighbours are four pixels apart: x = 7 is
  // plane 3, offset 1.
  struct Byte {
    int plane;
    uint16_t offset;
    uint8_t value;
  };
  struct Case {
    int x, width;
    std::vector<uint8_t> pixels;
    std::vector<Byte> bytes;
  };
  const Case cases[] = {
      {6, 1, {42}, {{2, 1, 42}}},
      {3, 5, {10, 11, 12, 13, 14}, {{3, 0, 10}, {3, 1, 14}, {0, 1, 11}, {1, 1, 12}, {2, 1, 13}}},
      {0, 4, {1, 2, 3, 4}, {{0, 0, 1}, {1, 0, 2}, {2, 0, 3}, {3, 0, 4}}},
  };
  for (const Case& c : cases) {
    GfxMachine m;
    m.run([&] {
      vga_set_mode(4, 320, 240, 3);
      vga_put_image(c.pixels.data(), c.x, 0, c.width, 1);
    });
    int written = 0;
    for (int p = 0; p < 4; ++p) {
      // Counting non-zero bytes works because the mode set clears memory and no source pixel here
      // is 0; a stray non-zero byte in any plane raises the count.
      for (int i = 0; i < kbpc::Vga::kPlaneSize; ++i) written += m.vga().plane(p)[i] != 0;
    }
    EXPECT_EQ(written, static_cast<int>(c.bytes.size())) << "x " << c.x;
    for (const Byte& b : c.bytes)
      EXPECT_EQ(m.vga().plane(b.plane)[b.offset], b.value) << "x " << c.x << " plane " << b.plane;
  }
}

TEST(ModeXBlit, AllZeroSpriteChangesNothingAndAllZeroImagePaints) {
  const std::vector<uint8_t> zeros(40 * 10, 0);
  for (bool sprite : {true, false}) {
    GfxMachine m;
    PageImage before, after;
    m.run([&] {
      vga_set_mode(4, 320, 240, 3);
      vga_clear(8);
      before = page_image(m.vga(), 0);
      if (sprite) {
        vga_put_sprite(zeros.data(), 13, 4, 40, 10);
      } else {
        vga_put_image(zeros.data(), 13, 4, 40, 10);
      }
      after = page_image(m.vga(), 0);
    });
    if (sprite) {
      EXPECT_TRUE(before == after);
    } else {
      // 40 x 10 zeros over colour 8 change 400 pixels. The last one is at (13 + 39, 4 + 9) = (52,
      // 13), and x = 53 keeps the background.
      EXPECT_EQ(changed_pixels(before, after).size(), 400u);
      EXPECT_EQ(after.at(13, 4), 0);
      EXPECT_EQ(after.at(52, 13), 0);
      EXPECT_EQ(after.at(53, 13), 8);
    }
  }
}

TEST(ModeXBlit, EmptyOrNegativeSizesDrawNothing) {
  // Colour 7 differs from the cleared page, so a single pixel drawn by one of the four calls would
  // show.
  const std::vector<uint8_t> pixels(16, 7);
  GfxMachine m;
  PageImage before, after;
  m.run([&] {
    vga_set_mode(4, 320, 240, 3);
    before = page_image(m.vga(), 0);
    vga_put_image(pixels.data(), 0, 0, 0, 4);
    vga_put_image(pixels.data(), 0, 0, 4, 0);
    vga_put_sprite(pixels.data(), 0, 0, -4, 4);
    vga_put_sprite(pixels.data(), 0, 0, 4, -1);
    after = page_image(m.vga(), 0);
  });
  EXPECT_TRUE(before == after);
}
