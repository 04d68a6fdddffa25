// BIOS services: the 8 x 8 fonts, the data area, the video mode set and the real-time clock.
#include <gtest/gtest.h>

#include <set>

#include "platform/vga.h"
#include "test_host.h"

namespace {

// Checks BIOS services from inside a simulated program: each test builds a Machine, makes its
// calls in the function handed to run(), and carries results out through captured variables. The
// assertions on fonts, ports, screen text and clock mostly come after run() has returned, so
// pointers into the font table must still be valid then. Hardware and start time come from the
// MachineConfig, which is filled in before the Machine is built.
TEST(RomFont, SelectorsThreeAndFourGiveTheTwoHalves) {
  kbpc::Machine m{kbpc::MachineConfig{}};
  const uint8_t* low = nullptr;
  const uint8_t* high = nullptr;
  // Starts non-null, so the null seen later can only come from the call with selector 2.
  const uint8_t* other = reinterpret_cast<const uint8_t*>(1);
  m.run([&] {
    low = bios_get_rom_font(3);
    high = bios_get_rom_font(4);
    other = bios_get_rom_font(2);
    return 0;
  });
  ASSERT_NE(low, nullptr);
  ASSERT_NE(high, nullptr);
  EXPECT_EQ(other, nullptr);
  EXPECT_EQ(high, low + 128 * 8) << "one table of 256 glyphs";
}

TEST(RomFont, EveryPrintableAsciiGlyphIsDrawnAndDistinct) {
  kbpc::Machine m{kbpc::MachineConfig{}};
  const uint8_t* font = nullptr;
  m.run([&] {
    font = bios_get_rom_font(3);
    return 0;
  });
  ASSERT_NE(font, nullptr);
  std::set<std::vector<uint8_t>> shapes;
  for (int c = 33; c < 127; ++c) {
    std::vector<uint8_t> glyph(font + c * 8, font + c * 8 + 8);
    int pixels = 0;
    for (uint8_t row : glyph) pixels += __builtin_popcount(row);
    EXPECT_GE(pixels, 2) << "glyph " << static_cast<char>(c);
    EXPECT_TRUE(shapes.insert(glyph).second) << "glyph " << static_cast<char>(c) << " repeats";
  }
  for (int y = 0; y < 8; ++y) EXPECT_EQ(font[' ' * 8 + y], 0);
  // Lower-case letters with descenders reach the bottom row; capitals do not.
  EXPECT_NE(font['g' * 8 + 7], 0);
  EXPECT_NE(font['y' * 8 + 7], 0);
  EXPECT_EQ(font['T' * 8 + 7], 0);
}

TEST(BiosDataArea, PrinterPortsFollowTheFittedHardware) {
  kbpc::MachineConfig cfg;
  cfg.hardware.lpt_ports[0] = 0x3BC;
  cfg.hardware.lpt_ports[1] = 0x278;
  kbpc::Machine m{cfg};
  uint16_t ports[3] = {};
  m.run([&] {
    // Reads the words at offsets 8, 10 and 12; the third port is not configured above and must
    // read 0.
    for (int i = 0; i < 3; ++i) ports[i] = bios_data_word(static_cast<uint16_t>(8 + 2 * i));
    return 0;
  });
  EXPECT_EQ(ports[0], 0x3BC);
  EXPECT_EQ(ports[1], 0x278);
  EXPECT_EQ(ports[2], 0);
}

TEST(BiosVideo, ModeThreeClearsTheTextScreen) {
  kbpc::Machine m{kbpc::MachineConfig{}};
  m.run([&] {
    con_set_background(1);
    con_clear();
    con_goto(10, 10);
    con_putch('x');
    bios_set_video_mode(0x13);
    EXPECT_FALSE(m.vga().text_mode());
    bios_set_video_mode(3);
    EXPECT_TRUE(m.vga().text_mode());
    return 0;
  });
  for (const std::string& line : m.text_screen()) EXPECT_EQ(line, std::string(80, ' '));
  EXPECT_EQ(m.cursor_column(), 1);
  EXPECT_EQ(m.cursor_row(), 1);
}

TEST(Rtc, FollowsTheMachineClockInBcd) {
  kbpc::MachineConfig cfg;
  cfg.start_time_of_day_seconds = 9 * 3600 + 59 * 60 + 58;
  kbpc::Machine m{cfg};
  RtcTime t{};
  m.run([&] {
    // 210 frames at about 70 a second take 9:59:58 to 10:00:01, carrying through seconds, minutes
    // and hours; hour ten in BCD is 0x10, not 0x0A.
    kbtest::wait_frames(70 * 3);
    t = bios_read_rtc();
    return 0;
  });
  EXPECT_EQ(t.hours_bcd, 0x10);
  EXPECT_EQ(t.minutes_bcd, 0x00);
  EXPECT_EQ(t.seconds_bcd, 0x01);
}

}  // namespace
