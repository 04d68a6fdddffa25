// Helpers of the screen tests: reading pixels of a Mode X page straight from the planes, the
// DAC as a whole, and a frame log kept by the recording host.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "machine_run.h"
#include "platform/machine.h"
#include "platform/vga.h"

namespace kbscreens {

// Pixel (x, y) of the page starting at plane offset `page_start` in a mode of `bytes_per_row`.
inline uint8_t page_pixel(const kbpc::Vga& vga, uint32_t page_start, int bytes_per_row, int x,
                          int y) {
  return vga.plane(x % 4)[(page_start + static_cast<uint32_t>(y * bytes_per_row + x / 4)) & 0xFFFF];
}

// True when every pixel of rows y1..y2 of the page is colour 0.
inline bool rows_black(const kbpc::Vga& vga, uint32_t page_start, int bytes_per_row, int y1,
                       int y2) {
  for (int p = 0; p < 4; ++p) {
    for (uint32_t i = page_start + y1 * bytes_per_row; i < page_start + (y2 + 1) * bytes_per_row;
         ++i) {
      if (vga.plane(p)[i & 0xFFFF] != 0) return false;
    }
  }
  return true;
}

using Dac = std::array<std::array<uint8_t, 3>, 256>;

inline Dac read_dac(const kbpc::Vga& vga) {
  Dac dac{};
  for (int i = 0; i < 256; ++i) dac[i] = vga.dac_colour(i);
  return dac;
}

// The 6-bit colours of a palette block, as the DAC holds them.
inline std::array<uint8_t, 3> triplet(const uint8_t* palette, int index_in_block) {
  return {palette[index_in_block * 3], palette[index_in_block * 3 + 1],
          palette[index_in_block * 3 + 2]};
}

// What the display showed at one frame.
struct FrameShown {
  uint64_t frame;
  uint32_t start;
  uint8_t pan;
};

}  // namespace kbscreens
