// PNG reading and writing for the art converters: RGBA input, 8-bit indexed output whose pixel
// values are the colour indices the program uses and whose PLTE holds the DAC colours.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/vga_registers.h"

namespace kbart {

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;  // 4 bytes a pixel, straight (not premultiplied) alpha
};

struct IndexedImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;     // one colour index a pixel, row by row
  std::array<Rgb, 256> palette{};  // missing PLTE entries read as black
  int palette_entries = 0;         // how many entries the file's PLTE held
};

// Each returns false and sets error to a readable message on failure.
bool read_rgba_png(const std::string& path, RgbaImage& out, std::string& error);
bool read_indexed_png(const std::string& path, IndexedImage& out, std::string& error);
bool write_indexed_png(const std::string& path, const IndexedImage& image, std::string& error);

// 8-bit component of a 6-bit DAC value, as the PLTE stores it: the VGA's own rule.
using vga::dac_to_8bit;
// Nearest 6-bit DAC value of an 8-bit component.
inline uint8_t to_dac(uint8_t c8) { return static_cast<uint8_t>((c8 * 63 + 127) / 255); }

}  // namespace kbart
