// The start of the program: the set-up on a first start, "Tunggu...", the two fonts, and every
// way the start can end with a message and status 1, as the screen shows it.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "machine_run.h"
#include "shell/shell.h"

namespace {

using kbtest::Key;

// A text screen after writing `text` from (column, row) onto a blank screen, wrapping at the
// right edge and scrolling at the bottom as the console does.
std::vector<std::string> console_after(const std::string& text, int column, int row) {
  // Works on a 25-row grid of 80 columns; column and row count from 1 as on the screen, hence the
  // minus one in the indexing.
  std::vector<std::string> lines(25, kbtest::blank_line());
  for (char c : text) {
    lines[row - 1][column - 1] = c;
    // The wrap happens as soon as column 80 is filled, not when the next character arrives, so
    // text that ends exactly in column 80 of the bottom row has already scrolled the screen. A
    // 38-character message from column 44 puts 37 characters in columns 44 to 80, scrolls, and
    // leaves its last full stop alone on row 25.
    if (++column > 80) {
      column = 1;
      if (++row > 25) {
        // Dropping the top line and adding a blank one keeps the grid at 25 lines, so the index
        // for row 25 stays valid.
        lines.erase(lines.begin());
        lines.push_back(kbtest::blank_line());
        row = 25;
      }
    }
  }
  return lines;
}

std::vector<std::string> bottom_message(const std::string& message) {
  // "Tunggu..." fills columns 35 to 43, so the message begins at column 44 and has 37 cells before
  // it wraps.
  return console_after("Tunggu..." + message, 35, 25);
}
std::vector<std::string> top_message(const std::string& message) {
  // The expected screen holds no "Tunggu...": by the time the quiz font is loaded the screen has
  // been cleared, and the message starts at the top left. Which of the two helpers a case uses
  // therefore tells which font stopped the start.
  return console_after(message, 1, 1);
}

std::vector<uint8_t> cut(std::vector<uint8_t> bytes, size_t size) {
  // The size must be below the length of the input; a larger one would pad with zeros instead of
  // cutting.
  bytes.resize(size);
  return bytes;
}

std::vector<uint8_t> with_trailing(std::vector<uint8_t> bytes) {
  bytes.insert(bytes.end(), 300, 0xEE);
  return bytes;
}

std::vector<uint8_t> menu_font_without_colours() {
  // The colour list is empty while every glyph pixel is 1. The case built on it expects the memory
  // message, not the read message.
  return kbtest::font_bytes({}, 15, 15, [](int, int, int) { return uint8_t{1}; });
}

// One way the start can go. The cases below are brace-initialised by position, so a new or moved
// field means changing every entry.
struct StartCase {
  const char* name;
  // Fills the fresh temporary directory before the machine is created.
  std::function<void(kbtest::TempDir&)> prepare;
  std::vector<Key> keys;
  uint32_t memory_limit;  // 0: the machine's default
  int status;
  // Left empty, the screen is not compared in the parameterized test.
  std::vector<std::string> screen;
  bool dialogs;  // the set-up dialogs ran
};

// Shared by the case that writes these bytes and the test that checks they are unchanged
// afterwards.
std::vector<uint8_t> damaged_config() { return {'r', 'u', 's', 'a', 'k'}; }

void put_config(kbtest::TempDir& d) {
  kbtest::write_bytes(d / "CONFIG.INI", kbtest::config_bytes(0, 10000));
}
void put_menu_font(kbtest::TempDir& d) {
  kbtest::write_bytes(d / "BAHAMS.FNT", kbtest::test_menu_font());
}
void put_quiz_font(kbtest::TempDir& d) {
  kbtest::write_bytes(d / "ARIAL.FNT", kbtest::test_quiz_font());
}

std::vector<StartCase> start_cases() {
  using namespace kbtest;
  const size_t bahams_header = 42 + 12 + 4;  // notice, count, four colours, width and height
  const size_t arial_header = 42 + 6 + 4;
  return {
      {"first_start_without_fonts",
       [](TempDir&) {},
       {ch('1'), enter(), ch('3'), enter()},
       0,
       1,
       bottom_message("File BAHAMS.FNT tidak ditemukan..."),
       true},
      {"second_start_without_fonts",
       put_config,
       {},
       0,
       1,
       bottom_message("File BAHAMS.FNT tidak ditemukan..."),
       false},
      {"menu_font_cut_in_the_glyphs",
       [=](TempDir& d) {
         put_config(d);
         // All 58 header bytes are kept, so the file runs out while the glyphs are being read,
         // unlike the palette case below.
         write_bytes(d / "BAHAMS.FNT", cut(test_menu_font(), bahams_header + 21374));
       },
       {},
       0,
       1,
       bottom_message("Tidak dapat membaca file BAHAMS.FNT..."),
       false},
      {"menu_font_cut_in_the_palette",
       [](TempDir& d) {
         put_config(d);
         // Seven of the twelve colour bytes remain: two whole colours and one byte of the third.
         write_bytes(d / "BAHAMS.FNT", cut(test_menu_font(), 42 + 7));
       },
       {},
       0,
       1,
       bottom_message("Tidak dapat membaca file BAHAMS.FNT..."),
       false},
      {"menu_font_without_colours",
       [](TempDir& d) {
         put_config(d);
         write_bytes(d / "BAHAMS.FNT", menu_font_without_colours());
       },
       {},
       0,
       1,
       bottom_message("Memory tidak cukup..."),
       false},
      {"no_memory_for_the_menu_font",
       [](TempDir& d) {
         put_config(d);
         put_menu_font(d);
         // Both fonts are present and whole, so the memory limit is the one thing that can stop
         // this start.
         put_quiz_font(d);
       },
       {},
       1000,
       1,
       bottom_message("Memory tidak cukup..."),
       false},
      {"quiz_font_missing",
       [](TempDir& d) {
         put_config(d);
         // The menu font has to load first, or the start would end on the bottom row before it
         // looked for ARIAL.FNT.
         put_menu_font(d);
       },
       {},
       0,
       1,
       top_message("File ARIAL.FNT tidak ditemukan..."),
       false},
      {"quiz_font_cut_in_the_glyphs",
       [=](TempDir& d) {
         put_config(d);
         put_menu_font(d);
         write_bytes(d / "ARIAL.FNT", cut(test_quiz_font(), arial_header + 37999));
       },
       {},
       0,
       1,
       top_message("Tidak dapat membaca file ARIAL.FNT..."),
       false},
      {"quiz_font_cut_after_the_notice",
       [](TempDir& d) {
         put_config(d);
         put_menu_font(d);
         // Leaves a single byte after the first 42, so the file ends before the width and height.
         write_bytes(d / "ARIAL.FNT", cut(test_quiz_font(), 43));
       },
       {},
       0,
       1,
       top_message("Tidak dapat membaca file ARIAL.FNT..."),
       false},
      {"no_memory_for_the_quiz_font",
       [](TempDir& d) {
         put_config(d);
         put_menu_font(d);
         // The limit of 30000 must be enough to get past the menu font and too little for the quiz
         // font; the expected message at the top shows that the second load failed. A change in
         // the size of either test font can upset this balance.
         put_quiz_font(d);
       },
       {},
       30000,
       1,
       top_message("Memory tidak cukup..."),
       false},
      // The search for a normal file does not find a directory: the dialogs run, and the file
      // cannot be created.
      {"config_is_a_directory",
       [](TempDir& d) {
         std::filesystem::create_directory(d / "CONFIG.INI");
         // With both fonts in place, the failure can come from CONFIG.INI alone.
         put_menu_font(d);
         put_quiz_font(d);
       },
       {ch('2'), enter(), ch('2'), enter()},
       0,
       1,
       {},
       true},
      // A CONFIG.INI that is there but short is not read at the start: no dialogs, the menu,
      // and Escape ends the program.
      {"damaged_config_passes_the_start",
       [](TempDir& d) {
         write_bytes(d / "CONFIG.INI", damaged_config());
         put_menu_font(d);
         put_quiz_font(d);
       },
       {esc()},
       0,
       0,
       std::vector<std::string>(25, blank_line()),
       false},
      // Bytes after the glyph blocks are not read: the program reaches the menu and Escape ends it.
      {"fonts_with_trailing_bytes",
       [](TempDir& d) {
         put_config(d);
         write_bytes(d / "BAHAMS.FNT", with_trailing(test_menu_font()));
         write_bytes(d / "ARIAL.FNT", with_trailing(test_quiz_font()));
       },
       {esc()},
       0,
       0,
       std::vector<std::string>(25, blank_line()),
       false},
  };
}

// What a run leaves behind, gathered before the machine and the directory, both local to start(),
// go out of scope.
struct StartRun {
  int status;
  std::vector<std::string> screen;
  kbpc::ShownFrame frame;
  std::vector<kbtest::Event> trace;
  std::string out;
  // False also when CONFIG.INI is a directory; config then stays empty.
  bool config_file;
  std::vector<uint8_t> config;
};

// Runs the whole program once for a case. The order matters: files are prepared and keys queued
// before the run, and the screen, trace and directory are read after it.
StartRun start(const StartCase& c) {
  kbtest::TempDir dir;
  c.prepare(dir);
  kbpc::MachineConfig config;
  config.directory = dir.path();
  if (c.memory_limit != 0) config.memory_limit_bytes = c.memory_limit;
  kbpc::Machine machine(config);
  kbtest::Recorder recorder(machine);
  recorder.add(c.keys);
  StartRun run;
  run.status = machine.run([] { return kalibagi_main(); });
  run.screen = machine.text_screen();
  machine.render_shown_frame(run.frame);
  run.trace = recorder.trace();
  run.out = recorder.out();
  run.config_file = std::filesystem::is_regular_file(dir / "CONFIG.INI");
  if (run.config_file) run.config = kbtest::read_bytes(dir / "CONFIG.INI");
  return run;
}

void PrintTo(const StartCase& c, std::ostream* os) { *os << c.name; }

// The instantiation below registers under the name Paths/StartUp, apart from the plain StartUp
// tests further down, which matters when filtering tests.
class StartUp : public testing::TestWithParam<StartCase> {};

TEST_P(StartUp, EndsAsTheUserSeesIt) {
  const StartCase& c = GetParam();
  const StartRun run = start(c);
  EXPECT_EQ(run.status, c.status);
  // Typing in the set-up dialogs sounds tones, so having at least one stands for the dialogs
  // having run, and none for their being skipped.
  int tones = 0;
  for (const auto& e : run.trace) tones += kbtest::is<kbpc::ToneEvent>(e) ? 1 : 0;
  EXPECT_EQ(tones > 0, c.dialogs);
  if (!c.screen.empty()) {
    EXPECT_EQ(run.screen, c.screen);
  }
}

INSTANTIATE_TEST_SUITE_P(Paths, StartUp, testing::ValuesIn(start_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

const StartCase& start_case(const std::string& name) {
  // Static, so the returned reference stays valid after the call.
  static const std::vector<StartCase> cases = start_cases();
  for (const StartCase& c : cases) {
    if (name == c.name) return c;
  }
  // A renamed case makes the tests that look it up fail with its name.
  throw std::runtime_error("no case " + name);
}

TEST(StartUp, AFirstStartWritesCONFIGINIPausesAndShowsTungguInMagentaOnBlack) {
  const StartRun run = start(start_case("first_start_without_fonts"));
  ASSERT_TRUE(run.config_file);
  EXPECT_EQ(run.config.size(), 45u);
  // The four bytes are two little-endian words: the second answer, 3, gives 7 and the first
  // answer, 1, gives 10000, which is 0x2710 and is stored as 10 27.
  EXPECT_EQ(std::vector<uint8_t>(run.config.begin() + 41, run.config.end()),
            (std::vector<uint8_t>{0x07, 0x00, 0x10, 0x27}));
  // 60 frames pass between the last answer and "Tunggu...".
  uint64_t last_key = 0, tunggu = 0;
  // Each match overwrites the one before, so the last key counts. If neither event turned up, both
  // would stay 0 and the comparison with 60 would fail.
  for (const auto& e : run.trace) {
    if (kbtest::is<kbpc::KeyEvent>(e)) last_key = e.frame;
    const auto* out = std::get_if<kbpc::StdoutEvent>(&e.event);
    if (out && out->text.find("Tunggu...") != std::string::npos) tunggu = e.frame;
  }
  EXPECT_EQ(tunggu, last_key + 60);
  EXPECT_EQ(run.out, "Tunggu...File BAHAMS.FNT tidak ditemukan...");
  // "Tunggu..." and the message take the colours of the blanks: magenta on black.
  const auto colours = kbtest::text_colours();
  ASSERT_EQ(run.frame.width, 720);
  std::set<uint32_t> seen;
  // Text cells are 9 by 16 pixels: row 25 covers y 384 to 399, and columns 35 to 43 cover x 306 to
  // 386.
  for (int y = 24 * 16; y < 25 * 16; ++y) {
    for (int x = 34 * 9; x < 43 * 9; ++x) seen.insert(run.frame.rgb[y * 720 + x]);
  }
  // Comparing whole sets demands that both colours appear and that no third one does.
  EXPECT_EQ(seen, (std::set<uint32_t>{colours[0], colours[5]}));
  // The rest of the screen is black.
  for (int y = 0; y < 24 * 16; ++y) {
    // The assertion stops at the first wrong pixel; otherwise a bad screen could report up to
    // 276480 failures.
    for (int x = 0; x < 720; ++x)
      ASSERT_EQ(run.frame.rgb[y * 720 + x], colours[0]) << x << "," << y;
  }
}

TEST(StartUp, ASecondStartKeepsCONFIGINIAndAsksNothing) {
  const StartRun run = start(start_case("second_start_without_fonts"));
  EXPECT_EQ(run.config, kbtest::config_bytes(0, 10000));
  for (const auto& e : run.trace)
    EXPECT_FALSE(kbtest::is<kbpc::KeyEvent>(e) || kbtest::is<kbpc::BellEvent>(e)) << e;
  EXPECT_EQ(run.out, "Tunggu...File BAHAMS.FNT tidak ditemukan...");
}

TEST(StartUp, ADamagedCONFIGINIIsLeftAsItIs) {
  const StartRun run = start(start_case("damaged_config_passes_the_start"));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.config, damaged_config());
  // Keys are not ruled out here as in the test above, because this case types Escape to leave the
  // menu.
  for (const auto& e : run.trace) EXPECT_FALSE(kbtest::is<kbpc::BellEvent>(e)) << e;
}

TEST(StartUp, ACONFIGINIDirectoryRunsTheDialogsAndFailsToWrite) {
  const StartRun run = start(start_case("config_is_a_directory"));
  EXPECT_FALSE(run.config_file);
  // Without "Tunggu..." in front, the output shows that the program ended before it reached the
  // fonts.
  EXPECT_EQ(run.out, "Tidak dapat menulis file CONFIG.INI...");
  // The message starts at the answer's place in the bracket and wraps at the right edge.
  EXPECT_EQ(run.screen[17].substr(31), "Pilihan Anda : [Tidak dapat menulis file CONFIG.I");
  // The bracket ends at column 47, so 33 of the message's 38 characters fit on row 18 and the last
  // five go here.
  EXPECT_EQ(run.screen[18], kbtest::screen_line("NI..."));
}

}  // namespace
