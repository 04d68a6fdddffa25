// One question on the screen: where the band and every item of the question lie for each level
// and question form, and the answer entry (digits, Backspace, Enter, Esc, other keys) in both
// layouts, read back from the shown page.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "gfx/modex.h"
#include "quiz/quiz.h"
#include "quiz_test_support.h"
#include "shell/shell.h"

namespace {

using namespace kbquiztest;

Question make_question(int operation, int a, int b, int result, int16_t missing = 0) {
  Question q{};
  q.operation = operation;
  q.a = a;
  q.b = b;
  q.result = result;
  q.missing = missing;
  std::snprintf(q.a_text, sizeof q.a_text, "%d", a);
  std::snprintf(q.b_text, sizeof q.b_text, "%d", b);
  std::snprintf(q.result_text, sizeof q.result_text, "%d", result);
  return q;
}

struct Turn {
  int level;
  char question_type;
  char layout;  // '1' vertical, '2' horizontal
  Question q;
};

// Runs the body on a machine in the quiz's page set-up with the turn's question as the current
// one, the fixture quiz font and the page on display active.
template <typename Body>
void on_turn(kbpc::Machine& machine, const Turn& t, Body body) {
  machine.run([&] {
    set_up_pages();
    use_fixture_quiz_font();
    vga_set_color(249, 26, 26, 26);
    quiz.options.question_type = static_cast<uint8_t>(t.question_type);
    quiz.options.layout = static_cast<uint8_t>(t.layout);
    quiz.current_level = t.level;
    quiz.question = t.q;
    vga_set_active_page(quiz.front_page);
    body();
    return 0;
  });
}

std::vector<Glyph> sorted(std::vector<Glyph> g) {
  std::sort(g.begin(), g.end(),
            [](const Glyph& l, const Glyph& r) { return l.y != r.y ? l.y < r.y : l.x < r.x; });
  return g;
}

std::vector<Glyph> concat(std::initializer_list<std::vector<Glyph>> parts) {
  std::vector<Glyph> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

std::string describe(const std::vector<Glyph>& glyphs) {
  std::string s;
  for (const Glyph& g : glyphs)
    s += std::string(1, g.c) + "@" + std::to_string(g.x) + "," + std::to_string(g.y) + " ";
  return s;
}

struct PositionCase {
  const char* name;
  Turn turn;
  std::vector<Glyph> glyphs;  // every item of the question
  int field_x, field_y;
  int band_first, band_last;  // columns (horizontal) or rows (vertical) of the grey band
};

std::vector<PositionCase> position_cases() {
  return {
      {"level1_horizontal_result_asked",
       {1, '1', '2', make_question(1, 3, 2, 6)},
       concat({glyphs_of("3", 59, 109), glyphs_of("x", 89, 109), glyphs_of("2", 119, 109),
               glyphs_of("=", 149, 109), glyphs_of("????", 179, 109)}),
       179,
       109,
       50,
       268},
      {"level2_horizontal_a_hidden",
       {2, '2', '2', make_question(0, 84, 4, 21, 3)},
       concat({glyphs_of("????", 39, 109), glyphs_of("^", 129, 109), glyphs_of("4", 159, 109),
               glyphs_of("=", 209, 109), glyphs_of("21", 239, 109)}),
       39,
       109,
       30,
       288},
      {"level3_horizontal_b_hidden",
       {3, '2', '2', make_question(1, 25, 12, 300, 15)},
       concat({glyphs_of("25", 26, 109), glyphs_of("x", 93, 109), glyphs_of("????", 120, 109),
               glyphs_of("=", 207, 109), glyphs_of("300", 234, 109)}),
       120,
       109,
       20,
       298},
      {"level3_horizontal_a_hidden",
       {3, '2', '2', make_question(0, 450, 3, 150, 9)},
       concat({glyphs_of("????", 26, 109), glyphs_of("^", 113, 109), glyphs_of("3", 140, 109),
               glyphs_of("=", 207, 109), glyphs_of("150", 234, 109)}),
       26,
       109,
       20,
       298},
      {"level4_horizontal_result_asked",
       {4, '1', '2', make_question(0, 8000, 8, 1000)},
       concat({glyphs_of("8000", 9, 109), glyphs_of("^", 94, 109), glyphs_of("8", 119, 109),
               glyphs_of("=", 204, 109), glyphs_of("????", 229, 109)}),
       229,
       109,
       4,
       314},
      {"level4_horizontal_b_hidden",
       {4, '2', '2', make_question(1, 40, 50, 2000, 10)},
       concat({glyphs_of("40", 9, 109), glyphs_of("x", 94, 109), glyphs_of("????", 119, 109),
               glyphs_of("=", 204, 109), glyphs_of("2000", 229, 109)}),
       119,
       109,
       4,
       314},
      {"level4_vertical_result_asked",
       {4, '1', '1', make_question(0, 8000, 8, 1000)},
       concat({glyphs_of("8000", 107, 75), glyphs_of("8", 167, 105), glyphs_of("^", 192, 126),
               glyphs_of("????", 107, 145)}),
       107,
       145,
       66,
       174},
      {"level1_vertical_a_hidden",
       {1, '2', '1', make_question(1, 3, 2, 6, 0)},
       concat({glyphs_of("????", 107, 75), glyphs_of("2", 167, 105), glyphs_of("x", 192, 126),
               glyphs_of("6", 167, 145)}),
       107,
       75,
       66,
       174},
      {"level3_vertical_b_hidden",
       {3, '2', '1', make_question(0, 450, 3, 150, 19)},
       concat({glyphs_of("450", 127, 75), glyphs_of("????", 107, 105), glyphs_of("^", 192, 126),
               glyphs_of("150", 127, 145)}),
       107,
       105,
       66,
       174},
  };
}

TEST(QuestionDisplay, ItemsAndBandWhereTheLayoutPutsThem) {
  for (const PositionCase& c : position_cases()) {
    SCOPED_TRACE(c.name);
    kbpc::Machine machine(kbpc::MachineConfig{});
    QuizHost host(machine);
    int fx = -1, fy = -1;
    uint64_t opened_at = 0, started_at = 0;
    on_turn(machine, c.turn, [&] {
      started_at = machine.frame_count();
      open_question_band();
      opened_at = machine.frame_count();
      draw_question();
      vga_wait_retrace();  // the drawing is shown
      fx = quiz.field_x;
      fy = quiz.field_y;
    });
    const kbpc::Vga& vga = machine.vga();
    EXPECT_EQ(describe(sorted(shown_glyphs(vga))), describe(sorted(c.glyphs)));
    EXPECT_EQ(fx, c.field_x);
    EXPECT_EQ(fy, c.field_y);

    const bool horizontal = c.turn.layout == '2';
    // One retrace a step: 110, 130, 140, 156 steps (horizontal, levels 1-4) or 55 (vertical).
    const int steps = horizontal ? (c.band_last - c.band_first + 2) / 2 : 55;
    EXPECT_EQ(opened_at - started_at, static_cast<uint64_t>(steps));
    if (horizontal) {
      for (int x = 0; x < 320; ++x) {
        const bool in_band = x >= c.band_first && x <= c.band_last;
        for (int y : {104, 134}) {
          ASSERT_EQ(shown_pixel(vga, x, y) == 249, in_band) << "x " << x << " y " << y;
        }
        for (int y : {103, 135}) ASSERT_NE(shown_pixel(vga, x, y), 249) << "x " << x;
      }
    } else {
      for (int y = 0; y < 240; ++y) {
        const bool in_band = y >= c.band_first && y <= c.band_last;
        for (int x : {92, 227}) {
          ASSERT_EQ(shown_pixel(vga, x, y) == 249, in_band) << "x " << x << " y " << y;
        }
        for (int x : {91, 228}) ASSERT_NE(shown_pixel(vga, x, y), 249) << "y " << y;
      }
      // The rule under the second number, white, from column 107 to 187.
      for (int x = 100; x < 200; ++x) {
        const bool on_rule = x >= 107 && x <= 187;
        ASSERT_EQ(shown_pixel(vga, x, 135) == 255, on_rule) << "x " << x;
      }
    }
  }
}

struct EntryCase {
  const char* keys;
  bool entered;  // ended with Enter (else Esc)
  const char* horizontal_text;
  int horizontal_value;
  const char* vertical_text;
  int vertical_value;
};

const EntryCase entry_cases[] = {
    {"12E", true, "12", 12, "  21", 21},
    {"12B3E", true, "13", 13, "  31", 31},
    {"12345E", true, "1234", 1234, "4321", 4321},
    {"E5E", true, "5", 5, "   5", 5},       // Enter with no digit does nothing
    {"B7E", true, "7", 7, "   7", 7},       // nor does Backspace
    {"007E", true, "007", 7, " 700", 700},  // leading zeros
    {"12BBE3E", true, "3", 3, "   3", 3},
    {"12BBB9E", true, "9", 9, "   9", 9},
    {"12BBX", false, "", 0, "    ", 0},   // all digits deleted: an empty field, no "????"
    {"a F4 E", true, "4", 4, "   4", 4},  // other keys ignored, function keys whole
    {"N5E", true, "5", 5, "   5", 5},     // the scan code after 0 is no digit
    {"12X", false, "12", 12, "  21", 21},
    {"X", false, "", 0, "    ", 0},
};

TEST(AnswerEntry, KeySequencesInBothLayouts) {
  for (const char layout : {'2', '1'}) {
    for (const EntryCase& c : entry_cases) {
      const bool horizontal = layout == '2';
      SCOPED_TRACE(std::string(horizontal ? "horizontal " : "vertical ") + "keys \"" + c.keys +
                   "\"");
      kbpc::Machine machine(kbpc::MachineConfig{});
      QuizHost host(machine);
      for (const Key& k : script(c.keys)) host.keys.push_back(k);
      bool entered = false;
      std::string text;
      int value = -1, digits = -1;
      on_turn(machine, Turn{1, '1', layout, make_question(1, 3, 2, 6)}, [&] {
        open_question_band();
        draw_question();
        entered = read_answer();
        text = quiz.answer_text;
        value = typed_value();
        digits = quiz.digit_count;
        vga_wait_retrace();
      });
      EXPECT_TRUE(host.keys.empty()) << "every key was read";
      EXPECT_EQ(entered, c.entered);
      const std::string expected_text = horizontal ? c.horizontal_text : c.vertical_text;
      EXPECT_EQ(text, expected_text);
      if (c.entered) {
        EXPECT_EQ(value, horizontal ? c.horizontal_value : c.vertical_value);
      }
      int expected_digits = 0;
      for (char ch : expected_text) expected_digits += ch != ' ' ? 1 : 0;
      EXPECT_EQ(digits, expected_digits);

      // The field shows the typed digits only; the "????" stays until the first digit.
      const int fx = horizontal ? 179 : 107, fy = horizontal ? 109 : 145;
      std::vector<Glyph> in_field;
      for (const Glyph& g : shown_glyphs(machine.vga())) {
        if (g.y == fy && g.x >= fx && g.x < fx + 80) in_field.push_back(g);
      }
      const bool typed_any = std::string(c.keys).find_first_of("0123456789") != std::string::npos;
      const std::vector<Glyph> expected = typed_any ? glyphs_of(expected_text, fx, fy)
                                                    : glyphs_of("????", fx, fy);
      EXPECT_EQ(describe(in_field), describe(expected));
    }
  }
}

// Keys typed before the question is there are dropped; the hidden number is drawn after the band
// opened, only for question type '2'.
TEST(AnswerEntry, EarlyKeysDroppedHiddenNumberDrawnForTypeTwo) {
  for (const char type : {'1', '2'}) {
    for (const uint32_t seed : {1u, 2u, 3u, 4u}) {
      SCOPED_TRACE(std::string("type ") + type + " seed " + std::to_string(seed));
      kbpc::Machine machine(kbpc::MachineConfig{});
      QuizHost host(machine);
      for (const Key& k : script("3E")) host.keys.push_back(k);
      bool entered = false;
      int value = -1;
      uint32_t draws = 0;
      Question shown{};
      int32_t expected = 0;
      on_turn(machine, Turn{2, type, '2', make_question(0, 84, 4, 21)}, [&] {
        for (const Key& k : script("9E")) machine.type_key(k.ascii, k.scan);
        rt_srand(seed);
        const uint32_t before = quiz.random_draws;
        entered = ask_question();
        draws = quiz.random_draws - before;
        value = typed_value();
        shown = quiz.question;
        expected = quiz.expected_answer;
      });
      EXPECT_TRUE(entered);
      EXPECT_EQ(value, 3);
      EXPECT_EQ(draws, type == '2' ? 1u : 0u);
      uint32_t state = seed * 22695477u + 1u;
      const int model_missing = static_cast<int>((state >> 16) & 0x7FFF) * 20 / 32768;
      EXPECT_EQ(shown.missing, type == '2' ? model_missing : 0);
      EXPECT_EQ(expected, type == '1' ? 21 : (model_missing < 10 ? 84 : 4));
      std::vector<long long> codes;
      for (const auto& t : host.events<kbpc::KeyEvent>()) codes.push_back(t.event.code);
      EXPECT_EQ(codes, (std::vector<long long>{'9', 13, '3', 13}));
    }
  }
}

// No extended key (0, then its scan code) acts in the answer entry, whatever its scan code:
// those of Alt+B N M , . / (30h-35h) would read as the digits 0-5, Alt+] (1Bh) as Escape,
// 08h and 0Dh as Backspace and Enter.
TEST(AnswerEntry, EveryExtendedKeyIsDroppedWhole) {
  kbpc::Machine machine(kbpc::MachineConfig{});
  QuizHost host(machine);
  for (int scan = 1; scan <= 255; ++scan) host.keys.push_back(Key{0, static_cast<uint8_t>(scan)});
  for (const Key& k : script("7E")) host.keys.push_back(k);
  bool entered = false;
  int value = -1, digits = -1;
  on_turn(machine, Turn{1, '1', '2', make_question(1, 3, 2, 6)}, [&] {
    open_question_band();
    draw_question();
    entered = read_answer();
    value = typed_value();
    digits = quiz.digit_count;
  });
  EXPECT_TRUE(host.keys.empty());
  EXPECT_TRUE(entered);
  EXPECT_EQ(digits, 1);
  EXPECT_EQ(value, 7);
}

}  // namespace
