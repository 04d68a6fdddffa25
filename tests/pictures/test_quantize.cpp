// The quantiser: colour indices stay in their range, transparency, DAC precision, shared and
// pinned colours, and the command line's refusals.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>

#include "indexed_png.h"
#include "quantize.h"

using namespace kbart;

namespace {

// Starts with all four channels at 0, so a pixel that is not set stays fully transparent. The cast
// comes first so that the product is computed in size_t.
RgbaImage make_image(int w, int h) {
  RgbaImage img;
  img.width = w;
  img.height = h;
  img.rgba.assign(static_cast<size_t>(w) * h * 4, 0);
  return img;
}

// Four bytes a pixel, row by row: in an image 4 wide, (1, 1) starts at byte (1 * 4 + 1) * 4 = 20.
// x and y must lie inside the image, as nothing checks them.
void set_pixel(RgbaImage& img, int x, int y, Rgb c, uint8_t a = 255) {
  uint8_t* p = &img.rgba[(static_cast<size_t>(y) * img.width + x) * 4];
  p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = a;
}

// Takes a colour to DAC precision and back, which is the form in which the quantiser stores it.
// Expected colours go through this before they are compared with a palette entry.
Rgb dac(Rgb c) {
  return Rgb{dac_to_8bit(to_dac(c.r)), dac_to_8bit(to_dac(c.g)), dac_to_8bit(to_dac(c.b))};
}

// True for the 8-bit values that the trip to six bits and back leaves as they are.
bool is_dac_value(uint8_t c8) { return dac_to_8bit(to_dac(c8)) == c8; }

// A picture of many distinct colours: a smooth ramp of hues over 64 x 16 pixels.
RgbaImage ramp_image() {
  // Red and green alone tell all the pixels apart, so there are 64 x 16 = 1024 colours, more than
  // the largest range can hold, and the quantiser has to merge some.
  RgbaImage img = make_image(64, 16);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 64; ++x)
      set_pixel(img, x, y,
                Rgb{static_cast<uint8_t>(x * 4), static_cast<uint8_t>(y * 16),
                    static_cast<uint8_t>(255 - x * 4)});
  return img;
}

// Path of a scratch file in the build's directory for test output.
std::string tmp(const std::string& name) { return std::string(KB_TEST_TMP) + "/" + name; }

}  // namespace

TEST(DacPrecision, EverySixBitValueSurvivesTheEightBitPalette) {
  for (int c6 = 0; c6 < 64; ++c6) {
    // Palettes are stored with 8 bits a component and turned back to 6 bits later; a value that
    // shifted on the way would change the colour on screen.
    EXPECT_EQ(to_dac(dac_to_8bit(static_cast<uint8_t>(c6))), c6);
  }
  EXPECT_EQ(dac_to_8bit(63), 255);
  EXPECT_EQ(dac_to_8bit(0), 0);
  EXPECT_EQ(to_dac(255), 63);
  // Conversion goes to the nearest step: 2 * 63 / 255 is about 0.49 and gives 0, while 3 * 63 /
  // 255 is about 0.74 and gives 1. A plain shift by two bits would give 0 for both.
  EXPECT_EQ(to_dac(2), 0);
  EXPECT_EQ(to_dac(3), 1);
}

TEST(Quantize, AlphaBelowHalfIsTransparentUnlessOpaque) {
  RgbaImage img = make_image(3, 1);
  // 127 and 128 lie on the two sides of the limit. The colours under the transparent pixels are
  // set as well, because the opaque run below has to bring them out.
  set_pixel(img, 0, 0, Rgb{200, 10, 10}, 127);
  set_pixel(img, 1, 0, Rgb{10, 200, 10}, 128);
  set_pixel(img, 2, 0, Rgb{10, 10, 200}, 0);
  IndexedImage out;
  std::string error;
  QuantizeOptions o;
  o.first = 40, o.last = 45;
  ASSERT_TRUE(quantize_image(img, o, out, error)) << error;
  EXPECT_EQ(out.pixels[0], 0);
  EXPECT_GE(out.pixels[1], 40);
  EXPECT_EQ(out.pixels[2], 0);
  // Alpha is now ignored: even the pixel with alpha 0 gets a colour from the range instead of
  // index 0.
  o.opaque = true;
  ASSERT_TRUE(quantize_image(img, o, out, error)) << error;
  for (uint8_t p : out.pixels) EXPECT_TRUE(p >= 40 && p <= 45);
  // Three distinct colours fit: each pixel keeps its own colour.
  EXPECT_EQ(out.palette[out.pixels[0]], dac(Rgb{200, 10, 10}));
  EXPECT_EQ(out.palette[out.pixels[2]], dac(Rgb{10, 10, 200}));
}

TEST(Quantize, ManyColoursStayInTheRangeAtDacPrecision) {
  struct Case {
    int first, last;
  };
  // From a single colour to the whole range that leaves 0 free, with a narrow one high up in
  // between, where an index counted from 0 instead of first would show at once.
  for (Case c : {Case{1, 1}, Case{237, 242}, Case{100, 238}, Case{1, 255}}) {
    IndexedImage out;
    std::string error;
    QuantizeOptions o;
    o.first = c.first, o.last = c.last, o.opaque = true;
    ASSERT_TRUE(quantize_image(ramp_image(), o, out, error)) << error;
    // A set is sorted, so its first and last elements are the lowest and highest index in use.
    std::set<int> used(out.pixels.begin(), out.pixels.end());
    EXPECT_LE(static_cast<int>(used.size()), c.last - c.first + 1);
    EXPECT_GE(*used.begin(), c.first);
    EXPECT_LE(*used.rbegin(), c.last);
    for (int i = 0; i < 256; ++i) {
      const Rgb p = out.palette[i];
      if (i < c.first || i > c.last) {
        // Entries outside the range stay black, so the palette claims no colours that belong to
        // other pictures.
        EXPECT_EQ(p, Rgb{}) << "entry " << i << " outside the range";
      }
      EXPECT_TRUE(is_dac_value(p.r) && is_dac_value(p.g) && is_dac_value(p.b)) << "entry " << i;
    }
    // 237 to 242 is 5 apart and holds six colours, all of which must then occur. The single-colour
    // case is left out, as it cannot reach six.
    if (c.last - c.first >= 5) {
      EXPECT_GE(used.size(), 6u) << "the colours should be used";
    }
  }
}

TEST(Quantize, EveryPixelTakesItsNearestColour) {
  RgbaImage img = ramp_image();
  IndexedImage out;
  std::string error;
  QuantizeOptions o;
  o.first = 10, o.last = 25, o.opaque = true;
  ASSERT_TRUE(quantize_image(img, o, out, error)) << error;
  // Squared distance with green weighted most and blue least. The weights have to agree with those
  // by which the quantiser chooses, or a correct choice could look too far away here.
  auto d = [](Rgb a, Rgb b) {
    int dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
    return 3 * dr * dr + 4 * dg * dg + 2 * db * db;
  };
  std::set<int> used(out.pixels.begin(), out.pixels.end());
  for (size_t i = 0; i < out.pixels.size(); ++i) {
    const uint8_t* p = &img.rgba[i * 4];
    // The pixel is brought to DAC precision before measuring, the same precision as the palette
    // entries it is compared with.
    Rgb c = dac(Rgb{p[0], p[1], p[2]});
    int chosen = d(c, out.palette[out.pixels[i]]);
    // Compares with every entry of the range. A tie passes, since the chosen entry need only be no
    // farther away than the others.
    for (int u = 10; u <= 25; ++u) EXPECT_LE(chosen, d(c, out.palette[u])) << "pixel " << i;
  }
}

TEST(Quantize, RefusesBadRequests) {
  // One pixel is coloured and the other fifteen stay transparent, which the no-zero case depends
  // on.
  RgbaImage img = make_image(4, 4);
  set_pixel(img, 1, 1, Rgb{1, 2, 3});
  struct Case {
    const char* what;
    QuantizeOptions options;
  };
  // Index 0 is what transparent pixels get, so a range may not start there.
  QuantizeOptions zero_first;
  zero_first.first = 0, zero_first.last = 5;
  QuantizeOptions reversed;
  reversed.first = 9, reversed.last = 5;
  // A transparent pixel can only become index 0, which no_zero forbids, so the two together have
  // no solution.
  QuantizeOptions no_zero;
  no_zero.first = 5, no_zero.last = 9, no_zero.no_zero = true;
  // The crop starts at column 2 and is 3 wide, so it ends at 5 in an image 4 wide.
  QuantizeOptions bad_crop;
  bad_crop.first = 5, bad_crop.last = 9, bad_crop.crop = Rect{2, 2, 3, 2};
  // Index 10 lies just past the range 5 to 9.
  QuantizeOptions bad_fixed;
  bad_fixed.first = 5, bad_fixed.last = 9, bad_fixed.fixed = {FixedColour{10, Rgb{}}};
  for (const Case& c : {Case{"range starting at 0", zero_first}, Case{"reversed range", reversed},
                        Case{"transparent pixels with no-zero", no_zero},
                        Case{"crop outside", bad_crop}, Case{"fixed colour outside", bad_fixed}}) {
    IndexedImage out;
    std::string error;
    EXPECT_FALSE(quantize_image(img, c.options, out, error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
  }
}

TEST(Quantize, CropTakesThePartAsked) {
  RgbaImage img = make_image(4, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) set_pixel(img, x, y, y < 2 ? Rgb{255, 0, 0} : Rgb{0, 0, 255});
  IndexedImage out;
  std::string error;
  QuantizeOptions o;
  // The rectangle is x, y, width, height. It starts at (1, 2) and reaches the right and bottom
  // edges exactly (1 + 3 = 4, 2 + 2 = 4), which is still allowed, and it lies wholly in the blue
  // half.
  o.first = 1, o.last = 4, o.crop = Rect{1, 2, 3, 2};
  ASSERT_TRUE(quantize_image(img, o, out, error)) << error;
  EXPECT_EQ(out.width, 3);
  EXPECT_EQ(out.height, 2);
  for (uint8_t p : out.pixels) EXPECT_EQ(out.palette[p], (Rgb{0, 0, 255}));
}

TEST(Quantize, SharedPaletteKeepsItsColoursAndAddsNewOnes) {
  // The source palette: entries 5-8 kept, entry 3 outside the range copied, 9 replaced.
  IndexedImage source;
  source.palette[3] = Rgb{12, 34, 56};
  source.palette[5] = dac(Rgb{255, 0, 0});
  source.palette[6] = dac(Rgb{0, 255, 0});
  source.palette[7] = dac(Rgb{0, 0, 255});
  source.palette[8] = dac(Rgb{255, 255, 0});
  source.palette[9] = dac(Rgb{1, 1, 1});
  RgbaImage img = make_image(4, 1);
  set_pixel(img, 0, 0, Rgb{0, 255, 0});
  set_pixel(img, 1, 0, Rgb{255, 255, 0});
  set_pixel(img, 2, 0, Rgb{255, 0, 255});  // new: magenta
  set_pixel(img, 3, 0, Rgb{0, 0, 0}, 0);
  QuantizeOptions o;
  // Colours 5 to 8 are taken over as they are, and 9 to 12 are left for what the picture needs
  // beyond them. source is passed by pointer and has to outlive the options.
  o.first = 5, o.last = 12, o.palette_from = &source, o.keep_first = 5, o.keep_last = 8;
  IndexedImage out;
  std::string error;
  ASSERT_TRUE(quantize_image(img, o, out, error)) << error;
  EXPECT_EQ(out.pixels[0], 6);
  EXPECT_EQ(out.pixels[1], 8);
  // Magenta matches none of the kept colours, so it must land in the free part. Green and yellow
  // were found among the kept ones, at 6 and 8.
  EXPECT_GE(out.pixels[2], 9);
  EXPECT_LE(out.pixels[2], 12);
  EXPECT_EQ(out.palette[out.pixels[2]], dac(Rgb{255, 0, 255}));
  EXPECT_EQ(out.pixels[3], 0);
  for (int i = 5; i <= 8; ++i) EXPECT_EQ(out.palette[i], source.palette[i]);
  EXPECT_EQ(out.palette[3], (Rgb{12, 34, 56}));

  // Without a kept range the picture is only mapped onto the source's colours.
  o.keep_first = o.keep_last = -1;
  // The range shrinks to the four source colours, so there is no room for new ones: the
  // near-yellow goes to 8 and the near-blue to 7, and the entries themselves stay unchanged.
  o.last = 8;
  set_pixel(img, 1, 0, Rgb{250, 250, 2});
  set_pixel(img, 2, 0, Rgb{20, 30, 240});
  ASSERT_TRUE(quantize_image(img, o, out, error)) << error;
  EXPECT_EQ(out.pixels[0], 6);
  EXPECT_EQ(out.pixels[1], 8);
  EXPECT_EQ(out.pixels[2], 7);
  for (int i = 5; i <= 8; ++i) EXPECT_EQ(out.palette[i], source.palette[i]);
}

TEST(Quantize, PinnedColourTakesItsIndex) {
  RgbaImage img = ramp_image();
  // Gives one pixel exactly the pinned colour; the rest of the ramp competes for the other
  // entries.
  set_pixel(img, 0, 0, Rgb{250, 200, 0});
  QuantizeOptions o;
  o.first = 5, o.last = 20, o.opaque = true, o.fixed = {FixedColour{5, Rgb{250, 200, 0}}};
  IndexedImage out;
  std::string error;
  ASSERT_TRUE(quantize_image(img, o, out, error)) << error;
  // Pinning fixes both the index and the colour, so merging the ramp's many colours must not move
  // either.
  EXPECT_EQ(out.pixels[0], 5);
  EXPECT_EQ(out.palette[5], dac(Rgb{250, 200, 0}));
}

TEST(IndexedPng, WritesAndReadsBackIndicesAndPalette) {
  IndexedImage img;
  img.width = 5, img.height = 3;
  // The indices run from 0 to 14 * 17 = 238, so low and high values both make the trip.
  for (int i = 0; i < 15; ++i) img.pixels.push_back(static_cast<uint8_t>(i * 17));
  for (int i = 0; i < 256; ++i)
    img.palette[i] = Rgb{static_cast<uint8_t>(i), 7, static_cast<uint8_t>(255 - i)};
  std::string error;
  ASSERT_TRUE(write_indexed_png(tmp("roundtrip.png"), img, error)) << error;
  IndexedImage back;
  ASSERT_TRUE(read_indexed_png(tmp("roundtrip.png"), back, error)) << error;
  EXPECT_EQ(back.width, 5);
  EXPECT_EQ(back.height, 3);
  EXPECT_EQ(back.pixels, img.pixels);
  EXPECT_EQ(back.palette, img.palette);
  EXPECT_EQ(back.palette_entries, 256);
  // A missing file is reported by the return value.
  EXPECT_FALSE(read_indexed_png(tmp("missing.png"), back, error));
}

TEST(QuantizeCommand, ChecksSizeAndColourZero) {
  // An RGBA source: 2 x 2, one transparent pixel.
  IndexedImage src;
  src.width = 2, src.height = 2, src.pixels = {1, 2, 0, 1};
  src.palette[1] = Rgb{255, 0, 0};
  src.palette[2] = Rgb{0, 255, 0};
  std::string error;
  ASSERT_TRUE(write_indexed_png(tmp("src.png"), src, error)) << error;
  // A palette PNG without transparency reads as opaque RGBA, so all four pixels are coloured.
  const std::string exe = KB_QUANTIZE_EXE;
  const std::string out = tmp("cmd_out.png");
  // Runs the real program on src.png with the given options. The value is what std::system
  // returns, so the test relies on no more than zero for success and non-zero for refusal. Error
  // text is discarded.
  auto run = [&](const std::string& args) {
    return std::system(
        (exe + " " + tmp("src.png") + " " + out + " " + args + " 2>/dev/null").c_str());
  };
  EXPECT_EQ(run("--first 5 --last 9 --size 2x2"), 0);
  IndexedImage result;
  // The output is read straight after the run that succeeded; the runs below are judged by their
  // status alone.
  ASSERT_TRUE(read_indexed_png(out, result, error)) << error;
  for (uint8_t p : result.pixels) EXPECT_TRUE(p >= 5 && p <= 9);
  // Each of these departs from the good command in one way: a size the source does not have, no
  // --last, an unknown option, and --keep with no palette named to keep colours from.
  EXPECT_NE(run("--first 5 --last 9 --size 3x2"), 0);
  EXPECT_NE(run("--first 5"), 0);
  EXPECT_NE(run("--first 5 --last 9 --bogus"), 0);
  EXPECT_NE(run("--first 5 --last 9 --keep 5-6"), 0);
}
