// Mode set, page table, active and visible pages, panning, retrace waits and the page copy.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "gfx_test_util.h"
#include "platform/pc.h"

namespace {

bool same_state(const ModeXState& a, const ModeXState& b) { return a == b; }

}  // namespace

TEST(ModeXModes, AcceptedModesBuildThePageTable) {
  struct Case {
    int mode, width, height, pages;
    uint16_t bytes_per_row, page_size, max_pan_x, max_pan_y;
    std::vector<uint16_t> starts;
    uint8_t misc;
    int hz, shown_width, shown_height;
  };
  const Case cases[] = {
      {4, 320, 360, 2, 80, 28800, 0, 120, {0, 28800}, 0xE3, 60, 320, 240},
      {4, 320, 240, 3, 80, 19200, 0, 0, {0, 19200, 38400}, 0xE3, 60, 320, 240},
      {4, 327, 240, 1, 80, 19200, 0, 0, {0}, 0xE3, 60, 320, 240},      // width taken as 320
      {4, 1095, 240, 1, 272, 65280, 768, 0, {0}, 0xE3, 60, 320, 240},  // the widest: 1088
      {4, 320, 818, 1, 80, 65440, 0, 578, {0}, 0xE3, 60, 320, 240},    // the highest
      {0, 512, 256, 2, 128, 32768, 192, 56, {0, 32768}, 0x63, 70, 320, 200},
      {6, 360, 240, 3, 90, 21600, 0, 0, {0, 21600, 43200}, 0xE7, 60, 360, 240},
      {1, 320, 400, 2, 80, 32000, 0, 0, {0, 32000}, 0x63, 70, 320, 400},
      {4, 256 + 320, 240, 0x101, 144, 34560, 256, 0, {0}, 0xE3, 60, 320, 240},  // pages taken mod 256
  };
  for (const Case& c : cases) {
    GfxMachine m;
    int result = 0;
    ModeXState after{};
    m.run([&] {
      result = vga_set_mode(c.mode, c.width, c.height, c.pages);
      after = modex;
    });
    ASSERT_EQ(result, -1) << "mode " << c.mode << " " << c.width << "x" << c.height;
    EXPECT_EQ(after.bytes_per_row, c.bytes_per_row);
    EXPECT_EQ(after.virtual_height, c.height);
    EXPECT_EQ(after.page_size, c.page_size);
    EXPECT_EQ(after.max_pan_x, c.max_pan_x);
    EXPECT_EQ(after.max_pan_y, c.max_pan_y);
    EXPECT_EQ(after.page_count, c.starts.size());
    for (size_t i = 0; i < c.starts.size(); ++i) EXPECT_EQ(after.page_start[i], c.starts[i]);
    EXPECT_EQ(after.visible_page, 0);
    EXPECT_EQ(after.active_page, 0);
    EXPECT_EQ(after.active_base, 0);
    EXPECT_EQ(after.window_offset, 0);
    const kbpc::Vga& v = m.vga();
    EXPECT_EQ(v.sequencer_reg(4), 0x06);  // chain-4 and odd/even off
    EXPECT_EQ(v.misc_output(), c.misc);
    EXPECT_EQ(v.crtc_reg(0x13), c.bytes_per_row / 2);
    EXPECT_EQ(v.refresh_hz(), c.hz);
    EXPECT_EQ(v.shown_width(), c.shown_width);
    EXPECT_EQ(v.shown_height(), c.shown_height);
    EXPECT_FALSE(v.text_mode());
  }
}

TEST(ModeXModes, RefusedRequestsLeaveTheRunningModeAlone) {
  struct Case {
    const char* why;
    int mode, width, height, pages;
  };
  const Case cases[] = {
      {"mode 8", 8, 320, 240, 1},
      {"negative mode", -1, 320, 240, 1},
      {"no pages", 4, 320, 240, 0},
      {"256 pages are none", 4, 320, 240, 256},
      {"above the maximum pages", 4, 320, 240, 4},
      {"narrower than the display", 4, 319, 240, 1},
      {"wider than the maximum", 4, 1096, 240, 1},
      {"lower than the display", 4, 320, 239, 1},
      {"higher than the maximum", 4, 320, 819, 1},
      {"pages do not fit in a plane", 0, 512, 256, 3},
  };
  for (const Case& c : cases) {
    GfxMachine m;
    int result = 1;
    ModeXState before{}, after{};
    uint8_t offset_before = 0;
    m.run([&] {
      vga_set_mode(4, 320, 240, 3);
      vga_put_pixel(10, 10, 77);
      before = modex;
      offset_before = m.vga().crtc_reg(0x13);
      result = vga_set_mode(c.mode, c.width, c.height, c.pages);
      after = modex;
    });
    EXPECT_EQ(result, 0) << c.why;
    EXPECT_TRUE(same_state(before, after)) << c.why;
    EXPECT_EQ(pixel_at(m.vga(), 0, 80, 10, 10), 77) << c.why;
    EXPECT_EQ(m.vga().crtc_reg(0x13), offset_before) << c.why;
  }
}

TEST(ModeXModes, ModeSetClearsAllVideoMemoryAndTakesTheRomFonts) {
  GfxMachine m;
  std::vector<uint8_t> other_font(1024, 0x55);
  const uint8_t *rom_low = nullptr, *rom_high = nullptr;
  m.run([&] {
    vga_set_mode(4, 320, 240, 3);
    scramble_memory(m.vga(), 3);
    vga_set_font(other_font.data(), 0);
    vga_set_font(other_font.data(), 1);
    vga_set_mode(4, 320, 360, 2);
    rom_low = bios_get_rom_font(3);
    rom_high = bios_get_rom_font(4);
  });
  for (int p = 0; p < 4; ++p) {
    for (int i = 0; i < kbpc::Vga::kPlaneSize; ++i)
      ASSERT_EQ(m.vga().plane(p)[i], 0) << p << " " << i;
  }
  EXPECT_EQ(modex.font_low, rom_low);
  EXPECT_EQ(modex.font_high, rom_high);
  EXPECT_NE(rom_low, nullptr);
}

// The page set-up after the opening: a mode set after a panned, flipped two-page screen starts
// again from page 0, unpanned, so the next page flip shows the page from its top row.
TEST(ModeXModes, ModeSetForgetsThePagesAndThePanOfTheModeBefore) {
  struct Case {
    const char* why;
    int pan_x, pan_y;
  };
  const Case cases[] = {{"vertical pan", 0, 120}, {"horizontal pan", 6, 3}};
  for (const Case& c : cases) {
    GfxMachine m;
    ModeXState after{};
    uint8_t pan_register = 0xFF, pan_latched = 0xFF;
    uint32_t start_page1 = 0;
    int page1_pixel = -1, page0_pixel = -1;
    m.run([&] {
      vga_set_mode(4, 336, 360, 2);
      vga_set_active_page(1);
      vga_show_page_at(1, c.pan_x, c.pan_y);
      vga_wait_retrace();
      vga_set_mode(4, 320, 240, 3);
      after = modex;
      pan_register = m.vga().attribute_reg(0x13);
      vga_put_pixel(3, 0, 44);
      vga_show_page(1);
      start_page1 = m.vga().latched_start();
      vga_wait_retrace();
      pan_latched = m.vga().latched_pan();
      page0_pixel = pixel_at(m.vga(), 0, 80, 3, 0);
      page1_pixel = pixel_at(m.vga(), 19200, 80, 3, 0);
    });
    EXPECT_EQ(after.active_page, 0) << c.why;
    EXPECT_EQ(after.active_base, 0) << c.why;
    EXPECT_EQ(after.visible_page, 0) << c.why;
    EXPECT_EQ(after.window_offset, 0) << c.why;
    EXPECT_EQ(pan_register & 0x0F, 0) << c.why;
    EXPECT_EQ(pan_latched, 0) << c.why;
    EXPECT_EQ(start_page1, 19200u) << c.why;
    EXPECT_EQ(page0_pixel, 44) << c.why;
    EXPECT_EQ(page1_pixel, 0) << c.why;
  }
}

TEST(ModeXModes, DefaultModeUsesTheTableRow) {
  struct Case {
    int mode;
    int result;
    uint16_t bytes_per_row, height, pages;
  };
  const Case cases[] = {
      {4, -1, 80, 240, 3}, {0, -1, 80, 200, 4}, {7, -1, 90, 480, 1}, {8, 0, 0, 0, 0}};
  for (const Case& c : cases) {
    GfxMachine m;
    int result = 1;
    m.run([&] { result = vga_set_mode_default(c.mode); });
    EXPECT_EQ(result, c.result) << c.mode;
    if (c.result) {
      EXPECT_EQ(modex.bytes_per_row, c.bytes_per_row);
      EXPECT_EQ(modex.virtual_height, c.height);
      EXPECT_EQ(modex.page_count, c.pages);
    }
  }
}

TEST(ModeXPages, ActivePageIgnoresPagesOutOfRange) {
  GfxMachine m;
  std::vector<std::pair<int, uint16_t>> seen;
  m.run([&] {
    vga_set_mode(4, 320, 240, 3);
    for (int page : {2, 3, -1, 1, 4}) {
      vga_set_active_page(page);
      seen.emplace_back(vga_get_active_page(), modex.active_base);
    }
  });
  const std::vector<std::pair<int, uint16_t>> expected = {
      {2, 38400}, {2, 38400}, {2, 38400}, {1, 19200}, {1, 19200}};
  EXPECT_EQ(seen, expected);
}

TEST(ModeXPages, ShowPageReturnsWithTheStartLatched) {
  GfxMachine m;
  std::vector<uint32_t> latched;
  std::vector<int> visible;
  m.run([&] {
    vga_set_mode(4, 320, 240, 3);
    for (int page : {1, 2, 5, 0}) {
      vga_show_page(page);
      latched.push_back(m.vga().latched_start());
      visible.push_back(vga_get_visible_page());
    }
  });
  EXPECT_EQ(latched, (std::vector<uint32_t>{19200, 38400, 38400, 0}));
  EXPECT_EQ(visible, (std::vector<int>{1, 2, 2, 0}));
}

TEST(ModeXPages, ShowPageAtRefusesPansOutOfRange) {
  struct Case {
    int page, x, y;
  };
  const Case cases[] = {{0, 0, 121}, {2, 0, 0}, {1, 1, 0}, {0, -1, 0}, {1, 0, -1}};
  for (const Case& c : cases) {
    GfxMachine m;
    ModeXState before{}, after{};
    uint32_t start_before = 0, start_after = 0;
    m.run([&] {
      vga_set_mode(4, 320, 360, 2);
      vga_show_page_at(1, 0, 20);
      before = modex;
      start_before = m.vga().latched_start();
      vga_show_page_at(c.page, c.x, c.y);
      after = modex;
      start_after = m.vga().latched_start();
    });
    EXPECT_TRUE(same_state(before, after)) << c.page << " " << c.x << "," << c.y;
    EXPECT_EQ(start_before, start_after);
    EXPECT_EQ(after.visible_page, 1);
  }
}

TEST(ModeXPages, PageFlipKeepsThePan) {
  GfxMachine m;
  uint32_t start = 0;
  m.run([&] {
    vga_set_mode(4, 320, 360, 2);
    vga_show_page_at(0, 0, 40);
    vga_show_page(1);
    start = m.vga().latched_start();
  });
  EXPECT_EQ(start, 28800u + 40 * 80);
  EXPECT_EQ(modex.visible_page, 1);
}

TEST(ModeXPages, HorizontalPanSetsPelPanningShownFromTheNextRetrace) {
  struct Case {
    int x, y;
    uint16_t window;
    uint8_t pan;
  };
  const Case cases[] = {
      {0, 0, 0, 0},          {1, 0, 0, 2},  {2, 3, 3 * 84, 4},
      {7, 1, 84 + 1, 6},     {16, 0, 4, 0},  // max_pan_x and max_pan_y themselves are allowed
      {16, 4, 4 * 84 + 4, 0}};
  for (const Case& c : cases) {
    GfxMachine m;
    uint8_t pan_register = 0xFF, pan_latched_at_return = 0xFF, pan_latched_later = 0xFF;
    uint32_t start = 0;
    kbpc::ShownFrame frame;
    m.run([&] {
      vga_set_mode(4, 336, 244, 1);
      for (int y = 0; y < 244; ++y) {
        for (int x = 0; x < 336; ++x) vga_put_pixel(x, y, (x * 3 + y * 7) & 0xFF);
      }
      for (int i = 0; i < 256; ++i) vga_set_color(i, i >> 2, i & 63, 0);
      vga_show_page_at(0, c.x, c.y);
      pan_register = m.vga().attribute_reg(0x13);
      pan_latched_at_return = m.vga().latched_pan();
      start = m.vga().latched_start();
      vga_wait_retrace();
      pan_latched_later = m.vga().latched_pan();
      m.machine().render_shown_frame(frame);
    });
    EXPECT_EQ(modex.window_offset, c.window);
    EXPECT_EQ(start, c.window);
    EXPECT_EQ(pan_register, c.pan);
    EXPECT_EQ(pan_latched_later, c.pan);
    if (c.pan != 0) {
      EXPECT_EQ(pan_latched_at_return, 0);  // pan follows one retrace later
    }
    // The shown corner is virtual pixel (x, y).
    ASSERT_EQ(frame.width, 320);
    for (int sx : {0, 1, 5, 319}) {
      const int colour = ((c.x + sx) * 3 + c.y * 7) & 0xFF;
      const uint32_t rgb = frame.rgb[sx];
      EXPECT_EQ(rgb >> 16, vga::dac_to_8bit(static_cast<uint8_t>(colour >> 2))) << c.x << " " << sx;
      EXPECT_EQ((rgb >> 8) & 0xFF, vga::dac_to_8bit(static_cast<uint8_t>(colour & 63)));
    }
  }
}

TEST(ModeXRetrace, EachWaitIsOneFrame) {
  GfxMachine m;
  std::vector<uint64_t> frames;
  m.run([&] {
    vga_set_mode(4, 320, 240, 3);
    frames.push_back(m.machine().frame_count());
    for (int i = 0; i < 5; ++i) {
      vga_wait_retrace();
      frames.push_back(m.machine().frame_count());
    }
  });
  for (size_t i = 1; i < frames.size(); ++i) EXPECT_EQ(frames[i], frames[i - 1] + 1);
}

TEST(ModeXRetrace, WaitWorksInTextMode) {
  GfxMachine m;
  uint64_t before = 0, after = 0;
  m.run([&] {
    set_bios_video_mode(3);
    before = m.machine().frame_count();
    vga_wait_retrace();
    vga_wait_retrace();
    after = m.machine().frame_count();
  });
  EXPECT_EQ(after, before + 2);
  EXPECT_TRUE(m.vga().text_mode());
}

TEST(ModeXPages, CopyPageMovesOnePageThroughTheLatches) {
  struct Case {
    int source, destination;
    bool copies;
  };
  const Case cases[] = {{1, 2, true},  {2, 0, true},  {1, 1, false},
                        {3, 0, false}, {0, 3, false}, {-1, 0, false}};
  for (const Case& c : cases) {
    GfxMachine m;
    std::vector<PageImage> before, after;
    uint8_t bit_mask = 0;
    m.run([&] {
      vga_set_mode(4, 320, 240, 3);
      scramble_memory(m.vga(), 11);
      for (int p = 0; p < 3; ++p) before.push_back(page_image(m.vga(), p));
      vga_copy_page(c.source, c.destination);
      for (int p = 0; p < 3; ++p) after.push_back(page_image(m.vga(), p));
      bit_mask = m.vga().graphics_reg(8);
    });
    for (int p = 0; p < 3; ++p) {
      const PageImage& want = (c.copies && p == c.destination) ? before[c.source] : before[p];
      EXPECT_TRUE(after[p] == want) << c.source << "->" << c.destination << " page " << p;
    }
    EXPECT_EQ(bit_mask, 0xFF);
  }
}

// A single page can fill the whole plane; clearing it must then clear all 64 KB.
TEST(ModeXPages, ClearOfAWholePlanePageClearsIt) {
  GfxMachine m;
  int result = 0;
  m.run([&] {
    result = vga_set_mode(0, 1024, 256, 1);
    vga_clear(9);
  });
  ASSERT_EQ(result, -1);
  for (int p = 0; p < 4; ++p) {
    for (int i = 0; i < kbpc::Vga::kPlaneSize; ++i)
      ASSERT_EQ(m.vga().plane(p)[i], 9) << p << " " << i;
  }
}

TEST(ModeXModes, BiosModeSetReturnsToText) {
  GfxMachine m;
  m.run([] {
    vga_set_mode(4, 320, 240, 3);
    set_bios_video_mode(3);
  });
  EXPECT_TRUE(m.vga().text_mode());
  EXPECT_EQ(m.vga().refresh_hz(), 70);
}
