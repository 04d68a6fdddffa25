// fatal_error: back to text mode, the message of its code at the top left of a cleared screen,
// exit status 1 — from text mode with text on screen and from the graphics mode.
#include <gtest/gtest.h>

#include <string>

#include "fatal/fatal.h"
#include "gfx/modex.h"
#include "machine_run.h"
#include "platform/pc.h"

namespace {

// One row of the table: the message is checked both as the whole top screen row and as the text
// added to standard output, and its length gives the expected cursor column.
struct FatalCase {
  int code;
  const char* message;  // "" for codes without one
};

// Codes 1 to 13 have a message; 0, 14, 255 and -1 lie outside that range on both sides and must
// still clear the screen and exit with status 1.
const FatalCase fatal_cases[] = {
    {1, "Memory tidak cukup..."},
    {2, "File BAHAMS.FNT tidak ditemukan..."},
    {3, "Tidak dapat membaca file BAHAMS.FNT..."},
    {4, "File ARIAL.FNT tidak ditemukan..."},
    {5, "Tidak dapat membaca file ARIAL.FNT..."},
    {6, "File L1.BTM tidak ditemukan..."},
    {7, "Tidak dapat membaca file L1.BTM..."},
    {8, "File L2.BTM tidak ditemukan..."},
    {9, "Tidak dapat membaca file L2.BTM..."},
    {10, "File L3.BTM tidak ditemukan..."},
    {11, "Tidak dapat membaca file L3.BTM..."},
    {12, "File L4.BTM tidak ditemukan..."},
    {13, "Tidak dapat membaca file L4.BTM..."},
    {0, ""},
    {14, ""},
    {255, ""},
    {-1, ""},
};

void PrintTo(const FatalCase& c, std::ostream* os) { *os << "code " << c.code; }

class FatalError : public testing::TestWithParam<FatalCase> {};

// Test names may hold only letters, digits and underscores, so -1 cannot become "code_-1".
std::string describe(const testing::TestParamInfo<FatalCase>& info) {
  return info.param.code < 0 ? "minus_one" : "code_" + std::to_string(info.param.code);
}

// Plain copies of the machine's state after the run, since the machine itself ends with run_fatal.
struct Outcome {
  int status;
  std::vector<std::string> screen;
  int cursor_column;
  int cursor_row;
  bool text_mode;
  std::string out;
};

Outcome run_fatal(int code, bool from_graphics) {
  kbtest::TempDir dir;
  kbpc::MachineConfig config;
  config.directory = dir.path();
  kbpc::Machine machine(config);
  kbtest::Recorder recorder(machine);
  Outcome outcome{};
  outcome.status = machine.run([&] {
    // Text on screen and a cursor away from the corner make the clearing and the homing visible;
    // on a blank screen neither would show.
    set_bios_video_mode(3);
    con_goto(30, 12);
    dos_write_stdout("teks sebelumnya");
    if (from_graphics) {
      vga_set_mode(4, 320, 240, 3);
      vga_clear(7);
    }
    fatal_error(code);
    // Reached only if fatal_error returns; the status would then be 0 and fail the test.
    return 0;
  });
  outcome.screen = machine.text_screen();
  outcome.cursor_column = machine.cursor_column();
  outcome.cursor_row = machine.cursor_row();
  outcome.text_mode = machine.vga().text_mode();
  outcome.out = recorder.out();
  return outcome;
}

TEST_P(FatalError, WritesItsMessageOnAClearedTextScreenAndExitsWithStatusOne) {
  const FatalCase& c = GetParam();
  const std::string message = c.message;
  for (bool from_graphics : {false, true}) {
    SCOPED_TRACE(from_graphics ? "from the graphics mode" : "from text mode");
    const Outcome outcome = run_fatal(c.code, from_graphics);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_TRUE(outcome.text_mode);
    // Stops here on a wrong row count, before the rows are indexed below.
    ASSERT_EQ(outcome.screen.size(), 25u);
    EXPECT_EQ(outcome.screen[0], kbtest::screen_line(message));
    for (int row = 1; row < 25; ++row) EXPECT_EQ(outcome.screen[row], kbtest::blank_line()) << row;
    EXPECT_EQ(outcome.cursor_row, 1);
    // Columns count from 1: the 21 characters of "Memory tidak cukup..." leave the cursor at 22,
    // an empty message at 1.
    EXPECT_EQ(outcome.cursor_column, 1 + static_cast<int>(message.size()));
    // Standard output carries the earlier text and then exactly the message, no line end.
    EXPECT_EQ(outcome.out, "teks sebelumnya" + message);
  }
}

INSTANTIATE_TEST_SUITE_P(Codes, FatalError, testing::ValuesIn(fatal_cases), describe);

}  // namespace
