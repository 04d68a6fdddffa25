/*
 * Checks how the headless runner's command line, its hardware list and its text dump are handled,
 * without running a program. Both parsers follow one pattern: they fill a caller's struct and
 * return true, or return false with a message in the error string. The hardware list is reached in
 * two ways, through --hardware and by calling its parser directly, which is where its grammar is
 * tested in detail. The text dump is checked byte by byte, since its fixed line length lets a
 * reader find any cell by arithmetic.
 */
#include <gtest/gtest.h>

#include "frontend/headless.h"

namespace kbfront {
namespace {

TEST(HeadlessOptions, DefaultsWithoutArguments) {
  HeadlessOptions o;
  std::string error;
  ASSERT_TRUE(parse_headless_args({}, o, error)) << error;
  EXPECT_EQ(o.dir, ".");
  EXPECT_TRUE(o.keys_path.empty());
  // The clock is kept as seconds since midnight, so the default is 08:00:00, or 28800.
  EXPECT_EQ(o.clock_seconds, 8u * 3600);
  // The default devices are those of the list "lpt1,sb220"; a port of 0 means that the device is
  // not fitted.
  EXPECT_EQ(o.hardware.lpt_ports[0], 0x378);
  EXPECT_EQ(o.hardware.lpt_ports[1], 0);
  EXPECT_EQ(o.hardware.sound_blaster_base, 0x220);
  EXPECT_FALSE(o.memory_limit.has_value());
  EXPECT_EQ(o.max_frames, 1000000u);
  EXPECT_TRUE(o.screenshots.empty());
  EXPECT_TRUE(o.record_dir.empty()) << "no record without --record";
  EXPECT_FALSE(o.pupil.has_value());
  EXPECT_TRUE(o.class_list.empty());
}

// --record and --no-record are given together on purpose: the parser accepts the pair and keeps
// both, each in its own field.
TEST(HeadlessOptions, EveryOptionIsTaken) {
  HeadlessOptions o;
  std::string error;
  ASSERT_TRUE(parse_headless_args({"--dir",
                                   "/tmp/run",
                                   "--keys",
                                   "-",
                                   "--clock",
                                   "23:59:58",
                                   "--hardware",
                                   "lpt2,sb260",
                                   "--memory-limit",
                                   "4096",
                                   "--max-frames",
                                   "77",
                                   "--screenshot",
                                   "10:a.png",
                                   "--screenshot",
                                   "5:/x/b:c.png",
                                   "--screenshot-at-exit",
                                   "end.png",
                                   "--text-dump",
                                   "t.txt",
                                   "--wav",
                                   "s.wav",
                                   "--trace",
                                   "t.jsonl",
                                   "--record",
                                   "/r/kalibagi",
                                   "--no-record",
                                   "--pupil",
                                   "=Ani, \"A\"",
                                   "--class-list",
                                   "murid.txt"},
                                  o, error))
      << error;
  EXPECT_EQ(o.dir, "/tmp/run");
  EXPECT_EQ(o.keys_path, "-");
  // 82800 + 3540 + 58 gives 86398, one second short of the last second of the day.
  EXPECT_EQ(o.clock_seconds, 23u * 3600 + 59 * 60 + 58);
  // The list given replaces the default devices instead of adding to them, so the first printer
  // port is gone.
  EXPECT_EQ(o.hardware.lpt_ports[0], 0);
  EXPECT_EQ(o.hardware.lpt_ports[1], 0x278);
  EXPECT_EQ(o.hardware.sound_blaster_base, 0x260);
  EXPECT_EQ(o.memory_limit, 4096u);
  EXPECT_EQ(o.max_frames, 77u);
  // An assertion that ends the test, as the lines below index both entries. They keep the order of
  // the command line, 10 before 5, and a path is split off at the first colon only, so
  // "/x/b:c.png" keeps its own.
  ASSERT_EQ(o.screenshots.size(), 2u);
  EXPECT_EQ(o.screenshots[0].first, 10u);
  EXPECT_EQ(o.screenshots[0].second, "a.png");
  EXPECT_EQ(o.screenshots[1].first, 5u);
  EXPECT_EQ(o.screenshots[1].second, "/x/b:c.png");
  EXPECT_EQ(o.screenshot_at_exit, "end.png");
  EXPECT_EQ(o.text_dump, "t.txt");
  EXPECT_EQ(o.wav, "s.wav");
  EXPECT_EQ(o.trace, "t.jsonl");
  EXPECT_EQ(o.record_dir, "/r/kalibagi");
  EXPECT_TRUE(o.no_record);
  // The name is taken as it stands, with its equals sign, comma and quotes.
  EXPECT_EQ(o.pupil, "=Ani, \"A\"");
  EXPECT_EQ(o.class_list, "murid.txt");
}

TEST(HeadlessOptions, BadCommandLinesAreRefused) {
  // The clock needs two digits in each part, so "8:00:00" fails, and "+1:00:00" fails although its
  // length is right. The memory limit 4294967296 is 2 to the power 32, one more than 32 bits hold.
  // "--no-record" takes no value, which leaves its "x" as a stray argument.
  const std::vector<std::vector<std::string>> cases = {
      {"--frobnicate"},
      {"dir"},
      {"--dir"},
      {"--dir", ""},
      {"--clock", "8:00:00"},
      {"--clock", "24:00:00"},
      {"--clock", "12:60:00"},
      {"--clock", "12:00:60"},
      {"--clock", "12-00-00"},
      {"--clock", "+1:00:00"},
      {"--max-frames", "0"},
      {"--max-frames", "-5"},
      {"--max-frames", "10k"},
      {"--memory-limit", "4294967296"},
      {"--memory-limit", "lots"},
      {"--screenshot", "a.png"},
      {"--screenshot", "10:"},
      {"--screenshot", "x:a.png"},
      {"--screenshot", ":a.png"},
      {"--hardware", "sb230,sb240"},
      {"--keys"},
      {"--record"},
      {"--pupil", ""},
      {"--no-record", "x"},
  };
  for (const auto& args : cases) {
    HeadlessOptions o;
    std::string error;
    EXPECT_FALSE(parse_headless_args(args, o, error)) << args[0];
    EXPECT_FALSE(error.empty()) << args[0];
  }
}

TEST(HardwareList, DevicesMapOntoTheMachine) {
  struct Case {
    const char* list;
    uint16_t lpt1, lpt2, lpt3;
    int stereo, disney;
    uint16_t sb;
  };
  // Ports go by device name, not by place in the list: "lpt3,lpt1,lpt2" fills the same three slots
  // as the sorted list would. The stereo and disney columns hold the number of the printer port
  // the adapter sits on, counted from 1, with 0 for none. An adapter brings its port along, so
  // "stereo1" alone also sets 0x378.
  const Case cases[] = {
      {"lpt1,sb220", 0x378, 0, 0, 0, 0, 0x220},
      {"none", 0, 0, 0, 0, 0, 0},
      {"lpt1", 0x378, 0, 0, 0, 0, 0},
      {"sb210", 0, 0, 0, 0, 0, 0x210},
      {"sb260", 0, 0, 0, 0, 0, 0x260},
      {"lpt3,lpt1,lpt2", 0x378, 0x278, 0x3BC, 0, 0, 0},
      {"lpt2", 0, 0x278, 0, 0, 0, 0},
      {"stereo1", 0x378, 0, 0, 1, 0, 0},
      {"disney,lpt2", 0x378, 0x278, 0, 0, 1, 0},
      {"lpt1,stereo1,sb240", 0x378, 0, 0, 1, 0, 0x240},
      // The adapter's own port may be named after it as well as before.
      {"stereo1,lpt1", 0x378, 0, 0, 1, 0, 0},
      {"sb220,disney,lpt1", 0x378, 0, 0, 0, 1, 0x220},
  };
  for (const Case& c : cases) {
    kbpc::Hardware hw;
    std::string error;
    // A refused list ends the test here, since the fields compared below would mean nothing.
    ASSERT_TRUE(parse_hardware_list(c.list, hw, error)) << c.list << ": " << error;
    EXPECT_EQ(hw.lpt_ports[0], c.lpt1) << c.list;
    EXPECT_EQ(hw.lpt_ports[1], c.lpt2) << c.list;
    EXPECT_EQ(hw.lpt_ports[2], c.lpt3) << c.list;
    EXPECT_EQ(hw.stereo_on_one_lpt, c.stereo) << c.list;
    EXPECT_EQ(hw.disney_lpt, c.disney) << c.list;
    EXPECT_EQ(hw.sound_blaster_base, c.sb) << c.list;
  }
}

TEST(HardwareList, BadListsAreRefused) {
  // Names are matched exactly and in lower case, "none" must stand alone, and an empty entry is
  // refused at the front, in the middle and at the end. "stereo1,disney" fails because both
  // adapters want the first printer port.
  for (const char* list : {"", "lpt4", "lpt0", "sb200", "sb270", "sb22", "sb2200", "SB220", "lpt1,",
                           ",lpt1", "lpt1,,sb220", "none,lpt1", "lpt1,lpt1", "stereo1,disney",
                           "stereo1,stereo1", "sb220,sb220", "stereo2", "speaker"}) {
    kbpc::Hardware hw;
    std::string error;
    EXPECT_FALSE(parse_hardware_list(list, hw, error)) << list;
    EXPECT_FALSE(error.empty()) << list;
  }
}

TEST(TextDump, AlwaysTwentyFiveLinesOfEighty) {
  std::vector<std::string> screen(25, std::string(80, ' '));
  screen[0] = "Tunggu...";                    // short: padded
  screen[1] = std::string(90, 'x');           // long: cut
  // The length 6 keeps the bytes after the zero byte in the string.
  screen[2] = std::string("a\nb\0c\x07", 6);  // control bytes would break the lines
  screen[24] = std::string(80, '\xdb');       // code page 437 blocks stay as they are
  std::string dump = format_text_dump(screen);
  // 25 rows of 80 characters and a newline make 2025 bytes, so row r starts at r * 81; the offsets
  // below rely on this.
  ASSERT_EQ(dump.size(), 25u * 81);
  for (int row = 0; row < 25; ++row) EXPECT_EQ(dump[row * 81 + 80], '\n') << row;
  EXPECT_EQ(dump.substr(0, 81), "Tunggu..." + std::string(71, ' ') + "\n");
  EXPECT_EQ(dump.substr(81, 80), std::string(80, 'x'));
  // Row 2 starts at 162. Newline, zero and bell each became one space, so the columns keep their
  // places.
  EXPECT_EQ(dump.substr(162, 6), "a b c ");
  EXPECT_EQ(dump.substr(24 * 81, 80), std::string(80, '\xdb'));
  // Fewer lines than a screen still give a full screen.
  EXPECT_EQ(format_text_dump({"x"}).size(), 25u * 81);
}

}  // namespace
}  // namespace kbfront
