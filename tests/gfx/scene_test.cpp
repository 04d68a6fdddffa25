// One picture drawn with every primitive of the library, shown through the machine's display
// path and compared with the stored reference data/modex_scene.png exactly, with the machine's
// bulk paths at each vector width (MachineConfig::simd).
//
// To rewrite the reference after an intended change of the drawing:
//   KB_UPDATE_REFERENCE=1 ./gfx_tests --gtest_filter='*ModeXScene*'
// and look at the new picture before committing it.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "gfx_test_util.h"

namespace {

const std::string kReference = std::string(KB_GFX_TEST_DATA) + "/modex_scene.png";

bool write_png(const std::string& path, int width, int height, const std::vector<uint32_t>& rgb) {
  std::vector<uint8_t> bytes(rgb.size() * 3);
  for (size_t i = 0; i < rgb.size(); ++i) {
    bytes[i * 3] = static_cast<uint8_t>(rgb[i] >> 16);
    bytes[i * 3 + 1] = static_cast<uint8_t>(rgb[i] >> 8);
    bytes[i * 3 + 2] = static_cast<uint8_t>(rgb[i]);
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = PNG_FORMAT_RGB;
  return png_image_write_to_file(&image, path.c_str(), 0, bytes.data(), 0, nullptr) != 0;
}

bool read_png(const std::string& path, int& width, int& height, std::vector<uint32_t>& rgb) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> bytes(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr)) return false;
  width = image.width;
  height = image.height;
  rgb.resize(static_cast<size_t>(width) * height);
  for (size_t i = 0; i < rgb.size(); ++i) {
    rgb[i] = (uint32_t{bytes[i * 3]} << 16) | (uint32_t{bytes[i * 3 + 1]} << 8) | bytes[i * 3 + 2];
  }
  return true;
}

// An 8 x 8 font of simple shapes made here, so the picture does not depend on the ROM font.
std::vector<uint8_t> scene_font() {
  std::vector<uint8_t> font(1024, 0);
  for (int n = 33; n < 128; ++n) {
    for (int r = 0; r < 8; ++r) {
      const int a = n % 7, b = n % 5;
      uint8_t row = 0;
      if (r == 0 || r == 7) row = static_cast<uint8_t>(0x7E >> (a & 1));
      else if (r == 1 + a % 6) row = 0xFF;
      else row = static_cast<uint8_t>(0x81 | (0x10 >> b));
      font[n * 8 + r] = row;
    }
  }
  return font;
}

void draw_scene(std::vector<uint8_t>& font) {
  vga_set_mode(4, 320, 240, 3);
  vga_set_font(font.data(), 0);
  vga_set_font(font.data() + 8 * 40, 1);  // codes 128-255: the shapes of 40 onwards

  // A palette of ramps, loaded in one block, and a few single colours.
  std::vector<uint8_t> palette(256 * 3);
  for (int i = 0; i < 256; ++i) {
    palette[i * 3] = static_cast<uint8_t>((i * 3) & 63);
    palette[i * 3 + 1] = static_cast<uint8_t>((i / 4) & 63);
    palette[i * 3 + 2] = static_cast<uint8_t>(63 - (i & 63));
  }
  vga_set_palette(palette.data(), 0, 255, 1);
  vga_set_color(1, 63, 63, 63);
  vga_set_color(2, 0, 0, 0);
  vga_set_color(3, 63, 0, 0);
  vga_set_color(4, 0, 40, 0);

  // Page 1: the background, copied whole to page 2.
  vga_set_active_page(1);
  vga_clear(200);
  for (int i = 0; i < 16; ++i) vga_fill_rect(i * 20 + (i & 3), 0, i * 20 + 13, 239, 16 * i + 5);
  vga_copy_page(1, 2);

  // Page 0: a patch to be copied over later.
  vga_set_active_page(0);
  vga_fill_rect(0, 0, 63, 31, 3);
  vga_draw_text("Patch", 5, 6, 12, 1, 3);

  // Page 2: everything else on top.
  vga_set_active_page(2);
  vga_fill_rect(250, 200, 11, 150, 4);  // corners reversed
  for (int k = 0; k < 24; ++k) vga_line(160, 120, k * 13 % 320, (k * 37) % 240, 40 + k);
  vga_line(5, 5, 5, 100, 1);
  vga_line(300, 230, 7, 230, 1);
  for (int x = 0; x < 320; x += 3) vga_put_pixel(x, (x * x / 40) % 240, 1);

  std::vector<uint8_t> block(37 * 29);
  for (int j = 0; j < 29; ++j) {
    for (int i = 0; i < 37; ++i)
      block[j * 37 + i] = ((i - 18) * (i - 18) + (j - 14) * (j - 14) < 150)
                              ? static_cast<uint8_t>(100 + i + j)
                              : 0;
  }
  vga_put_image(block.data(), 13, 33, 37, 29);
  vga_put_sprite(block.data(), 59, 33, 37, 29);
  vga_put_sprite(block.data(), 262, 97, 37, 29);

  vga_draw_text("Kalibagi 7 x 8 = 56", 19, 42, 180, 1, 2);
  vga_draw_text_clear("Mode X 320x240", 99, 83, 192, 3);
  for (int c = 128; c < 160; ++c) vga_draw_char(c, (c - 128) * 9 + 7, 210, 1, 4);
  vga_copy_rect(0, 1, 2, 62, 29, 2, 201, 7);

  vga_show_page(2);
  std::vector<uint8_t> black(3, 0), colour = {63, 63, 0};
  vga_set_palette(black.data(), 1, 1, 0);
  fade_from_black(black.data(), colour.data(), 1, 1, 0);
}

}  // namespace

class ModeXScene : public ::testing::TestWithParam<kbpc::Simd> {};

TEST_P(ModeXScene, EveryPrimitiveShownAsTheReferencePicture) {
  kbpc::MachineConfig config;
  config.simd = GetParam();
  GfxMachine m(config);
  std::vector<uint8_t> font = scene_font();
  kbpc::ShownFrame frame;
  m.run([&] {
    draw_scene(font);
    vga_wait_retrace();
    m.machine().render_shown_frame(frame);
  });
  ASSERT_FALSE(frame.text_mode);
  ASSERT_EQ(frame.width, 320);
  ASSERT_EQ(frame.height, 240);

  const char* update = std::getenv("KB_UPDATE_REFERENCE");
  if (update && std::string(update) == "1" && GetParam() == kbpc::Simd::kScalar) {
    ASSERT_TRUE(write_png(kReference, frame.width, frame.height, frame.rgb)) << kReference;
    GTEST_SKIP() << "reference rewritten: " << kReference;
  }
  int width = 0, height = 0;
  std::vector<uint32_t> reference;
  ASSERT_TRUE(read_png(kReference, width, height, reference))
      << "no reference picture " << kReference << " (KB_UPDATE_REFERENCE=1 writes it)";
  ASSERT_EQ(width, frame.width);
  ASSERT_EQ(height, frame.height);
  int differing = 0, first = -1;
  for (size_t i = 0; i < reference.size(); ++i) {
    if (reference[i] != frame.rgb[i]) {
      if (first < 0) first = static_cast<int>(i);
      ++differing;
    }
  }
  EXPECT_EQ(differing, 0) << "first at " << first % width << "," << first / width << " ("
                          << kbpc::simd_name(m.vga().simd()) << ")";
  if (differing)
    write_png(::testing::TempDir() + "modex_scene_actual.png", frame.width, frame.height,
              frame.rgb);
}

INSTANTIATE_TEST_SUITE_P(Widths, ModeXScene, ::testing::ValuesIn(kbpc::kSimdLevels),
                         [](const auto& info) { return std::string(kbpc::simd_name(info.param)); });
