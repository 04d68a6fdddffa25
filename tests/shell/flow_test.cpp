// The program flow from the first menu to the exit: the menu chain, the returns to the
// difficulty menu, the try-again loop, the exit status and the emptied keyboard.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "machine_run.h"
#include "platform/pc.h"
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
      {'D', {"TINGKAT KESULITAN", "~~~~~~~~~~~~~~~~~", "1) Satuan (0-9)", "2) Puluhan (10-99)",
             "3) Ratusan (100-999)", "4) Ribuan (1000-9999)", "9) Selesai"}},
      {'Q', {"JENIS PERTANYAAN", "~~~~~~~~~~~~~~~~", "1) A x B = ?", "   A ^ B = ?", "2) A x ? = B",
             "   ? ^ A = B", "9) Batal"}},
      {'L', {"SUSUNAN PERTANYAAN", "~~~~~~~~~~~~~~~~~~", "1) Menurun", "2) Mendatar", "9) Batal"}},
      {'C', {"JUMLAH PERTANYAAN", "~~~~~~~~~~~~~~~~~", "1) 10", "2) 20", "3) 30", "4) 40", "5) 50",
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

char menu_on_page(kbpc::Machine& machine) {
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
  std::string menus;  // the menus read from, in order
  // quiz_options when each try-again menu is shown: difficulty, type, layout, count
  std::vector<std::string> options_at_try_again;
};

std::vector<Key> keys_of(const std::string& text) {
  std::vector<Key> keys;
  for (char c : text) keys.push_back(c == 'E' ? kbtest::esc() : kbtest::ch(c));
  return keys;
}

std::vector<FlowCase> flow_cases() {
  return {
      {"nine_at_the_difficulty_menu_ends", keys_of("9"), "D", {}},
      {"escape_at_the_difficulty_menu_ends", keys_of("E"), "D", {}},
      {"the_chain_then_no", keys_of("1111T9"), "DQLCRD", {"1111"}},
      {"escape_at_try_again_goes_back", keys_of("4225E9"), "DQLCRD", {"4225"}},
      {"cancel_at_the_question_type", keys_of("29E"), "DQD", {}},
      {"escape_at_the_question_type", keys_of("2E9"), "DQD", {}},
      {"cancel_at_the_layout", keys_of("319E"), "DQLD", {}},
      {"cancel_at_the_count", keys_of("4129E"), "DQLCD", {}},
      {"yes_repeats_without_menus", keys_of("3213YyT9"), "DQLCRRRD", {"3213", "3213", "3213"}},
      {"answers_are_asked_again", keys_of("1129" "2213t9"), "DQLCDQLCRD", {"2213"}},
  };
}

struct FlowRun {
  int status;
  std::vector<Seen> seen;
  std::vector<int> keys_read;
  std::vector<std::string> screen;
  bool text_mode;
  bool keys_left;
};

FlowRun run_flow(const std::vector<Key>& keys) {
  kbtest::TempDir dir;
  kbtest::write_bytes(dir / "CONFIG.INI", kbtest::config_bytes(0, 10000));
  kbtest::write_bytes(dir / "BAHAMS.FNT", kbtest::test_menu_font());
  kbtest::write_bytes(dir / "ARIAL.FNT", kbtest::test_quiz_font());
  kbpc::MachineConfig config;
  config.directory = dir.path();
  kbpc::Machine machine(config);
  kbtest::Recorder recorder(machine);
  recorder.add(keys);
  FlowRun run{};
  recorder.on_read_hook = [&] { run.seen.push_back({menu_on_page(machine), quiz_options}); };
  run.status = machine.run([] { return kalibagi_main(); });
  run.keys_read = recorder.keys_read();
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
  for (const MenuSignature& m : signatures()) EXPECT_TRUE(counts.emplace(lettering_pixels(m), m.name).second);

  const FlowRun run = run_flow(c.keys);
  EXPECT_EQ(run.status, 0);
  EXPECT_FALSE(run.keys_left);
  std::string menus;
  std::vector<std::string> options;
  for (const Seen& s : run.seen) {
    menus += s.menu;
    if (s.menu == 'R') {
      options.push_back(std::string{static_cast<char>(s.options.difficulty), static_cast<char>(s.options.question_type),
                                    static_cast<char>(s.options.layout), static_cast<char>(s.options.count_choice)});
    }
  }
  EXPECT_EQ(menus, c.menus);
  EXPECT_EQ(options, c.options_at_try_again);
  EXPECT_EQ(run.keys_read.size(), c.keys.size());
  // The program ends on a clean text screen.
  EXPECT_TRUE(run.text_mode);
  EXPECT_EQ(run.screen, std::vector<std::string>(25, kbtest::blank_line()));
}

INSTANTIATE_TEST_SUITE_P(Chains, ProgramFlow, testing::ValuesIn(flow_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ProgramFlow, TheAnswersLandInQuizOptions) {
  const FlowRun run = run_flow(keys_of("4213EE"));
  ASSERT_EQ(run.status, 0);
  EXPECT_EQ(quiz_options.difficulty, '9');
  EXPECT_EQ(quiz_options.question_type, '2');
  EXPECT_EQ(quiz_options.layout, '1');
  EXPECT_EQ(quiz_options.count_choice, '3');
  EXPECT_EQ(quiz_options.try_again, 27);
}

// Keys typed while the last menu fades out are read and thrown away before the program ends.
TEST(ProgramFlow, KeysLeftAtTheEndAreEmptiedFromTheKeyboard) {
  std::vector<Key> keys = keys_of("9");
  for (char c : std::string("abc123")) keys.push_back(kbtest::after(2, kbtest::ch(c)));
  const FlowRun run = run_flow(keys);
  EXPECT_EQ(run.status, 0);
  EXPECT_FALSE(run.keys_left);
  EXPECT_EQ(run.keys_read, (std::vector<int>{'9', 'a', 'b', 'c', '1', '2', '3'}));
  EXPECT_EQ(run.seen.size(), 1u);
}

}  // namespace
