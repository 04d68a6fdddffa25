// btmpack end to end: ten indexed PNGs in, a level file out that the level table accepts; every
// kind of bad picture fails the run, names the file and writes nothing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "btm_file.h"

namespace fs = std::filesystem;

namespace {

// A picture that fits its place: a filled ellipse whose pixels run through the whole range, over
// a palette whose entry i is (4i, 255 - i, 2i) in 8-bit values.
kbtool::IndexedPng fitting_picture(const LevelPicturePlace& place) {
  kbtool::IndexedPng png;
  png.width = place.width;
  png.height = place.height;
  // Index 0 is the transparent colour, so what the ellipse leaves out stays transparent.
  png.pixels.assign(size_t(png.width) * png.height, 0);
  const int range = level_range_size(place);
  for (int y = 0; y < png.height; ++y) {
    for (int x = 0; x < png.width; ++x) {
      const double dx = (x - png.width / 2.0) / (png.width / 2.0);
      const double dy = (y - png.height / 2.0) / (png.height / 2.0);
      // The limit of 0.8 keeps column 0 and row 0 clear, since dx or dy is -1 there. Inside, a
      // place with 13 colours from 93 gets 93 + 77 % 13 = 105 at x + y = 77.
      if (dx * dx + dy * dy < 0.8)
        png.pixels[size_t(y) * png.width + x] = place.first + (x + y) % range;
    }
  }
  // All 256 entries are filled, so the palette covers the range of any place. The casts keep the
  // low 8 bits: the red of entry 64 is 256 and becomes 0.
  for (int i = 0; i < 256; ++i) {
    png.palette.push_back(static_cast<uint8_t>(4 * i));
    png.palette.push_back(static_cast<uint8_t>(255 - i));
    png.palette.push_back(static_cast<uint8_t>(2 * i));
  }
  return png;
}

class BtmpackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(KB_TEST_TMP) /
           ("btmpack_" +
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // Output left by an earlier run would defeat the checks that no file was written.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }

  // Writes the ten pictures of a level, with picture `spoil` (1-10) replaced by `bad` if given.
  std::vector<std::string> write_pictures(int level, int spoil = 0,
                                          const kbtool::IndexedPng* bad = nullptr) {
    std::vector<std::string> paths;
    for (int k = 1; k <= 10; ++k) {
      const std::string path = (dir_ / ("pic" + std::to_string(k) + ".png")).string();
      std::string error;
      // k starts at 1, so the default spoil of 0 matches no picture and all ten fit.
      const kbtool::IndexedPng png = (k == spoil && bad)
                                         ? *bad
                                         : fitting_picture(level_spec(level).pictures[k - 1]);
      // GoogleTest's fatal ASSERT macros need a function returning void, so this helper records a
      // failure with EXPECT and goes on.
      EXPECT_TRUE(kbtool::write_indexed_png(path, png, error)) << error;
      paths.push_back(path);
    }
    return paths;
  }

  // Runs btmpack and returns its exit status; its error output lands in err_.
  int run(const std::string& args) {
    const fs::path err_file = dir_ / "stderr.txt";
    const std::string command = std::string(KB_BTMPACK_EXE) + " " + args + " 2>" +
                                err_file.string();
    const int status = std::system(command.c_str());
    std::vector<uint8_t> bytes;
    kbtool::read_whole_file(err_file.string(), bytes);
    err_ = std::string(bytes.begin(), bytes.end());
    // std::system returns a wait status, not the exit code itself. A run that did not exit
    // normally, such as one ended by a signal, gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // Each path gets a space in front, so the result can be appended straight after the last
  // argument.
  static std::string join(const std::vector<std::string>& paths) {
    std::string s;
    for (const auto& p : paths) s += " " + p;
    return s;
  }

  fs::path dir_;
  std::string err_;
};

TEST_F(BtmpackTest, PacksEveryLevelInTableOrderWithSixBitPalettes) {
  for (int level = 1; level <= 4; ++level) {
    SCOPED_TRACE("level " + std::to_string(level));
    const auto paths = write_pictures(level);
    const std::string out = (dir_ / "L.BTM").string();
    // The same output name serves all four levels, so each run has to replace the file of the
    // level before. The checks below need that file, hence ASSERT.
    ASSERT_EQ(run("--level " + std::to_string(level) + " --out " + out + join(paths)), 0) << err_;
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(kbtool::read_whole_file(out, bytes));
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 41), kbtool::level_notice(level));

    std::vector<kbtool::LevelPictureEntry> entries;
    std::string error;
    ASSERT_TRUE(kbtool::parse_level_file(bytes, level, entries, error)) << error;
    ASSERT_EQ(entries.size(), 10u);
    // Summing the parts shows that nothing stands between or after the entries. An 87 x 69 picture
    // with 13 colours takes 1 + 39 + 4 + 6003 = 6047 bytes after the 41 of the notice.
    size_t expected_size = 41;
    for (int k = 1; k <= 10; ++k) {
      const LevelPicturePlace& place = level_spec(level).pictures[k - 1];
      const kbtool::LevelPictureEntry& e = entries[k - 1];
      EXPECT_EQ(e.color_count, level_range_size(place));
      EXPECT_EQ(e.width_word, place.width);
      EXPECT_EQ(e.height_word, place.height);
      // Palette colour j of the entry is PNG entry first + j, each component >> 2.
      for (int j = 0; j < e.color_count; ++j) {
        const int i = place.first + j;
        // The product is taken before the mask, which repeats the 8-bit wrap of fitting_picture.
        // For i = 93, 372 & 0xFF is 116, and 116 >> 2 is 29.
        EXPECT_EQ(e.palette[3 * j], (4 * i & 0xFF) >> 2);
        EXPECT_EQ(e.palette[3 * j + 1], (255 - i) >> 2);
        EXPECT_EQ(e.palette[3 * j + 2], (2 * i & 0xFF) >> 2);
      }
      // The pixels keep their PNG indices: they are not rebased to the start of the range,
      // although the stored palette begins at place.first.
      EXPECT_EQ(e.pixels, fitting_picture(place).pixels);
      expected_size += 1 + 3 * e.color_count + 4 + e.pixels.size();
    }
    EXPECT_EQ(bytes.size(), expected_size);
  }
}

TEST_F(BtmpackTest, RefusesPicturesThatDoNotFitAndWritesNothing) {
  // The array counts from 0, so this is picture 4; the spoil number, paths[3] and the "picture 4"
  // message below all depend on that.
  const LevelPicturePlace& place = level_spec(2).pictures[3];  // 87 x 69, colours 93-105
  struct Case {
    const char* name;
    kbtool::IndexedPng png;
    const char* message_part;
  };
  std::vector<Case> cases;
  {
    kbtool::IndexedPng png = fitting_picture(place);
    // With the product unchanged, only a check of width and height themselves can catch this one.
    png.width = place.height;  // the same pixel count, turned on its side
    png.height = place.width;
    cases.push_back({"turned", png, "needs exactly 87 x 69"});
  }
  {
    kbtool::IndexedPng png = fitting_picture({0, 0, 88, 69, 93, 105});
    cases.push_back({"one column wider", png, "is 88 x 69"});
  }
  {
    kbtool::IndexedPng png = fitting_picture(place);
    // The middle of the 6003 pixels is number 3001, at row 34, column 43, well inside the ellipse.
    // 106 is just one past the last colour allowed.
    png.pixels[png.pixels.size() / 2] = 106;  // first colour of the next picture
    cases.push_back({"index above range", png, "colour index 106"});
  }
  {
    kbtool::IndexedPng png = fitting_picture(place);
    // 92 is one below the range and not 0, so it cannot pass as transparent.
    png.pixels[png.pixels.size() / 2] = 92;
    cases.push_back({"index below range", png, "colour index 92"});
  }
  {
    kbtool::IndexedPng png = fitting_picture(place);
    // The cut removes just the last colour of the range, while every pixel index is still within
    // 93-105 or 0.
    png.palette.resize(3 * 105);  // entries 0-104: colour 105 missing
    cases.push_back({"short palette", png, "105 palette entries"});
  }
  {
    kbtool::IndexedPng png = fitting_picture(place);
    // Size, palette and indices are all valid here, so the lack of any visible pixel is the only
    // ground for refusal.
    std::fill(png.pixels.begin(), png.pixels.end(), 0);
    cases.push_back({"all transparent", png, "all transparent"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto paths = write_pictures(2, 4, &c.png);
    const fs::path out = dir_ / "L2.BTM";
    // The cases share one output name; removing it first ties the check at the end to this run.
    fs::remove(out);
    EXPECT_EQ(run("--level 2 --out " + out.string() + join(paths)), 1);
    EXPECT_NE(err_.find(paths[3]), std::string::npos) << err_;
    EXPECT_NE(err_.find("picture 4"), std::string::npos) << err_;
    EXPECT_NE(err_.find(c.message_part), std::string::npos) << err_;
    // Picture 3 stands for the nine good ones, whose paths should not appear in the error output.
    EXPECT_EQ(err_.find(paths[2]), std::string::npos) << "only the bad picture is named: " << err_;
    EXPECT_FALSE(fs::exists(out));
  }
}

TEST_F(BtmpackTest, RefusesFilesThatAreNotIndexedPngs) {
  const auto paths = write_pictures(3);
  // An RGB picture of the right size.
  const LevelPicturePlace& place = level_spec(3).pictures[0];
  // Three bytes per pixel at the right width and height leave the PNG's colour type as the only
  // thing wrong.
  kbtool::RgbPng rgb{place.width, place.height,
                     std::vector<uint8_t>(size_t(place.width) * place.height * 3, 200)};
  std::string error;
  ASSERT_TRUE(kbtool::write_rgb_png(paths[0], rgb, error)) << error;
  // A text file in place of picture 2, a missing picture 3.
  ASSERT_TRUE(kbtool::write_whole_file(paths[1], {'h', 'a', 'l', 'o'}));
  // The path stays in the argument list, so btmpack still gets ten names, one of which leads to no
  // file.
  fs::remove(paths[2]);
  const fs::path out = dir_ / "L3.BTM";
  // One run has to report all three files, so btmpack must carry on past the first bad picture.
  EXPECT_EQ(run("--level 3 --out " + out.string() + join(paths)), 1);
  EXPECT_NE(err_.find(paths[0] + " (level 3 picture 1): is not an 8-bit indexed"), std::string::npos)
      << err_;
  EXPECT_NE(err_.find(paths[1] + " (level 3 picture 2): is not a PNG"), std::string::npos) << err_;
  EXPECT_NE(err_.find(paths[2] + " (level 3 picture 3): cannot be opened"), std::string::npos)
      << err_;
  EXPECT_FALSE(fs::exists(out));
}

TEST_F(BtmpackTest, RefusesWrongArguments) {
  // The pictures all fit level 1, so a refusal comes from the arguments and not from the files.
  const auto paths = write_pictures(1);
  std::vector<std::string> nine(paths.begin(), paths.begin() + 9);
  const std::string out = (dir_ / "L1.BTM").string();
  struct Case {
    std::string args;
    const char* message_part;
  } cases[] = {
      {"--level 1 --out " + out + join(nine), "exactly 10 pictures, 9 given"},
      {"--level 5 --out " + out + join(paths), "--level must be 1, 2, 3 or 4"},
      {"--out " + out + join(paths), "usage"},
      {"--level 1" + join(paths), "usage"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    // Any failing status will do here, unlike the picture tests, which expect exactly 1; the
    // message tells the cases apart.
    EXPECT_NE(run(c.args), 0);
    EXPECT_NE(err_.find(c.message_part), std::string::npos) << err_;
    EXPECT_FALSE(fs::exists(out));
  }
}

}  // namespace
