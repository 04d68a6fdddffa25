// The program flow from the opening to the exit: the menu chain, the level runs, the returns to
// the difficulty menu, the try-again loop, the exit status and the emptied keyboard.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "machine_run.h"
#include "platform/pc.h"
#include "quiz/quiz.h"
#include "shell/shell.h"

namespace {

using kbtest::Key;

// Which menu a question screen is, told by its number of lettering pixels: the test font draws
// every character but the blank as a 15 x 15 block with 13 x 13 pixels of colour 1 inside.
struct MenuSignature {
  char name;
  std::vector<std::string> lines;
};

const std::vector<MenuSignature>& signatures() {
  static const std::vector<MenuSignature> all = {
      {'D',
       {"TINGKAT KESULITAN", "~~~~~~~~~~~~~~~~~", "1) Satuan (0-9)", "2) Puluhan (10-99)",
        "3) Ratusan (100-999)", "4) Ribuan (1000-9999)", "9) Selesai"}},
      {'Q',
       {"JENIS PERTANYAAN", "~~~~~~~~~~~~~~~~", "1) A x B = ?", "   A ^ B = ?", "2) A x ? = B",
        "   ? ^ A = B", "9) Batal"}},
      {'L', {"SUSUNAN PERTANYAAN", "~~~~~~~~~~~~~~~~~~", "1) Menurun", "2) Mendatar", "9) Batal"}},
      {'C',
       {"JUMLAH PERTANYAAN", "~~~~~~~~~~~~~~~~~", "1) 10", "2) 20", "3) 30", "4) 40", "5) 50",
        "9) Batal"}},
      {'R', {"Ingin mencoba lagi ?", "Ya / Tidak"}},
  };
  return all;
}

int lettering_pixels(const MenuSignature& m) {
  int glyphs = 0;
  for (const std::string& line : m.lines) {
    for (char c : line) glyphs += c != ' ' ? 1 : 0;
  }
  return glyphs * 13 * 13;
}

// Pixel (x, y) of the page on display in the 320 x 240 mode.
uint8_t shown_pixel(kbpc::Machine& machine, int x, int y) {
  const uint32_t start = machine.vga().latched_start();
  return machine.vga().plane(x % 4)[(start + y * 80 + x / 4) & 0xFFFF];
}

// The quiz screen of a level: the grey header band over the blue bevel.
bool quiz_screen_shown(kbpc::Machine& machine) {
  return shown_pixel(machine, 0, 0) == 249 && shown_pixel(machine, 319, 29) == 249 &&
         shown_pixel(machine, 0, 30) == 250 && shown_pixel(machine, 319, 34) == 254;
}

// The result screen: the curtain's stripes, colour 80 + (x mod 20) in column x, along row 0.
bool result_screen_shown(kbpc::Machine& machine) {
  if (machine.vga().text_mode()) return false;
  for (int x = 0; x < 320; ++x) {
    if (shown_pixel(machine, x, 0) != 80 + x % 20) return false;
  }
  return true;
}

// The menu on display ('D', 'Q', 'L', 'C', 'R'), 'P' for a level's question, else '?'.
char screen_on_page(kbpc::Machine& machine) {
  if (quiz_screen_shown(machine)) return 'P';
  const int page = static_cast<int>(machine.vga().latched_start() / 19200);
  int ones = 0;
  for (int p = 0; p < 4; ++p) {
    const uint8_t* plane = machine.vga().plane(p) + page * 19200;
    for (int i = 0; i < 19200; ++i) ones += plane[i] == 1 ? 1 : 0;
  }
  for (const MenuSignature& m : signatures()) {
    if (ones == lettering_pixels(m)) return m.name;
  }
  return '?';
}

struct Seen {
  char menu;
  QuizOptions options;
};

struct FlowCase {
  const char* name;
  std::vector<Key> keys;
  std::string menus;  // the screens read from, in order: the menus and 'P' for a level's question
  // quiz_options when each try-again menu is shown: difficulty, type, layout, count
  std::vector<std::string> options_at_try_again;
  std::string levels;  // the level of each level run, in order
};

// Keys typed at the program's reads: 'E' is Escape, '*' plays a level: Escape at its first
// question ends it, and a space once the result screen shows ends that.
std::vector<Key> keys_of(const std::string& text) {
  std::vector<Key> keys;
  for (char c : text) {
    if (c == '*') {
      keys.push_back(kbtest::esc());
      keys.push_back(kbtest::once(result_screen_shown, kbtest::ch(' ')));
    } else {
      keys.push_back(c == 'E' ? kbtest::esc() : kbtest::ch(c));
    }
  }
  return keys;
}

std::vector<FlowCase> flow_cases() {
  return {
      {"nine_at_the_difficulty_menu_ends", keys_of("9"), "D", {}, ""},
      {"escape_at_the_difficulty_menu_ends", keys_of("E"), "D", {}, ""},
      {"the_chain_then_no", keys_of("1111*T9"), "DQLCPRD", {"1111"}, "1"},
      {"escape_at_try_again_goes_back", keys_of("4225*E9"), "DQLCPRD", {"4225"}, "4"},
      {"cancel_at_the_question_type", keys_of("29E"), "DQD", {}, ""},
      {"escape_at_the_question_type", keys_of("2E9"), "DQD", {}, ""},
      {"cancel_at_the_layout", keys_of("319E"), "DQLD", {}, ""},
      {"cancel_at_the_count", keys_of("4129E"), "DQLCD", {}, ""},
      {"yes_repeats_without_menus",
       keys_of("3213*Y*y*T9"),
       "DQLCPRPRPRD",
       {"3213", "3213", "3213"},
       "333"},
      {"answers_are_asked_again",
       keys_of("1129"
               "2213*t9"),
       "DQLCDQLCPRD",
       {"2213"},
       "2"},
  };
}

// The key that ends the opening's rest, typed before every script.
const Key kOpeningKey = kbtest::at_poll(kbtest::ch(' '));

// The codes the program reads for the opening key and a script.
std::vector<int> codes_of(const std::vector<Key>& keys) {
  std::vector<int> codes = {kOpeningKey.ascii};
  for (const Key& k : keys) {
    codes.push_back(k.ascii);
    if (k.ascii == 0) codes.push_back(k.scan);
  }
  return codes;
}

struct FlowRun {
  int status;
  std::vector<Seen> seen;
  std::vector<int> keys_read;
  std::string levels;  // the level picture files opened, by their level digit
  std::vector<std::string> screen;
  bool text_mode;
  bool keys_left;
};

// A run that has not ended after this many frames is stopped with kStuck: a script whose keys
// the program never takes fails instead of waiting for ever.
constexpr uint64_t kFrameLimit = 100000;
constexpr int kStuck = 99;

FlowRun run_flow(const std::vector<Key>& keys) {
  kbtest::TempDir dir;
  kbtest::write_bytes(dir / "CONFIG.INI", kbtest::config_bytes(0, 10000));
  kbtest::write_bytes(dir / "BAHAMS.FNT", kbtest::test_menu_font());
  kbtest::write_bytes(dir / "ARIAL.FNT", kbtest::test_quiz_font());
  for (const char* level : {"L1.BTM", "L2.BTM", "L3.BTM", "L4.BTM"}) {
    EXPECT_TRUE(kbtest::copy_program_data(level, dir.path())) << level;
  }
  kbpc::MachineConfig config;
  config.directory = dir.path();
  kbpc::Machine machine(config);
  kbtest::Recorder recorder(machine);
  recorder.add(kOpeningKey);
  recorder.add(keys);
  FlowRun run{};
  recorder.on_read_hook = [&] { run.seen.push_back({screen_on_page(machine), quiz.options}); };
  bool stopped = false;
  recorder.on_frame_hook = [&](uint64_t frame) {
    if (frame >= kFrameLimit && !stopped) {
      stopped = true;
      machine.request_stop(kStuck);
    }
  };
  run.status = machine.run([] { return kalibagi_main(); });
  run.keys_read = recorder.keys_read();
  for (const auto& e : recorder.events<kbpc::FileEvent>()) {
    const std::string& name = e.event.name;
    if (name.size() >= 5 && name.ends_with(".BTM")) run.levels += name[name.size() - 5];
  }
  run.screen = machine.text_screen();
  run.text_mode = machine.vga().text_mode();
  run.keys_left = !recorder.all_typed();
  return run;
}

void PrintTo(const FlowCase& c, std::ostream* os) { *os << c.name; }

class ProgramFlow : public testing::TestWithParam<FlowCase> {};

TEST_P(ProgramFlow, FollowsTheMenuChain) {
  const FlowCase& c = GetParam();
  // The signatures must tell the menus apart.
  std::map<int, char> counts;
  for (const MenuSignature& m : signatures())
    EXPECT_TRUE(counts.emplace(lettering_pixels(m), m.name).second);

  const FlowRun run = run_flow(c.keys);
  EXPECT_EQ(run.status, 0);
  EXPECT_FALSE(run.keys_left);
  std::string menus;
  std::vector<std::string> options;
  for (const Seen& s : run.seen) {
    menus += s.menu;
    if (s.menu == 'R') {
      options.push_back(std::string{
          static_cast<char>(s.options.difficulty), static_cast<char>(s.options.question_type),
          static_cast<char>(s.options.layout), static_cast<char>(s.options.count_choice)});
    }
  }
  EXPECT_EQ(menus, c.menus);
  EXPECT_EQ(options, c.options_at_try_again);
  EXPECT_EQ(run.levels, c.levels);
  // Every key was read once: the opening's, the menus', the levels' and the result screens'.
  EXPECT_EQ(run.keys_read, codes_of(c.keys));
  // The program ends on a clean text screen.
  EXPECT_TRUE(run.text_mode);
  EXPECT_EQ(run.screen, std::vector<std::string>(25, kbtest::blank_line()));
}

INSTANTIATE_TEST_SUITE_P(Chains, ProgramFlow, testing::ValuesIn(flow_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ProgramFlow, TheAnswersLandInQuizOptions) {
  const FlowRun run = run_flow(keys_of("4213*EE"));
  ASSERT_EQ(run.status, 0);
  EXPECT_EQ(quiz.options.difficulty, '9');
  EXPECT_EQ(quiz.options.question_type, '2');
  EXPECT_EQ(quiz.options.layout, '1');
  EXPECT_EQ(quiz.options.count_choice, '3');
  EXPECT_EQ(quiz.options.try_again, 27);
}

// Keys typed while the last menu fades out are read and thrown away before the program ends:
// the first ends the closing's rest, the others are emptied from the keyboard at the end.
TEST(ProgramFlow, KeysLeftAtTheEndAreEmptiedFromTheKeyboard) {
  std::vector<Key> keys = keys_of("9");
  for (char c : std::string("abc123")) keys.push_back(kbtest::after(2, kbtest::ch(c)));
  const FlowRun run = run_flow(keys);
  EXPECT_EQ(run.status, 0);
  EXPECT_FALSE(run.keys_left);
  EXPECT_EQ(run.keys_read, (std::vector<int>{' ', '9', 'a', 'b', 'c', '1', '2', '3'}));
  EXPECT_EQ(run.seen.size(), 1u);
}

}  // namespace
