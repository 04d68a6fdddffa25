// picgen: the manifest, the match with the header's declarations, and the checks of size,
// colour range and colour 0 that make the build fail on a wrong picture.
#include <gtest/gtest.h>

#include <string>

#include "indexed_png.h"
#include "picgen.h"

using namespace kbart;

namespace {

// Shared by both helpers: write_png puts pictures here and generate looks for them here, so
// manifests can use bare file names.
const std::string dir = KB_TEST_TMP;

// Writes a picture of w x h palette indices, row by row from the top. The palette is the same for
// every picture, so the expected palette bytes can be worked out from the colour number.
void write_png(const std::string& name, int w, int h, std::vector<uint8_t> pixels) {
  IndexedImage img;
  img.width = w, img.height = h, img.pixels = std::move(pixels);
  for (int i = 0; i < 256; ++i)
    img.palette[i] = Rgb{static_cast<uint8_t>(i), 0, static_cast<uint8_t>(255 - i)};
  std::string error;
  // A failed ASSERT leaves this helper but not the test that called it, and it requires the helper
  // to return void.
  ASSERT_TRUE(write_indexed_png(dir + "/" + name, img, error)) << error;
}

// Runs both stages as one. generate is skipped when the manifest does not parse, so the result is
// then empty and error holds the parser's message. ok is overwritten on each call.
std::string generate_from(const std::string& manifest, bool& ok, std::string& error) {
  std::vector<ManifestItem> items;
  std::string source;
  ok = parse_manifest(manifest, items, error) && generate(items, dir, "pictures.h", source, error);
  return source;
}

}  // namespace

TEST(Picgen, WritesPicturesPalettesAndBuffers) {
  write_png("pg_a.png", 3, 2, {0, 5, 6, 7, 5, 0});
  bool ok = false;
  std::string error;
  // Each line gives a name, a kind and the numbers for that kind: width, height and colour range
  // for a picture, count and range for a palette, bytes for a buffer. The first line checks that
  // comments are skipped.
  std::string src = generate_from(
      "# comment line\n"
      "pic picture pg_a.png 3 2 5 7\n"
      "pal palette pg_a.png 3 5 7 mutable\n"
      "dark palette pg_a.png 3 5 7 black-from=6\n"
      "work buffer 16\n",
      ok, error);
  ASSERT_TRUE(ok) << error;
  // 3 x 2 pixels make 6 bytes. The two zeros lie outside the range 5 to 7 but are accepted, as
  // no-zero is not given.
  EXPECT_NE(src.find("const uint8_t pic[6] = {\n0,5,6,7,5,0,\n};"), std::string::npos) << src;
  // PLTE entry i is (i, 0, 255 - i): 6-bit values are those >> 2.
  EXPECT_NE(src.find("uint8_t pal[9] = {\n1,0,62,1,0,62,1,0,62,\n};"), std::string::npos) << src;
  // Colour 5 is (5, 0, 250), so its 6-bit form is 1, 0, 62; colours 6 and 7 round down to the
  // same. black-from=6 keeps colour 5 and writes zeros for 6 and 7, giving one triple of colour
  // and two of black.
  EXPECT_NE(src.find("const uint8_t dark[9] = {\n1,0,62,0,0,0,0,0,0,\n};"), std::string::npos)
      << src;
  EXPECT_NE(src.find("uint8_t work[16] = {};"), std::string::npos) << src;
  // A buffer is to be written at run time, so it must not come out const even though nothing in
  // its manifest line says mutable.
  EXPECT_EQ(src.find("const uint8_t work"), std::string::npos);
}

TEST(Picgen, RejectsWrongPictures) {
  // The pixels run along the rows, so the 0 in pg_b is at (1, 1) and the 9 in pg_c is at (0, 1).
  // The messages expected below name these places as column, then row.
  write_png("pg_b.png", 2, 2, {5, 6, 7, 0});
  write_png("pg_c.png", 2, 2, {5, 6, 9, 5});
  struct Case {
    const char* what;
    const char* manifest;
    const char* message;
  };
  // Each row breaks one rule, and the message must point to that rule. In the palette row, 4
  // colours are asked for while 5 to 7 holds 3. For the range 6 to 9 it is the 5 at (0, 0) that is
  // too low.
  const Case cases[] = {
      {"wrong size", "p picture pg_b.png 3 2 5 7\n", "is 2x2"},
      {"colour above the range", "p picture pg_c.png 2 2 5 7\n", "pixel (0, 1)"},
      {"colour below the range", "p picture pg_c.png 2 2 6 9\n", "pixel (0, 0)"},
      {"colour 0 where forbidden", "p picture pg_b.png 2 2 5 7 no-zero\n", "pixel (1, 1)"},
      {"missing file", "p picture pg_none.png 2 2 5 7\n", "pg_none.png"},
      {"palette count against range", "p palette pg_b.png 4 5 7\n", "cannot cover"},
      {"unknown flag", "p picture pg_b.png 2 2 5 7 shiny\n", "unknown flag"},
      {"unknown kind", "p sprite pg_b.png 2 2 5 7\n", "unknown kind"},
      {"name twice", "p buffer 4\np buffer 4\n", "twice"},
      {"missing numbers", "p picture pg_b.png 2 2\n", "wants"},
      {"black-from outside", "p palette pg_b.png 3 5 7 black-from=9\n", "black-from"},
  };
  for (const Case& c : cases) {
    bool ok = true;
    std::string error;
    generate_from(c.manifest, ok, error);
    EXPECT_FALSE(ok) << c.what;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
  }
  // Colour 0 is allowed where no-zero is not given.
  bool ok = false;
  std::string error;
  // The same picture that no-zero refused above, so the flag alone makes the difference.
  generate_from("p picture pg_b.png 2 2 5 7\n", ok, error);
  EXPECT_TRUE(ok) << error;
}

TEST(Picgen, ManifestMustMatchTheHeader) {
  // The sizes are products and one line ends in a comment, so the parser has to multiply and to
  // skip: 255 * 3 is 765 and 320 * 120 is 38400.
  const std::string header =
      "extern uint8_t opening_palette[255 * 3];  // DAC 1-255\n"
      "extern const uint8_t title[320 * 120];\n"
      "extern uint8_t work[768];\n";
  std::vector<Declaration> decls;
  std::string error;
  ASSERT_TRUE(parse_declarations(header, decls, error)) << error;
  // Stops the test here if an entry is missing, because the lines below index into the list.
  ASSERT_EQ(decls.size(), 3u);
  EXPECT_EQ(decls[0].bytes, 765);
  EXPECT_FALSE(decls[0].is_const);
  EXPECT_EQ(decls[1].bytes, 38400);
  EXPECT_TRUE(decls[1].is_const);

  struct Case {
    const char* what;
    const char* manifest;
    bool ok;
  };
  // x.png is never written: the comparison works from the manifest's numbers. A palette counts
  // three bytes a colour, so 254 colours give 762 where the header has 765. Items missing on
  // either side are refused, and so is a palette without mutable where the header declares it
  // writable.
  const Case cases[] = {
      {"all matching",
       "opening_palette palette x.png 255 1 255 mutable\ntitle picture x.png 320 120 1 254\nwork buffer 768\n",
       true},
      {"a declared item missing",
       "opening_palette palette x.png 255 1 255 mutable\nwork buffer 768\n", false},
      {"an undeclared item",
       "opening_palette palette x.png 255 1 255 mutable\ntitle picture x.png 320 120 1 254\nwork buffer 768\n"
       "extra buffer 4\n",
       false},
      {"wrong size",
       "opening_palette palette x.png 254 1 254 mutable\ntitle picture x.png 320 120 1 254\nwork buffer 768\n",
       false},
      {"const where writable",
       "opening_palette palette x.png 255 1 255\ntitle picture x.png 320 120 1 254\nwork buffer 768\n",
       false},
  };
  for (const Case& c : cases) {
    std::vector<ManifestItem> items;
    // These manifests are all well formed, so a refusal can come from the comparison alone.
    ASSERT_TRUE(parse_manifest(c.manifest, items, error)) << c.what << ": " << error;
    EXPECT_EQ(check_against_declarations(items, decls, error), c.ok) << c.what << ": " << error;
  }
}
