// The rendered frame against a model of the display read straight from the planes and the DAC,
// at every vector width the CPU offers (simd.h), for rows that fit the
// plane, rows that wrap past its end, odd widths and panned frames.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "vga_test_util.h"

namespace {

void random_dac(kbpc::Vga& v, std::mt19937& random) {
  v.port_write(0x3C8, 0);
  for (int i = 0; i < 3 * 256; ++i) v.port_write(0x3C9, static_cast<uint8_t>(random() & 63));
}

uint32_t model_pixel(const kbpc::Vga& v, uint32_t start, uint32_t row_step, int x, int y,
                     int shift) {
  const uint32_t pixel = static_cast<uint32_t>(x + shift);
  const uint32_t offset = (start + static_cast<uint32_t>(y) * row_step + pixel / 4) & 0xFFFF;
  const auto c = v.dac_colour(v.plane(pixel & 3)[offset]);
  return (uint32_t{vga::dac_to_8bit(c[0])} << 16) | (uint32_t{vga::dac_to_8bit(c[1])} << 8) |
         vga::dac_to_8bit(c[2]);
}

TEST(VgaRender, EveryPathGivesTheModelsColours) {
  struct Case {
    uint16_t start;
    uint8_t offset;  // CRTC 13h: row step in words
    uint8_t pan;
    uint8_t horizontal_end;  // CRTC 01h: characters shown - 1 (width = 4 x (value + 1))
  };
  const Case cases[] = {
      {0, 40, 0, 0x4F},       // 320 wide, every row whole inside the plane
      {0xFF00, 40, 0, 0x4F},  // rows near the end of the plane wrap to its start
      {1234, 41, 0, 0x4F},    // a row step wider than the row
      {0, 40, 2, 0x4F},       // panned by one pixel
      {0, 45, 0, 0x59},       // 360 wide: a tail of columns after the 64-pixel blocks
      {0, 8, 0, 0x0F},        // 64 wide: exactly one block
      {0, 4, 0, 0x07},        // 32 wide: narrower than one block
  };
  for (kbpc::Simd simd : kbpc::kSimdLevels) {
    for (const Case& c : cases) {
      std::mt19937 random(c.start + c.offset);
      kbpc::Vga v(simd);
      mode_x_320x240(v);
      crtc(v, 0x11, 0x0C);  // registers 0-7 writable
      crtc(v, 0x01, c.horizontal_end);
      crtc(v, 0x13, c.offset);
      crtc(v, 0x0C, c.start >> 8);
      crtc(v, 0x0D, c.start & 0xFF);
      attr(v, 0x33, c.pan);
      v.latch_display_start();
      for (int p = 0; p < 4; ++p) {
        for (int i = 0; i < kbpc::Vga::kPlaneSize; ++i)
          v.plane(p)[i] = static_cast<uint8_t>(random());
      }
      random_dac(v, random);
      std::vector<uint32_t> rgb;
      v.render(rgb);
      const int width = v.shown_width(), height = v.shown_height();
      ASSERT_EQ(width, 4 * (c.horizontal_end + 1));
      ASSERT_EQ(rgb.size(), static_cast<size_t>(width) * height);
      for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
          ASSERT_EQ(rgb[static_cast<size_t>(y) * width + x],
                    model_pixel(v, c.start, c.offset * 2u, x, y, c.pan / 2))
              << "start " << c.start << " width " << width << " at " << x << "," << y << " ("
              << kbpc::simd_name(v.simd()) << ")";
        }
      }
    }
  }
}

}  // namespace
