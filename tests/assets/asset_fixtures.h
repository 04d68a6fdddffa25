// Fixtures for the reader tests: a temporary program directory, a run on a fresh machine, and
// builders for font and level picture files (whole or spoilt on purpose).
#pragma once

#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "assets/level_table.h"
#include "platform/machine.h"
#include "common/run.h"
#include "common/temp_dir.h"

namespace kbassettest {

using kbtest::TempDir;

// What a run of program code on a fresh machine left behind (status, standard output, screen).
using RunResult = kbtest::RunResult;

template <typename Program>
RunResult run_on_machine(const std::filesystem::path& directory, Program program,
                         uint32_t memory_limit = 600 * 1024) {
  kbpc::MachineConfig config;
  config.directory = directory;
  config.memory_limit_bytes = memory_limit;
  return kbtest::run_program(program, config);
}

inline std::string rtrim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

inline void put_word(std::vector<uint8_t>& out, int word) {
  out.push_back(static_cast<uint8_t>(word & 0xFF));
  out.push_back(static_cast<uint8_t>((word >> 8) & 0xFF));
}

inline std::vector<uint8_t> notice_bytes() {
  std::vector<uint8_t> notice(41);
  for (int i = 0; i < 41; ++i) notice[i] = static_cast<uint8_t>(200 + i % 50);  // any bytes
  return notice;
}

// The pixel of glyph g at (row, col) in the fixture fonts: glyph 0 (the blank) is empty, every
// other glyph a pattern of its own with some transparent pixels.
inline uint8_t fixture_glyph_pixel(int g, int row, int col, int size) {
  if (g == 0) return 0;
  if ((row * size + col + g) % 5 == 0) return 0;
  return static_cast<uint8_t>(1 + (g * 7 + row * 3 + col) % 240);
}

struct FontFile {
  int color_count = 4;
  int width = 15;
  int height = 15;
  std::vector<uint8_t> extra;  // bytes after the glyph block
};

// A font file: notice, color_count, palette (colour i = (i, 2i, 3i) mod 64), the two size words
// and 95 glyphs of width x height in the fixture pattern.
inline std::vector<uint8_t> font_file(const FontFile& f) {
  std::vector<uint8_t> out = notice_bytes();
  out.push_back(static_cast<uint8_t>(f.color_count));
  for (int i = 0; i < f.color_count; ++i) {
    out.push_back(static_cast<uint8_t>(i % 64));
    out.push_back(static_cast<uint8_t>((2 * i) % 64));
    out.push_back(static_cast<uint8_t>((3 * i) % 64));
  }
  put_word(out, f.width);
  put_word(out, f.height);
  for (int g = 0; g < 95; ++g)
    for (int r = 0; r < f.height; ++r)
      for (int c = 0; c < f.width; ++c) out.push_back(fixture_glyph_pixel(g, r, c, f.width));
  out.insert(out.end(), f.extra.begin(), f.extra.end());
  return out;
}

// The pixel at (x, y) of level picture k in the fixture files: an ellipse in the picture's range.
inline uint8_t fixture_picture_pixel(const LevelPicturePlace& place, int k, int x, int y) {
  const double dx = (x + 0.5 - place.width / 2.0) / (place.width / 2.0);
  const double dy = (y + 0.5 - place.height / 2.0) / (place.height / 2.0);
  if (dx * dx + dy * dy > 1.0) return 0;
  return static_cast<uint8_t>(place.first + (x * 3 + y + k) % level_range_size(place));
}

inline std::vector<uint8_t> fixture_palette(int k, int color_count) {
  std::vector<uint8_t> palette;
  for (int i = 0; i < color_count; ++i) {
    palette.push_back(static_cast<uint8_t>((k * 5 + i) % 64));
    palette.push_back(static_cast<uint8_t>((k + 2 * i) % 64));
    palette.push_back(static_cast<uint8_t>((63 - i) % 64));
  }
  return palette;
}

// One picture entry of a level file, by default exactly as the level table wants it.
struct PictureEntry {
  int color_count = -1;  // -1: the range's size
  int width_word = -1;   // -1: the place's width
  int height_word = -1;  // -1: the place's height
};

inline void append_picture(std::vector<uint8_t>& out, int level, int k, PictureEntry e = {}) {
  const LevelPicturePlace& place = level_spec(level).pictures[k - 1];
  const int n = e.color_count < 0 ? level_range_size(place) : e.color_count;
  const int w = e.width_word < 0 ? place.width : e.width_word;
  const int h = e.height_word < 0 ? place.height : e.height_word;
  out.push_back(static_cast<uint8_t>(n));
  const std::vector<uint8_t> palette = fixture_palette(k, n);
  out.insert(out.end(), palette.begin(), palette.end());
  put_word(out, w);
  put_word(out, h);
  // The pixels as the block of the place (as long as the words' product says).
  const long count = long(w) * h;
  for (long i = 0; i < count; ++i) {
    const int x = static_cast<int>(i % place.width), y = static_cast<int>(i / place.width);
    out.push_back(y < place.height ? fixture_picture_pixel(place, k, x, y) : 7);
  }
}

// A whole level file: notice and ten pictures, picture `odd` (1-10) written with `entry`.
inline std::vector<uint8_t> level_file(int level, int odd = 0, PictureEntry entry = {}) {
  std::vector<uint8_t> out = notice_bytes();
  for (int k = 1; k <= 10; ++k) append_picture(out, level, k, k == odd ? entry : PictureEntry{});
  return out;
}

// Offset of picture k's entry (its color_count byte) in a level_file without odd entries.
inline size_t picture_offset(int level, int k) {
  size_t at = 41;
  for (int j = 1; j < k; ++j) {
    const LevelPicturePlace& place = level_spec(level).pictures[j - 1];
    at += 1 + 3 * level_range_size(place) + 4 + level_pixel_count(place);
  }
  return at;
}

}  // namespace kbassettest
