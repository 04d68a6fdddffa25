// Small PNG reading and writing for the asset tools: 8-bit indexed pictures (pixel value = colour
// index, PLTE = the colours) and plain RGB pictures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kbtool {

struct IndexedPng {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;   // one colour index a pixel, row by row
  std::vector<uint8_t> palette;  // 8-bit red, green, blue per PLTE entry, as many as the file has
  int palette_entries() const { return static_cast<int>(palette.size() / 3); }
};

struct RgbPng {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;  // 3 bytes a pixel, row by row
};

// Reads an 8-bit palette PNG. Any other kind of PNG (grey, RGB, fewer bits per index) is refused:
// the pixel values would not be colour indices. On failure returns false with a message.
bool read_indexed_png(const std::string& path, IndexedPng& out, std::string& error);

bool write_indexed_png(const std::string& path, const IndexedPng& image, std::string& error);
bool write_rgb_png(const std::string& path, const RgbPng& image, std::string& error);

// An 8-bit component as a 6-bit DAC component (the top six bits; the other way is the VGA's
// vga::dac_to_8bit).
inline uint8_t dac8_to_6(uint8_t c8) { return static_cast<uint8_t>(c8 >> 2); }

}  // namespace kbtool
