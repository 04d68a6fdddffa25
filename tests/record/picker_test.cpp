// The pupil picker on the virtual PC: what each page shows, the number typed, Esc, the keys it
// refuses, and the text screen it leaves for the drill.
#include "picker/picker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/run.h"
#include "record/pupils.h"

namespace {

struct Picked {
  int chosen = -1;
  std::vector<std::vector<std::string>> screens;  // the text screen at each key read
  uint32_t background = 0;                        // the picture's colour at the top left
  int bells = 0;
  std::vector<std::string> screen_after;
  int cursor_column = 0, cursor_row = 0;
};

Picked pick(const std::vector<std::string>& names, const std::string& keys) {
  kbtest::Runner runner;
  Picked p;
  runner.keys(keys);
  runner.stop_at(20000, 99);
  runner.on_input_wait_hook = [&](bool blocking) {
    if (!blocking) return;
    if (p.screens.empty()) {
      kbpc::ShownFrame shown;
      runner.machine().render_shown_frame(shown);
      p.background = shown.rgb.at(0);
    }
    p.screens.push_back(runner.machine().text_screen());
  };
  const kbtest::RunResult& r = runner.run([&] { return pick_pupil(names); });
  p.chosen = r.status;
  p.bells = static_cast<int>(r.all<kbpc::BellEvent>().size());
  p.screen_after = r.screen;
  p.cursor_column = runner.machine().cursor_column();
  p.cursor_row = runner.machine().cursor_row();
  return p;
}

std::vector<std::string> class_of(int n) {
  std::vector<std::string> names;
  for (int i = 1; i <= n; ++i) names.push_back("Murid " + std::to_string(i));
  return names;
}

// The text at (column, row), 1-based, of a screen.
std::string at(const std::vector<std::string>& screen, int column, int row, size_t n) {
  return screen.at(static_cast<size_t>(row - 1)).substr(static_cast<size_t>(column - 1), n);
}

std::string trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

TEST(Picker, NumbersTypedPagesAndEsc) {
  struct Case {
    const char* name;
    int names;
    const char* keys;
    int chosen;
    int bells;
  };
  const Case cases[] = {
      {"one name", 1, "1 Enter", 1, 0},
      {"Esc plays without a name", 3, "2 Esc", 0, 0},
      {"Enter without a number, a number past the list, a letter, a leading 0", 12,
       "Enter 1 3 Enter x Backspace Backspace 0 7 Enter", 7, 4},
      {"three digits at most", 300, "3 0 0 1 Enter", 300, 1},
      {"pages do not change the number typed", 300, "2 Down Down 5 Up 0 Enter", 250, 0},
      {"no names: nothing asked", 0, "1 Enter", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Picked p = pick(class_of(c.names), c.keys);
    EXPECT_EQ(p.chosen, c.chosen);
    EXPECT_EQ(p.bells, c.bells);
    if (c.names == 0) {
      EXPECT_TRUE(p.screens.empty());
      continue;
    }
    EXPECT_EQ(p.background, 0x0000AAu) << "the set-up screens' blue";
    // The machine's own text screen again for the drill: empty, the cursor at the top left.
    for (const std::string& line : p.screen_after) EXPECT_EQ(trimmed(line), "");
    EXPECT_EQ(p.cursor_column, 1);
    EXPECT_EQ(p.cursor_row, 1);
  }
}

TEST(Picker, EachPageShowsFifteenNumberedNamesAndWhereItIs) {
  const Picked p = pick(class_of(300), "Down Down Up Up Up Right Esc");
  ASSERT_EQ(p.screens.size(), 7u);
  const auto& first = p.screens[0];
  EXPECT_EQ(trimmed(at(first, 1, 3, 80)), std::string(30, ' ') + "Siapa yang bermain ?");
  EXPECT_EQ(at(first, 20, 5, 12), "  1) Murid 1");
  EXPECT_EQ(at(first, 20, 19, 13), " 15) Murid 15");
  EXPECT_EQ(trimmed(at(first, 1, 20, 80)), "");
  EXPECT_NE(first[20].find("Halaman 1 dari 20."), std::string::npos) << first[20];
  EXPECT_NE(first[21].find("Nomor Anda : [   ]"), std::string::npos) << first[21];
  EXPECT_NE(first[23].find("Esc: bermain tanpa nama."), std::string::npos) << first[23];
  // Down, Down, Up, Up (page 1), Up (wraps to the last), Right (back to the first).
  const int pages[] = {1, 2, 3, 2, 1, 20, 1};
  for (size_t i = 0; i < 7; ++i) {
    const int page = pages[i];
    const std::string n = std::to_string(15 * (page - 1) + 1);
    EXPECT_EQ(trimmed(at(p.screens[i], 20, 5, 20)),
              std::string(3 - n.size(), ' ') + n + ") Murid " + n)
        << "after key " << i;
    EXPECT_NE(p.screens[i][20].find("Halaman " + std::to_string(page) + " dari 20."),
              std::string::npos);
  }
  // The last page holds the last fifteen.
  EXPECT_EQ(at(p.screens[5], 20, 19, 14), "300) Murid 300");
}

TEST(Picker, NamesShownAsTheTextModeCanAndCutToTheirLength) {
  const std::string long_name = kbrecord::clean_pupil_name(std::string(60, 'W') + "xyz");
  const std::vector<std::string> utf8 = {long_name, "Andr\xc3\xa9 \"Dede\", =1+1",
                                         "\xc5\x9e"
                                         "afak",
                                         "\xd0\x90\xd0\xbd\xd1\x8f"};
  const Picked p = pick(kbrecord::class_list_cp437(utf8), "Esc");
  ASSERT_EQ(p.screens.size(), 1u);
  const auto& s = p.screens[0];
  EXPECT_EQ(trimmed(at(s, 20, 5, 60)), "  1) " + std::string(40, 'W'));
  EXPECT_EQ(trimmed(at(s, 20, 6, 60)), "  2) Andr\x82 \"Dede\", =1+1");
  EXPECT_EQ(trimmed(at(s, 20, 7, 60)), "  3) Safak");
  EXPECT_EQ(trimmed(at(s, 20, 8, 60)), "  4) \xfe\xfe\xfe");
  EXPECT_EQ(s[20].find("Halaman"), std::string::npos) << "one page: no page line";
}

}  // namespace
