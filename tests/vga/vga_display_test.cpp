// What the display shows: timing and size derived from the registers, the start address and
// pel panning taking effect at retrace, and the rendered frame.
#include <gtest/gtest.h>

#include <vector>

#include "vga_test_util.h"

namespace {

struct Pair {
  uint8_t index, value;
};

const std::vector<Pair> kH320 = {{0x00, 0x5F}, {0x01, 0x4F}, {0x02, 0x50},
                                 {0x03, 0x82}, {0x04, 0x54}, {0x05, 0x80}};
const std::vector<Pair> kH360 = {{0x00, 0x6B}, {0x01, 0x59}, {0x02, 0x5A},
                                 {0x03, 0x8E}, {0x04, 0x5E}, {0x05, 0x8A}};
const std::vector<Pair> kV400 = {{0x06, 0xBF}, {0x07, 0x1F}, {0x10, 0x9C}, {0x11, 0x8E},
                                 {0x12, 0x8F}, {0x15, 0x96}, {0x16, 0xB9}};
const std::vector<Pair> kV480 = {{0x06, 0x0D}, {0x07, 0x3E}, {0x10, 0xEA}, {0x11, 0x8C},
                                 {0x12, 0xDF}, {0x15, 0xE7}, {0x16, 0x06}};
const std::vector<Pair> kDouble = {{0x09, 0x41}, {0x14, 0x00}, {0x17, 0xE3}};
const std::vector<Pair> kSingle = {{0x09, 0x40}, {0x14, 0x00}, {0x17, 0xE3}};

void program(kbpc::Vga& v, uint8_t misc, const std::vector<const std::vector<Pair>*>& lists) {
  unchain(v);
  v.port_write(0x3C2, misc);
  crtc(v, 0x11, crtc_get(v, 0x11) & 0x7F);
  for (const auto* list : lists) {
    for (const Pair& p : *list) crtc(v, p.index, p.value);
  }
}

void set_dac(kbpc::Vga& v, uint8_t index, uint8_t r, uint8_t g, uint8_t b) {
  v.port_write(0x3C8, index);
  v.port_write(0x3C9, r);
  v.port_write(0x3C9, g);
  v.port_write(0x3C9, b);
}

// A byte pattern that differs in every plane and offset.
uint8_t pattern(int plane, int offset) {
  return static_cast<uint8_t>(offset * 4 + plane + offset / 256);
}

void fill_pattern(kbpc::Vga& v) {
  for (int p = 0; p < 4; ++p) {
    for (int i = 0; i < kbpc::Vga::kPlaneSize; ++i) v.plane(p)[i] = pattern(p, i);
  }
}

// A DAC whose colour i shows i in its green and blue components, so the frame reveals indices.
void identity_dac(kbpc::Vga& v) {
  for (int i = 0; i < 256; ++i)
    set_dac(v, static_cast<uint8_t>(i), 0, static_cast<uint8_t>(i >> 2),
            static_cast<uint8_t>(i & 63));
}

int index_of(uint32_t rgb) {
  const int g = ((rgb >> 8) & 0xFF) >> 2;
  const int b = (rgb & 0xFF) >> 2;
  return (g << 2) | (b & 3);
}

}  // namespace

TEST(VgaTiming, ModeTableRowsGiveRefreshAndShownSize) {
  struct Case {
    const char* mode;
    uint8_t misc;
    std::vector<const std::vector<Pair>*> lists;
    int hz, width, height;
  };
  const Case cases[] = {
      {"320x200", 0x63, {&kH320, &kV400, &kDouble}, 70, 320, 200},
      {"320x400", 0x63, {&kH320, &kV400, &kSingle}, 70, 320, 400},
      {"360x200", 0x67, {&kH360, &kV400, &kDouble}, 70, 360, 200},
      {"360x400", 0x67, {&kH360, &kV400, &kSingle}, 70, 360, 400},
      {"320x240", 0xE3, {&kH320, &kV480, &kDouble}, 60, 320, 240},
      {"320x480", 0xE3, {&kH320, &kV480, &kSingle}, 60, 320, 480},
      {"360x240", 0xE7, {&kH360, &kV480, &kDouble}, 60, 360, 240},
      {"360x480", 0xE7, {&kH360, &kV480, &kSingle}, 60, 360, 480},
  };
  for (const Case& c : cases) {
    kbpc::Vga v;
    program(v, c.misc, c.lists);
    EXPECT_FALSE(v.text_mode()) << c.mode;
    EXPECT_EQ(v.refresh_hz(), c.hz) << c.mode;
    EXPECT_EQ(v.shown_width(), c.width) << c.mode;
    EXPECT_EQ(v.shown_height(), c.height) << c.mode;
  }
}

TEST(VgaTiming, BiosModes) {
  kbpc::Vga v;
  EXPECT_TRUE(v.text_mode());  // power-on state
  v.set_bios_mode(0x13);
  EXPECT_FALSE(v.text_mode());
  EXPECT_EQ(v.refresh_hz(), 70);
  EXPECT_EQ(v.shown_width(), 320);
  EXPECT_EQ(v.shown_height(), 200);
  EXPECT_EQ(v.sequencer_reg(4) & 0x08, 0x08);  // chain-4 on
  v.set_bios_mode(3);
  EXPECT_TRUE(v.text_mode());
  EXPECT_EQ(v.refresh_hz(), 70);
  EXPECT_EQ(v.shown_width(), 720);
  EXPECT_EQ(v.shown_height(), 400);
}

TEST(VgaTiming, ProtectedTimingRegistersKeepTheRefresh) {
  // With register 11h's protect bit set a write of the 480-line vertical total is ignored.
  kbpc::Vga v;
  v.set_bios_mode(0x13);
  crtc(v, 0x06, 0x0D);
  crtc(v, 0x07, 0x3E);
  EXPECT_EQ(v.refresh_hz(), 70);
}

TEST(VgaDisplay, StartAddressAndPanTakeEffectOnlyAtRetrace) {
  kbpc::Vga v;
  mode_x_320x240(v);
  v.latch_display_start();
  crtc(v, 0x0D, 0x80);
  crtc(v, 0x0C, 0x4B);
  attr(v, 0x33, 0x04);
  EXPECT_EQ(v.latched_start(), 0u);
  EXPECT_EQ(v.latched_pan(), 0);
  v.latch_display_start();
  EXPECT_EQ(v.latched_start(), 0x4B80u);
  EXPECT_EQ(v.latched_pan(), 4);
}

TEST(VgaDisplay, DacComponentsWidenedTo8Bits) {
  struct Case {
    uint8_t component;
    uint8_t widened;
  };
  const Case cases[] = {{0, 0}, {1, 4}, {16, 65}, {32, 130}, {62, 251}, {63, 255}};
  for (const Case& c : cases) {
    EXPECT_EQ(vga::dac_to_8bit(c.component), c.widened);
    kbpc::Vga v;
    mode_x_320x240(v);
    set_dac(v, 0, c.component, 0, c.component);
    std::vector<uint32_t> rgb;
    v.render(rgb);
    EXPECT_EQ(rgb[0], (uint32_t{c.widened} << 16) | c.widened);
  }
}

TEST(VgaDisplay, RenderShowsTheFrameAtStartOffsetAndPan) {
  struct Case {
    uint16_t start;
    uint8_t offset;  // CRTC 13h
    uint8_t pan;
  };
  const Case cases[] = {{0, 40, 0},      {0, 40, 2},           {0, 40, 4},      {0, 40, 6},
                        {19200, 40, 0},  {80 * 40 + 3, 40, 2}, {0xFFD0, 40, 0},  // wraps
                        {0xFFD0, 40, 6}, {100, 64, 0}};
  for (const Case& c : cases) {
    kbpc::Vga v;
    mode_x_320x240(v);
    fill_pattern(v);
    identity_dac(v);
    crtc(v, 0x13, c.offset);
    crtc(v, 0x0C, c.start >> 8);
    crtc(v, 0x0D, c.start & 0xFF);
    attr(v, 0x33, c.pan);
    v.latch_display_start();
    std::vector<uint32_t> rgb;
    v.render(rgb);
    ASSERT_EQ(rgb.size(), 320u * 240u);
    const int shift = c.pan / 2;
    for (int y = 0; y < 240; y += 7) {
      for (int x = 0; x < 320; ++x) {
        const int pixel = x + shift;
        const int offset = (c.start + y * c.offset * 2 + pixel / 4) & 0xFFFF;
        ASSERT_EQ(index_of(rgb[y * 320 + x]), pattern(pixel & 3, offset))
            << "start " << c.start << " pan " << int(c.pan) << " at " << x << "," << y;
      }
    }
  }
}

TEST(VgaDisplay, Mode13ShowsChainedPixelsAtRowTimes320) {
  kbpc::Vga v;
  v.set_bios_mode(0x13);
  identity_dac(v);
  const struct {
    int x, y;
    uint8_t colour;
  } pixels[] = {{0, 0, 9}, {1, 0, 10}, {319, 0, 11}, {5, 1, 12}, {319, 199, 13}};
  for (const auto& p : pixels) v.mem_write(static_cast<uint16_t>(p.y * 320 + p.x), p.colour);
  std::vector<uint32_t> rgb;
  v.render(rgb);
  ASSERT_EQ(rgb.size(), 320u * 200u);
  for (const auto& p : pixels)
    EXPECT_EQ(index_of(rgb[p.y * 320 + p.x]), p.colour) << p.x << "," << p.y;
  EXPECT_EQ(index_of(rgb[2]), 0);
}

TEST(VgaDisplay, TextModeAndBlankedDisplayRenderBlack) {
  kbpc::Vga v;
  fill_pattern(v);
  std::vector<uint32_t> rgb;
  v.render(rgb);
  ASSERT_EQ(rgb.size(), 720u * 400u);
  for (uint32_t p : rgb) ASSERT_EQ(p, 0u);

  mode_x_320x240(v);
  fill_pattern(v);
  identity_dac(v);
  v.read_input_status(false);
  v.port_write(0x3C0, 0x13);  // index written without the display-enable bit: screen blanked
  v.render(rgb);
  for (uint32_t p : rgb) ASSERT_EQ(p, 0u);
  v.port_write(0x3C0, 0);
  v.port_write(0x3C0, 0x20);  // enabled again
  v.render(rgb);
  EXPECT_NE(rgb[1], 0u);
}

TEST(VgaDisplay, ChangedFlagFollowsVisibleChanges) {
  kbpc::Vga v;
  mode_x_320x240(v);
  v.changed = false;
  v.latch_display_start();
  EXPECT_FALSE(v.changed);
  v.mem_write(0, 1);
  EXPECT_TRUE(v.changed);
  v.changed = false;
  set_dac(v, 3, 1, 2, 3);
  EXPECT_TRUE(v.changed);
  v.changed = false;
  crtc(v, 0x0C, 0x10);
  v.changed = false;
  v.latch_display_start();  // the start moves now
  EXPECT_TRUE(v.changed);
}
