// PNG files of shown frames (libpng): written by the headless runner, read back by tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kbfront {

// Writes width x height pixels (0x00RRGGBB, row by row) as an 8-bit RGB PNG.
// Returns false with a message when the file cannot be written.
bool write_png(const std::filesystem::path& path, int width, int height,
               const std::vector<uint32_t>& pixels, std::string& error);

struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;  // 0x00RRGGBB, row by row
  uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// Reads any PNG (palette, grey, alpha and 16-bit files are converted to 8-bit RGB).
bool read_png(const std::filesystem::path& path, RgbImage& out, std::string& error);

}  // namespace kbfront
