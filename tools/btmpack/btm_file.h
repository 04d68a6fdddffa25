// The level picture files (L1.BTM .. L4.BTM): packing ten indexed pictures after the checks of
// the level table, and reading a packed file back for checks and for the viewer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "assets/level_table.h"
#include "png_io.h"

namespace kbtool {

constexpr int kNoticeSize = 41;

// The fixed 41-byte text at the head of a level's file.
std::string level_notice(int level);

// What is wrong with a picture for its place in the level table, or "" when it fits: the size
// must be exactly the place's, every non-zero index inside the colour range, the PLTE must hold
// the range's colours and at least one pixel must be drawn.
std::string check_level_picture(const IndexedPng& picture, const LevelPicturePlace& place);

// Appends one picture entry: color_count = range size, the range's colours as 6-bit values,
// width, height (16-bit little-endian) and the pixels.
void append_level_picture(std::vector<uint8_t>& out, const IndexedPng& picture,
                          const LevelPicturePlace& place);

// One picture entry as it stands in a file.
struct LevelPictureEntry {
  int color_count = 0;
  std::vector<uint8_t> palette;  // 3 x color_count bytes, 6-bit
  int width_word = 0;
  int height_word = 0;
  std::vector<uint8_t> pixels;
};

// Reads the ten entries of a level file and checks them against the level table (the product of
// the two words equals the place's pixel count, color_count covers the range, palette values are
// 6-bit, pixels are 0 or inside the range). Bytes after the tenth entry are ignored.
bool parse_level_file(const std::vector<uint8_t>& bytes, int level,
                      std::vector<LevelPictureEntry>& out, std::string& error);

bool read_whole_file(const std::string& path, std::vector<uint8_t>& out);
// Writes beside the target and renames into place, so a failed run leaves no half file.
bool write_whole_file(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace kbtool
