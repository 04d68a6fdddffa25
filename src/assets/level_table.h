// The level table: per level its picture file, the colours of the quiz screen and the places and
// colour ranges of the ten level pictures (in file order). Shared by the level picture reader,
// the level run, the BTM packer and the asset viewer.
#pragma once

#include <cstdint>

// Where one level picture is drawn and which DAC colours it owns.
struct LevelPicturePlace {
  int x;
  int y;
  int width;
  int height;
  int first;  // first colour of the picture's range
  int last;   // last colour of the range
};

struct LevelSpec {
  const char* file_name;  // "L1.BTM" .. "L4.BTM"
  int last_base_colour;   // N: colours 1..N come from the quiz base palette
  int first_white;        // W: colours W..236 start white
  int open_code;          // fatal_error code when the file cannot be opened
  int read_code;          // fatal_error code when a read comes up short (or the file is damaged)
  LevelPicturePlace pictures[10];
};

inline constexpr LevelSpec kLevelSpecs[4] = {
    {"L1.BTM",
     23,
     24,
     6,
     7,
     {{8, 45, 33, 53, 24, 42},
      {5, 118, 87, 118, 43, 62},
      {50, 62, 63, 79, 63, 81},
      {90, 125, 42, 80, 82, 100},
      {140, 30, 51, 76, 101, 119},
      {130, 110, 99, 70, 120, 138},
      {130, 195, 72, 36, 139, 157},
      {220, 45, 87, 61, 158, 176},
      {240, 120, 59, 66, 177, 195},
      {220, 188, 92, 45, 196, 213}}},
    {"L2.BTM",
     50,
     24,
     8,
     9,
     {{3, 43, 62, 73, 51, 63},
      {3, 156, 67, 81, 64, 78},
      {59, 109, 58, 50, 79, 92},
      {73, 142, 87, 69, 93, 105},
      {120, 43, 68, 96, 106, 116},
      {141, 191, 90, 45, 117, 129},
      {185, 130, 57, 50, 130, 142},
      {216, 43, 98, 77, 143, 156},
      {251, 130, 63, 53, 157, 171},
      {246, 191, 61, 42, 172, 183}}},
    {"L3.BTM",
     30,
     24,
     10,
     11,
     {{4, 43, 69, 83, 31, 44},
      {4, 170, 73, 62, 45, 58},
      {80, 49, 59, 55, 59, 72},
      {77, 118, 35, 82, 73, 85},
      {143, 43, 62, 83, 86, 99},
      {123, 158, 61, 74, 100, 113},
      {196, 120, 40, 83, 114, 127},
      {237, 43, 69, 45, 128, 140},
      {252, 115, 47, 37, 141, 154},
      {253, 171, 57, 67, 155, 168}}},
    {"L4.BTM",
     48,
     49,
     12,
     13,
     {{6, 44, 96, 59, 49, 67},
      {8, 115, 68, 65, 68, 86},
      {4, 195, 117, 39, 87, 104},
      {87, 104, 57, 86, 105, 122},
      {124, 43, 62, 49, 123, 141},
      {154, 98, 90, 70, 142, 160},
      {152, 175, 65, 59, 161, 179},
      {216, 43, 98, 50, 180, 198},
      {270, 100, 32, 52, 199, 217},
      {221, 157, 90, 76, 218, 236}}},
};

// The table entry of level 1..4 (levels outside that range are a caller's fault).
inline const LevelSpec& level_spec(int level) { return kLevelSpecs[level - 1]; }

// Number of colours in a picture's range, the least color_count its file entry may hold.
constexpr int level_range_size(const LevelPicturePlace& place) {
  return place.last - place.first + 1;
}

// Number of pixels of a picture's block.
constexpr int level_pixel_count(const LevelPicturePlace& place) {
  return place.width * place.height;
}
