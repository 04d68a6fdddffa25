// The three screens inside the whole program: the opening before the first menu, the result
// screen after a level, the closing at the end, and the end of the program when CONFIG.INI
// disappears while it runs.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "machine_run.h"
#include "platform/machine.h"
#include "scenario/scenario.h"
#include "shell/shell.h"

namespace {

namespace fs = std::filesystem;

const std::string config_speaker = std::string(41, 'k') + std::string("\x00\x00\x10\x27", 4);

TEST(ProgramScreens, CONFIGINIDeletedWhileRunningEndsAtTheResultScreen) {
  kbtest::TempDir dir;
  for (const char* name : {"BAHAMS.FNT", "ARIAL.FNT", "L1.BTM"}) {
    fs::copy_file(kbscenario::run_dir() / name, dir / name);
  }
  kbtest::write_bytes(dir / "CONFIG.INI", kbtest::config_bytes(0, 10000));
  kbpc::MachineConfig config;
  config.directory = dir.path();
  kbpc::Machine machine(config);
  kbtest::Recorder recorder(machine);
  // Level 1, type 1, vertical, 10 questions; Escape at the first question ends the level.
  recorder.add({kbtest::ch('1'), kbtest::ch('1'), kbtest::ch('1'), kbtest::ch('1'), kbtest::esc()});
  bool deleted = false;
  recorder.on_read_hook = [&] {
    if (!deleted) deleted = fs::remove(dir / "CONFIG.INI");
  };
  const int status = machine.run([] { return kalibagi_main(); });
  EXPECT_TRUE(deleted);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(recorder.keys_read(), (std::vector<int>{'1', '1', '1', '1', 27}));
  EXPECT_EQ(recorder.out(), "Tunggu...File CONFIG.INI tidak ditemukan...");
  EXPECT_TRUE(machine.vga().text_mode());
  const std::vector<std::string> text = machine.text_screen();
  ASSERT_EQ(text.size(), 25u);
  EXPECT_EQ(text[0], kbtest::screen_line("File CONFIG.INI tidak ditemukan..."));
  for (int row = 1; row < 25; ++row) EXPECT_EQ(text[row], kbtest::blank_line()) << "row " << row;
}

// A whole run through the headless runner: a key ends the opening, the menus choose level 1,
// Escape ends the level at its first question, a key ends the result screen, "T" and "9" end
// the program and a key ends the closing's rest.
TEST(ProgramScreens, AWholeRunShowsTheScreensInTurn) {
  kbscenario::RunDirectory dir{"BAHAMS.FNT", "ARIAL.FNT", "L1.BTM"};
  dir.write_file("CONFIG.INI", config_speaker);
  kbscenario::Run run;
  run.keys = "+300 Space 1 1 1 1 +200 Esc +300 x +100 T 9 +100 Space";
  const kbscenario::Result first = kbscenario::run_program(dir, run);
  ASSERT_EQ(first.status, 0) << first.err;

  // When the result screen read CONFIG.INI, and when the screen ended.
  uint64_t result_start = 0;
  for (const auto& e : first.events<kbpc::FileEvent>()) {
    if (e.event.name == "CONFIG.INI") result_start = e.frame;
  }
  ASSERT_GT(result_start, 0u);
  const auto keys = first.events<kbpc::KeyEvent>();
  ASSERT_EQ(keys.size(), 10u);
  EXPECT_EQ(keys[0].frame, 301u) << "the opening takes the first key at once";
  EXPECT_EQ(keys[6].event.code, 'x') << "the result screen's key reaches the next menu";
  EXPECT_GT(keys[6].frame, result_start);

  // Between the two a tune plays and the shown page turns every third timer tick.
  int tones = 0, turns = 0;
  for (const kbscenario::Event& e : first.trace) {
    if (e.frame <= result_start || e.frame >= keys[6].frame) continue;
    const auto* tone = kbtest::as<kbpc::ToneEvent>(e);
    tones += tone && tone->hz > 0;
    turns += kbtest::is<kbpc::ShowEvent>(e);
  }
  EXPECT_GT(tones, 3);
  EXPECT_GT(turns, 8);

  run.screenshot_frames = {result_start + 40};
  run.screenshot_at_exit = true;
  const kbscenario::Result second = kbscenario::run_program(dir, run);
  ASSERT_EQ(second.status, 0) << second.err;
  const kbscenario::Image& shot = second.screenshots.at(result_start + 40);
  ASSERT_EQ(shot.width, 320);
  ASSERT_EQ(shot.height, 240);
  // The curtain: pure reds down to row 236 at the left edge, a black strip below it but for
  // the podium and the figure.
  int red = 0;
  for (int y = 60; y <= 236; ++y) {
    for (int x = 0; x < 20; ++x) {
      const uint32_t c = shot.at(x, y);
      red += (c >> 16) > 0 && (c & 0xFFFF) == 0;
    }
  }
  EXPECT_EQ(red, 177 * 20);
  for (int x = 0; x < 320; ++x) {
    const bool podium = x >= 72 && x < 232;
    const bool figure = x >= 245 && x < 290;  // every answer wrong: the low-score figure
    if (!podium && !figure) {
      EXPECT_EQ(shot.at(x, 238), 0u) << "row 238, column " << x;
    }
  }
  // The program ends on the text screen.
  EXPECT_EQ(second.at_exit.width, 720);
}

}  // namespace
