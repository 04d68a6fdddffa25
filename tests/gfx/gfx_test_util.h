// Running library code on a virtual PC and looking at the pages it drew.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "common/run.h"
#include "gfx/modex.h"
#include "platform/machine.h"
#include "platform/vga.h"

// Runs body as the program of a fresh machine, through the tests' runner (the frame loop the
// front ends run); the machine stays for inspection afterwards.
class GfxMachine {
 public:
  GfxMachine() : GfxMachine(kbpc::MachineConfig{}) {}
  explicit GfxMachine(const kbpc::MachineConfig& config) : runner_(config) {}
  void run(const std::function<void()>& body) {
    runner_.run([&] {
      body();
      return 0;
    });
  }
  kbpc::Machine& machine() { return runner_.machine(); }
  kbpc::Vga& vga() { return runner_.machine().vga(); }
  kbtest::Runner& runner() { return runner_; }

 private:
  kbtest::Runner runner_;
};

// Pixel (x, y) of the page at plane offset base, rows of bytes_per_row bytes.
inline uint8_t pixel_at(const kbpc::Vga& v, uint16_t base, int bytes_per_row, int x, int y) {
  return v.plane(x & 3)[static_cast<uint16_t>(base + y * bytes_per_row + x / 4)];
}

// The whole virtual screen of a page as width x height colour indices.
struct PageImage {
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;
  uint8_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
  bool operator==(const PageImage&) const = default;
};

inline PageImage page_image(const kbpc::Vga& v, int page) {
  PageImage img;
  img.width = modex.bytes_per_row * 4;
  img.height = modex.virtual_height;
  img.pixels.resize(static_cast<size_t>(img.width) * img.height);
  for (int y = 0; y < img.height; ++y) {
    for (int x = 0; x < img.width; ++x) {
      img.pixels[static_cast<size_t>(y) * img.width + x] = pixel_at(v, modex.page_start[page],
                                                                    modex.bytes_per_row, x, y);
    }
  }
  return img;
}

// The pixels in which two images differ, in row order.
inline std::vector<std::pair<int, int>> changed_pixels(const PageImage& before,
                                                       const PageImage& after) {
  std::vector<std::pair<int, int>> out;
  for (int y = 0; y < after.height; ++y) {
    for (int x = 0; x < after.width; ++x) {
      if (before.at(x, y) != after.at(x, y)) out.emplace_back(x, y);
    }
  }
  return out;
}

// Fills every plane of video memory with a pattern that differs from byte to byte.
inline void scramble_memory(kbpc::Vga& v, uint32_t seed) {
  for (int p = 0; p < 4; ++p) {
    uint32_t s = seed * 2654435761u + static_cast<uint32_t>(p) * 40503u;
    for (int i = 0; i < kbpc::Vga::kPlaneSize; ++i) {
      s = s * 1103515245u + 12345u;
      v.plane(p)[i] = static_cast<uint8_t>(s >> 16);
    }
  }
}
