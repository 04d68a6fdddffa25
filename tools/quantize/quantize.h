// Turns an RGBA picture into colour indices of one DAC range: transparent pixels become index 0,
// the rest take at most last - first + 1 colours (6-bit DAC precision, no dithering).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "indexed_png.h"

namespace kbart {

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
};

struct FixedColour {
  int index = 0;
  Rgb colour;  // 8-bit components; kept at 6-bit precision
};

struct QuantizeOptions {
  int first = 1;
  int last = 255;
  bool opaque = false;   // ignore alpha: every pixel takes a colour of the range
  bool no_zero = false;  // fail if any pixel would be transparent
  std::optional<Rect> crop;
  // Colours taken over from another picture: its palette entries keep_first..keep_last stay where
  // they are and the other entries of first..last are free for new colours. Entries outside
  // first..last are copied into the result's palette as they are.
  const IndexedImage* palette_from = nullptr;
  int keep_first = -1;  // -1: keep all of first..last (the picture is only mapped onto them)
  int keep_last = -1;
  std::vector<FixedColour> fixed;  // colours pinned to given indices of first..last
};

bool quantize_image(const RgbaImage& input, const QuantizeOptions& options, IndexedImage& out,
                    std::string& error);

}  // namespace kbart
