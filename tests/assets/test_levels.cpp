// The level picture reader on the virtual PC: ten pictures handed to the caller in file order,
// the palettes kept, and every damaged or missing file ending with its level's message.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "asset_fixtures.h"
#include "assets/assets.h"
#include "assets/level_table.h"
#include "platform/pc.h"

namespace {

using kbassettest::append_picture;
using kbassettest::level_file;
using kbassettest::picture_offset;
using kbassettest::PictureEntry;
using kbassettest::rtrim;
using kbassettest::run_on_machine;
using kbassettest::TempDir;

// What the draw step saw: picture numbers in call order and a copy of each block.
struct Drawn {
  int picture;
  std::vector<uint8_t> pixels;
};
std::vector<Drawn> drawn;
int drawing_level = 1;

void record_draw(int picture, const uint8_t* pixels) {
  const LevelPicturePlace& place = level_spec(drawing_level).pictures[picture - 1];
  drawn.push_back({picture, std::vector<uint8_t>(pixels, pixels + level_pixel_count(place))});
}

std::string not_found(int level) {
  return "File L" + std::to_string(level) + ".BTM tidak ditemukan...";
}
std::string unreadable(int level) {
  return "Tidak dapat membaca file L" + std::to_string(level) + ".BTM...";
}

struct ReadOutcome {
  kbassettest::RunResult run;
  std::vector<std::vector<uint8_t>> palettes;  // level_palettes[0..9] after a complete read
};

ReadOutcome read_level(const TempDir& dir, int level, uint32_t memory_limit = 600 * 1024) {
  drawn.clear();
  drawing_level = level;
  ReadOutcome outcome;
  outcome.run = run_on_machine(
      dir.path(),
      [&] {
        read_level_pictures(level, record_draw);
        for (int k = 1; k <= 10; ++k) {
          const int n = level_range_size(level_spec(level).pictures[k - 1]);
          outcome.palettes.emplace_back(assets.level_palettes[k - 1],
                                        assets.level_palettes[k - 1] + 3 * n);
        }
        return 0;
      },
      memory_limit);
  return outcome;
}

void expect_pictures_as_in_the_fixture(int level, int count) {
  ASSERT_EQ(drawn.size(), size_t(count));
  for (int k = 1; k <= count; ++k) {
    const LevelPicturePlace& place = level_spec(level).pictures[k - 1];
    EXPECT_EQ(drawn[k - 1].picture, k);
    std::vector<uint8_t> expected;
    for (int y = 0; y < place.height; ++y)
      for (int x = 0; x < place.width; ++x)
        expected.push_back(kbassettest::fixture_picture_pixel(place, k, x, y));
    EXPECT_EQ(drawn[k - 1].pixels, expected) << "picture " << k;
  }
}

TEST(LevelPictures, ReadsTenPicturesInFileOrderAndKeepsTheirPalettes) {
  for (int level = 1; level <= 4; ++level) {
    SCOPED_TRACE("level " + std::to_string(level));
    TempDir dir;
    dir.write(level_spec(level).file_name, level_file(level));
    const ReadOutcome outcome = read_level(dir, level);
    ASSERT_EQ(outcome.run.status, 0) << outcome.run.out;
    EXPECT_EQ(outcome.run.out, "");
    expect_pictures_as_in_the_fixture(level, 10);
    for (int k = 1; k <= 10; ++k) {
      const int n = level_range_size(level_spec(level).pictures[k - 1]);
      EXPECT_EQ(outcome.palettes[k - 1], kbassettest::fixture_palette(k, n)) << "picture " << k;
    }
  }
}

// Files that load although they differ from the packer's output.
struct LoadingCase {
  const char* name;
  int level;
  std::function<std::vector<uint8_t>()> file;
};

const LoadingCase loading_cases[] = {
    {"bytes after the tenth picture ignored", 2,
     [] {
       auto bytes = level_file(2);
       bytes.insert(bytes.end(), {1, 2, 3, 4, 5, 6, 7, 8});
       return bytes;
     }},
    {"tenth picture of the next level appended", 1,
     [] {
       auto bytes = level_file(1);
       append_picture(bytes, 2, 10);
       return bytes;
     }},
    // Only the product of the two words matters: the block is drawn at its place's size.
    {"dimension words swapped", 3,
     [] {
       const auto& p = level_spec(3).pictures[4];
       return level_file(3, 5, PictureEntry{-1, p.height, p.width});
     }},
    {"more colours than the range", 4,
     [] {
       return level_file(4, 7, PictureEntry{40, -1, -1});
     }},
    // More pixels than the place: its block is drawn from their start, the rest is read past.
    {"picture one column wider", 1,
     [] {
       const auto& p = level_spec(1).pictures[3];
       return level_file(1, 4, PictureEntry{-1, p.width + 1, p.height});
     }},
};

void PrintTo(const LoadingCase& c, std::ostream* os) { *os << c.name; }

class LevelLoads : public testing::TestWithParam<LoadingCase> {};

TEST_P(LevelLoads, AllTenPicturesArrive) {
  const LoadingCase& c = GetParam();
  TempDir dir;
  dir.write(level_spec(c.level).file_name, c.file());
  const ReadOutcome outcome = read_level(dir, c.level);
  ASSERT_EQ(outcome.run.status, 0) << outcome.run.out;
  expect_pictures_as_in_the_fixture(c.level, 10);
}

INSTANTIATE_TEST_SUITE_P(Levels, LevelLoads, testing::ValuesIn(loading_cases),
                         [](const auto& info) {
                           std::string name = info.param.name;
                           for (char& ch : name)
                             if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

// Files that end the program: the message of the level's read code (or open code), after the
// pictures before the damaged one were drawn.
struct FailingCase {
  const char* name;
  int level;
  std::function<std::vector<uint8_t>()> file;  // nullptr: no file at all
  bool missing;
  int pictures_drawn;
};

std::vector<uint8_t> cut_level(int level, size_t length) {
  auto bytes = level_file(level);
  bytes.resize(length);
  return bytes;
}

const FailingCase failing_cases[] = {
    {"missing", 3, nullptr, true, 0},
    {"empty", 1, [] { return std::vector<uint8_t>{}; }, false, 0},
    {"notice only", 2, [] { return cut_level(2, 41); }, false, 0},
    {"short in the first palette", 1, [] { return cut_level(1, 41 + 1 + 10); }, false, 0},
    {"ends after the first palette", 4, [] { return cut_level(4, 41 + 1 + 3 * 19); }, false, 0},
    {"short in the first pixels", 2, [] { return cut_level(2, picture_offset(2, 2) - 1); }, false,
     0},
    {"short in the tenth pixels", 3, [] { return cut_level(3, picture_offset(3, 11) - 1); }, false,
     9},
    {"nine pictures only", 4, [] { return cut_level(4, picture_offset(4, 10)); }, false, 9},
    {"picture one row shorter", 2,
     [] {
       const auto& p = level_spec(2).pictures[0];
       return level_file(2, 1, PictureEntry{-1, p.width, p.height - 1});
     },
     false, 0},
    {"picture of the right width and height of another place", 3,
     [] {
       const auto& p = level_spec(3).pictures[8];
       return level_file(3, 6, PictureEntry{-1, p.width, p.height});
     },
     false, 5},
    // 2 x 37901 = 65536 + 87 x 118: in 16 bits the place's pixel count, yet more than the
    // format's 16-bit count holds.
    {"pixel count past 16 bits", 1,
     [] {
       const auto& p = level_spec(1).pictures[1];
       return level_file(1, 2, PictureEntry{-1, 2, (65536 + p.width * p.height) / 2});
     },
     false, 1},
    {"one colour fewer than the range", 2,
     [] {
       const int n = level_range_size(level_spec(2).pictures[7]);
       return level_file(2, 8, PictureEntry{n - 1, -1, -1});
     },
     false, 7},
    {"color_count 0", 4,
     [] {
       return level_file(4, 1, PictureEntry{0, -1, -1});
     },
     false, 0},
};

void PrintTo(const FailingCase& c, std::ostream* os) { *os << c.name; }

class LevelFails : public testing::TestWithParam<FailingCase> {};

TEST_P(LevelFails, EndsWithTheLevelsMessageOnAClearedScreen) {
  const FailingCase& c = GetParam();
  TempDir dir;
  if (!c.missing) dir.write(level_spec(c.level).file_name, c.file());
  // Other levels' files are there and complete: only the chosen level's counts.
  for (int other = 1; other <= 4; ++other)
    if (other != c.level) dir.write(level_spec(other).file_name, level_file(other));
  const ReadOutcome outcome = read_level(dir, c.level);
  const std::string message = c.missing ? not_found(c.level) : unreadable(c.level);
  EXPECT_EQ(outcome.run.status, 1);
  EXPECT_EQ(outcome.run.out, message);
  EXPECT_EQ(rtrim(outcome.run.screen[0]), message);
  expect_pictures_as_in_the_fixture(c.level, c.pictures_drawn);
}

INSTANTIATE_TEST_SUITE_P(Levels, LevelFails, testing::ValuesIn(failing_cases),
                         [](const auto& info) {
                           std::string name = info.param.name;
                           for (char& ch : name)
                             if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

uint32_t paragraphs(uint32_t bytes) { return (bytes + 15) / 16 * 16; }

TEST(LevelPictures, PixelsAreReleasedAfterEachDrawAndMemoryShortageIsCodeOne) {
  // Room for the ten palettes and one pixel block at a time: enough only if every block is
  // released after its draw.
  const int level = 1;
  uint32_t palettes = 0, largest = 0;
  for (const auto& place : level_spec(level).pictures) {
    palettes += paragraphs(3 * level_range_size(place));
    largest = std::max(largest, paragraphs(level_pixel_count(place)));
  }
  TempDir dir;
  dir.write("L1.BTM", level_file(level));
  const ReadOutcome enough = read_level(dir, level, palettes + largest);
  EXPECT_EQ(enough.run.status, 0) << enough.run.out;
  expect_pictures_as_in_the_fixture(level, 10);

  // Without room for a block: code 1, before anything is drawn.
  const uint32_t first_palette = paragraphs(3 * level_range_size(level_spec(level).pictures[0]));
  const uint32_t first_pixels = paragraphs(level_pixel_count(level_spec(level).pictures[0]));
  for (uint32_t limit : {0u, first_palette - 16, first_palette + first_pixels - 16}) {
    SCOPED_TRACE("limit " + std::to_string(limit));
    const ReadOutcome short_of_memory = read_level(dir, level, limit);
    EXPECT_EQ(short_of_memory.run.status, 1);
    EXPECT_EQ(short_of_memory.run.out, "Memory tidak cukup...");
    EXPECT_EQ(rtrim(short_of_memory.run.screen[0]), "Memory tidak cukup...");
    EXPECT_TRUE(drawn.empty());
  }
}

}  // namespace
