// The shell through kalibagi-headless, as a user would meet it: the first-run set-up, the
// start-up and fatal paths, the menus with the real fonts and pictures, and the program flow.
//
// The menu screenshots are compared exactly with the PNGs in tests/shell/data. After a
// deliberate change to the menu pictures, fonts or drawing, regenerate them with
//   KB_UPDATE_REFERENCE=1 ctest -R ShellScenario
// and look at the new pictures before committing them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "frontend/image_io.h"
#include "scenario/scenario.h"

namespace {

using namespace kbscenario;

const std::string config_speaker = std::string(41, 'k') + std::string("\x00\x00\x10\x27", 4);

std::string blank_row() { return std::string(80, ' '); }

std::string padded(const std::string& text) {
  std::string row = text;
  row.resize(80, ' ');
  return row;
}

template <typename E>
int count_events(const Result& r) {
  return static_cast<int>(r.events<E>().size());
}

// ---- Set-up and start-up -----------------------------------------------------------------------

struct SetupCase {
  const char* name;
  const char* keys;
  std::string words;  // bytes 41-44 of CONFIG.INI
  int bells;
};

void PrintTo(const SetupCase& c, std::ostream* os) { *os << c.name; }

class ShellScenarioSetup : public testing::TestWithParam<SetupCase> {};

TEST_P(ShellScenarioSetup, AFirstStartAsksWritesAndEndsAtTheMissingMenuFont) {
  const SetupCase& c = GetParam();
  RunDirectory dir;
  kbscenario::Run run;
  run.keys = c.keys;
  run.screenshot_at_exit = true;
  const Result r = run_program(dir, run);
  EXPECT_EQ(r.status, 1) << r.err;
  const std::string config = dir.read_file("CONFIG.INI");
  ASSERT_EQ(config.size(), 45u);
  EXPECT_EQ(config.substr(41), c.words);
  EXPECT_EQ(dir.file_names(), std::vector<std::string>{"CONFIG.INI"});
  EXPECT_EQ(count_events<kbpc::BellEvent>(r), c.bells);

  // Every typed character sounds the 550 Hz tone, then silence.
  const auto tones = r.events<kbpc::ToneEvent>();
  ASSERT_FALSE(tones.empty());
  for (size_t i = 0; i < tones.size(); ++i) EXPECT_EQ(tones[i].event.hz, i % 2 == 0 ? 550 : 0) << i;
  EXPECT_EQ(tones.size(), 2u * (119 + 147));

  // The blank screen, "Tunggu..." at column 35 of the bottom row, the message behind it.
  for (int row = 1; row <= 24; ++row) EXPECT_EQ(r.row(row), blank_row()) << row;
  EXPECT_EQ(r.row(25),
            padded(std::string(34, ' ') + "Tunggu...File BAHAMS.FNT tidak ditemukan..."));
  EXPECT_EQ(r.out, "Tunggu...File BAHAMS.FNT tidak ditemukan...");

  // In magenta on black: two colours in those cells, black and one with red = blue, no green.
  ASSERT_EQ(r.at_exit.width, 720);
  std::set<uint32_t> colours;
  for (int y = 24 * 16; y < 400; ++y) {
    for (int x = 34 * 9; x < 77 * 9; ++x) colours.insert(r.at_exit.at(x, y));
  }
  ASSERT_EQ(colours.size(), 2u);
  EXPECT_EQ(*colours.begin(), 0u);
  const uint32_t ink = *colours.rbegin();
  EXPECT_EQ(ink >> 16, ink & 0xFF);
  EXPECT_EQ((ink >> 8) & 0xFF, 0u);
  EXPECT_GT(ink & 0xFF, 0u);
}

INSTANTIATE_TEST_SUITE_P(Answers, ShellScenarioSetup,
                         testing::Values(SetupCase{"speaker_286", "1 Enter 1 Enter",
                                                   std::string("\x00\x00\x10\x27", 4), 0},
                                         SetupCase{"blaster_486", "3 Enter 3 Enter",
                                                   std::string("\x07\x00\xE0\x2E", 4), 0},
                                         SetupCase{"bells_and_the_last_digit",
                                                   "Enter 4 x Esc 2 3 Enter 0 Enter 2 Enter",
                                                   std::string("\x01\x00\xE0\x2E", 4), 6}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ShellScenario, ASecondStartAsksNothing) {
  RunDirectory dir;
  dir.write_file("CONFIG.INI", config_speaker);
  const Result r = run_program(dir, kbscenario::Run{});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(count_events<kbpc::ToneEvent>(r), 0);
  EXPECT_EQ(r.row(25),
            padded(std::string(34, ' ') + "Tunggu...File BAHAMS.FNT tidak ditemukan..."));
  EXPECT_EQ(dir.read_file("CONFIG.INI"), config_speaker);
}

TEST(ShellScenario, AMissingQuizFontClearsTheScreenForItsMessage) {
  RunDirectory dir{"BAHAMS.FNT"};
  dir.write_file("CONFIG.INI", config_speaker);
  const Result r = run_program(dir, kbscenario::Run{});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.row(1), padded("File ARIAL.FNT tidak ditemukan..."));
  for (int row = 2; row <= 25; ++row) EXPECT_EQ(r.row(row), blank_row()) << row;
}

TEST(ShellScenario, ADamagedMenuFontEndsWithTheReadMessage) {
  RunDirectory dir{"BAHAMS.FNT", "ARIAL.FNT"};
  dir.write_file("CONFIG.INI", config_speaker);
  const std::string font = dir.read_file("BAHAMS.FNT");
  dir.write_file("BAHAMS.FNT", font.substr(0, font.size() - 1000));
  const Result r = run_program(dir, kbscenario::Run{});
  EXPECT_EQ(r.status, 1);
  // 38 characters from column 44: the last one wraps onto a new bottom line.
  EXPECT_EQ(r.row(24),
            padded(std::string(34, ' ') + "Tunggu...Tidak dapat membaca file BAHAMS.FNT.."));
  EXPECT_EQ(r.row(25), padded("."));
}

TEST(ShellScenario, ADamagedQuizFontEndsWithItsReadMessage) {
  RunDirectory dir{"BAHAMS.FNT", "ARIAL.FNT"};
  dir.write_file("CONFIG.INI", config_speaker);
  dir.write_file("ARIAL.FNT", dir.read_file("ARIAL.FNT").substr(0, 500));
  const Result r = run_program(dir, kbscenario::Run{});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.row(1), padded("Tidak dapat membaca file ARIAL.FNT..."));
}

TEST(ShellScenario, ACONFIGINIDirectoryCountsAsMissingAndCannotBeWritten) {
  RunDirectory dir{"BAHAMS.FNT", "ARIAL.FNT"};
  fs::create_directory(dir.path() / "CONFIG.INI");
  kbscenario::Run run;
  run.keys = "2 Enter 1 Enter";
  const Result r = run_program(dir, run);
  EXPECT_EQ(r.status, 1);
  EXPECT_GT(count_events<kbpc::ToneEvent>(r), 0);
  EXPECT_EQ(r.out, "Tidak dapat menulis file CONFIG.INI...");
  EXPECT_EQ(r.row(18).substr(31), "Pilihan Anda : [Tidak dapat menulis file CONFIG.I");
  EXPECT_EQ(r.row(19), padded("NI..."));
  EXPECT_TRUE(fs::is_directory(dir.path() / "CONFIG.INI"));
}

// ---- Menus and the program flow ----------------------------------------------------------------

// The opening rests until a key or for 1800 frames: no key is typed before it is over, so that
// the first key of a script reaches the first menu.
const std::string kOpeningRest = "+2200 ";
// Or a key ends the rest: the drop and the bounces take 226 frames, the rest follows.
const std::string kOpeningKey = "+300 Space ";
// A level played to its result screen: Escape at the first question, once the band has opened
// (at most 64 frames of menu fade and 156 of band), ends the level; a key typed after its 20
// frames and fade (at most 64 steps of 3 frames) ends the result screen and waits in the
// keyboard until the try-again menu throws it away.
const std::string kLevel = " +300 Esc +300 Space ";
// A key ends the closing's rest.
const std::string kClosingKey = " +100 Space";

TEST(ShellScenario, TheMenuChainEndsWithStatusZeroOnACleanTextScreen) {
  RunDirectory dir{"BAHAMS.FNT", "ARIAL.FNT", "L2.BTM"};
  dir.write_file("CONFIG.INI", config_speaker);
  kbscenario::Run run;
  run.keys = kOpeningKey + "a 2 Up 1 F1 2 3" + kLevel + "y" + kLevel + "Y" + kLevel + "t 1 Esc 9" +
             kClosingKey;
  run.screenshot_at_exit = true;
  const Result r = run_program(dir, run);
  EXPECT_EQ(r.status, 0) << r.err;
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(r.row(row), blank_row()) << row;
  // Every key was read: the 15 of the menus, the opening's, two for each of the three level
  // runs and the closing's; the display is back in text mode.
  EXPECT_EQ(count_events<kbpc::KeyEvent>(r), 15 + 1 + 3 * 2 + 1);
  // Level 2 ran three times: "y" and "Y" repeat it.
  int level_files = 0;
  for (const auto& e : r.events<kbpc::FileEvent>()) level_files += e.event.name == "L2.BTM";
  EXPECT_EQ(level_files, 3);
  EXPECT_EQ(r.at_exit.width, 720);
  EXPECT_EQ(r.at_exit.height, 400);
  EXPECT_EQ(r.out, "Tunggu...");

  // Each menu tells the host its lines (title, choices, help) once its lettering is up, before
  // the key that answers it is read; the notes cost no key read and no frame.
  std::vector<std::string> titles;
  const auto keys = r.events<kbpc::KeyEvent>();
  for (const auto& n : r.events<kbpc::NoteEvent>()) {
    if (n.event.name != "menu") continue;
    titles.push_back(n.event.text.substr(0, n.event.text.find('\n')));
    EXPECT_TRUE(std::any_of(keys.begin(), keys.end(), [&](const auto& k) {
      return k.frame >= n.frame;
    })) << titles.back();
  }
  const std::string again = "Ingin mencoba lagi ?";
  EXPECT_EQ(titles,
            (std::vector<std::string>{"TINGKAT KESULITAN", "JENIS PERTANYAAN", "SUSUNAN PERTANYAAN",
                                      "JUMLAH PERTANYAAN", again, again, again, "TINGKAT KESULITAN",
                                      "JENIS PERTANYAAN", "TINGKAT KESULITAN"}));
  const auto menus = r.events<kbpc::NoteEvent>();
  const auto first = std::find_if(menus.begin(), menus.end(),
                                  [](const auto& n) { return n.event.name == "menu"; });
  ASSERT_NE(first, menus.end());
  EXPECT_EQ(first->event.text,
            "TINGKAT KESULITAN\n1) Satuan (0-9)\n2) Puluhan (10-99)\n3) Ratusan (100-999)\n"
            "4) Ribuan (1000-9999)\n9) Selesai\nGunakan angka 1, 2, 3, 4 atau 9");
  kbscenario::Run set_up;
  set_up.keys = "1 Enter 1 Enter";
  RunDirectory fresh;
  std::vector<std::string> dialogs;
  for (const auto& n : run_program(fresh, set_up).events<kbpc::NoteEvent>())
    dialogs.push_back(n.event.text);
  EXPECT_EQ(dialogs, (std::vector<std::string>{
                         "Komputer jenis apa yang anda miliki ?\n1) 286\n2) 386\n3) 486\n"
                         "Gunakan tombol angka 1, 2 atau 3 untuk memilih",
                         "Peralatan Suara apa yang anda miliki ?\n1) PC Speaker\n2) DAC pada LPT1\n"
                         "3) Sound Blaster\nGunakan tombol angka 1, 2 atau 3 untuk memilih"}));
}

// The frame on which each key was read, from a first run of the same script.
std::vector<uint64_t> key_frames(const RunDirectory& dir, const std::string& keys) {
  kbscenario::Run run;
  run.keys = keys;
  const Result r = run_program(dir, run);
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<uint64_t> frames;
  for (const auto& e : r.events<kbpc::KeyEvent>()) frames.push_back(e.frame);
  return frames;
}

// Compares a shown frame with the reference PNG of that name, or writes it when asked to.
void expect_reference(const Image& shot, const std::string& name) {
  const fs::path reference = fs::path(KB_SHELL_DATA_DIR) / (name + ".png");
  const char* update = std::getenv("KB_UPDATE_REFERENCE");
  if (update != nullptr && std::string(update) == "1") {
    std::string error;
    ASSERT_TRUE(kbfront::write_png(reference, shot.width, shot.height, shot.pixels, error))
        << error;
    return;
  }
  Image expected;
  std::string error;
  ASSERT_TRUE(kbfront::read_png(reference, expected, error))
      << error << " (KB_UPDATE_REFERENCE=1 makes it)";
  ASSERT_EQ(shot.width, expected.width) << name;
  ASSERT_EQ(shot.height, expected.height) << name;
  size_t differing = 0;
  for (size_t i = 0; i < shot.pixels.size(); ++i)
    differing += shot.pixels[i] != expected.pixels[i] ? 1 : 0;
  EXPECT_EQ(differing, 0u) << name << ": pixels differ from " << reference;
}

struct ShotCase {
  const char* name;
  std::string keys;
  size_t key_index;  // the key whose menu is pictured, counted in the keys the program read
};

void PrintTo(const ShotCase& c, std::ostream* os) { *os << c.name; }

class ShellScenarioMenus : public testing::TestWithParam<ShotCase> {};

// The question screen on the frame its key is read, typed late so that the lettering is
// complete, and the answer screen on the next.
TEST_P(ShellScenarioMenus, MatchTheReferenceScreens) {
  const ShotCase& c = GetParam();
  RunDirectory dir{"BAHAMS.FNT", "ARIAL.FNT", "L1.BTM"};
  dir.write_file("CONFIG.INI", config_speaker);
  const std::vector<uint64_t> frames = key_frames(dir, c.keys);
  ASSERT_GT(frames.size(), c.key_index);
  const uint64_t key_frame = frames[c.key_index];
  kbscenario::Run run;
  run.keys = c.keys;
  run.screenshot_frames = {key_frame, key_frame + 1};
  const Result r = run_program(dir, run);
  ASSERT_EQ(r.status, 0) << r.err;
  const Image& question = r.screenshots.at(key_frame);
  const Image& answer = r.screenshots.at(key_frame + 1);
  ASSERT_EQ(question.width, 320);
  ASSERT_EQ(question.height, 240);
  EXPECT_NE(question.pixels, answer.pixels);
  expect_reference(question, std::string(c.name) + "_question");
  expect_reference(answer, std::string(c.name) + "_answer");
}

INSTANTIATE_TEST_SUITE_P(
    Screens, ShellScenarioMenus,
    testing::Values(ShotCase{"difficulty_3", "+2500 3 Esc 9", 0},
                    ShotCase{"question_type_2", "+2200 1 +300 2 Esc 9", 1},
                    ShotCase{"layout_1", "+2200 1 1 +300 1 Esc 9", 2},
                    ShotCase{"count_5", "+2200 1 1 1 +300 5" + kLevel + "T 9", 3},
                    // Escape is the seventh key read: the level's Escape and the result
                    // screen's key come before it.
                    ShotCase{"try_again_escape", "+2200 1 1 1 5" + kLevel + "+300 Esc 9", 6}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
