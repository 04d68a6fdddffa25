// The five menus on the virtual PC: key rules, the question and answer screens as shown, the
// page roles and the three fades, checked frame by frame against the palettes.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "assets/assets.h"
#include "assets/pictures.h"
#include "gfx/modex.h"
#include "machine_run.h"
#include "platform/pc.h"
#include "shell/shell.h"

namespace {

using kbtest::Key;
using Dac = std::array<std::array<uint8_t, 3>, 256>;

enum class MenuId { difficulty, question_type, layout, count, try_again };

uint8_t call_menu(MenuId id) {
  switch (id) {
    case MenuId::difficulty: return ask_difficulty();
    case MenuId::question_type: return ask_question_type();
    case MenuId::layout: return ask_layout();
    case MenuId::count: return ask_question_count();
    case MenuId::try_again: return ask_try_again();
  }
  return 0;
}

const char* menu_name(MenuId id) {
  switch (id) {
    case MenuId::difficulty: return "difficulty";
    case MenuId::question_type: return "question_type";
    case MenuId::layout: return "layout";
    case MenuId::count: return "count";
    case MenuId::try_again: return "try_again";
  }
  return "";
}

// A text line of a menu: where it stands, whether the question screen has it, and the answers
// whose screen keeps it (nullptr: all of them).
struct TextLine {
  std::string text;
  int x;
  int y;
  bool on_question;
  const char* kept_for;
};

struct MenuTable {
  std::vector<TextLine> lines;
  std::string help;
  int help_x;
};

const MenuTable& table_of(MenuId id) {
  static const std::map<MenuId, MenuTable> tables = {
      {MenuId::difficulty,
       {{{"TINGKAT KESULITAN", 32, 10, true, nullptr},
         {"~~~~~~~~~~~~~~~~~", 32, 25, true, nullptr},
         {"1) Satuan (0-9)", 6, 65, true, "1"},
         {"2) Puluhan (10-99)", 6, 95, true, "2"},
         {"3) Ratusan (100-999)", 6, 125, true, "3"},
         {"4) Ribuan (1000-9999)", 6, 155, true, "4"},
         {"9) Selesai", 6, 185, true, "9"}},
        "Gunakan angka 1, 2, 3, 4 atau 9",
        35}},
      {MenuId::question_type,
       {{{"JENIS PERTANYAAN", 39, 15, true, nullptr},
         {"~~~~~~~~~~~~~~~~", 39, 30, true, nullptr},
         {"1) A x B = ?", 69, 70, true, "1"},
         {"   A ^ B = ?", 69, 90, true, "1"},
         {"2) A x ? = B", 69, 120, true, "2"},
         {"   ? ^ A = B", 69, 140, true, "2"},
         {"9) Batal", 69, 170, true, "9"}},
        "Gunakan angka 1, 2 atau 9",
        59}},
      {MenuId::layout,
       {{{"SUSUNAN PERTANYAAN", 28, 15, true, nullptr},
         {"~~~~~~~~~~~~~~~~~~", 28, 30, true, nullptr},
         {"1) Menurun", 80, 90, true, "1"},
         {"2) Mendatar", 80, 120, true, "2"},
         {"9) Batal", 80, 150, true, "9"}},
        "Gunakan angka 1, 2 atau 9",
        59}},
      {MenuId::count,
       {{{"JUMLAH PERTANYAAN", 32, 15, true, nullptr},
         {"~~~~~~~~~~~~~~~~~", 32, 30, true, nullptr},
         {"1) 10", 105, 70, true, "1"},
         {"2) 20", 105, 95, true, "2"},
         {"3) 30", 105, 120, true, "3"},
         {"4) 40", 105, 145, true, "4"},
         {"5) 50", 105, 170, true, "5"},
         {"9) Batal", 105, 195, true, "9"}},
        "Gunakan angka 1, 2, 3, 4, 5 atau 9",
        23}},
      {MenuId::try_again,
       {{{"Ingin mencoba lagi ?", 9, 83, true, nullptr},
         {"Ya / Tidak", 84, 113, true, ""},
         {"Ya        ", 84, 113, false, "Y"},
         {"     Tidak", 84, 113, false, "T\x1b"}},
        "Gunakan huruf Y(a) atau T(idak)",
        35}},
  };
  return tables.at(id);
}

uint32_t rgb_of(const std::array<uint8_t, 3>& c) {
  return (uint32_t{vga::dac_to_8bit(c[0])} << 16) | (uint32_t{vga::dac_to_8bit(c[1])} << 8) |
         vga::dac_to_8bit(c[2]);
}

// The screen a menu should show: the background, the glyph blocks of the lines drawn, and
// the help line rows taken from `help_rows` (the ROM font is not this test's business).
std::vector<uint32_t> expected_screen(MenuId id, uint8_t answer, const Dac& dac,
                                      const std::vector<uint32_t>* help_rows) {
  std::vector<uint32_t> screen(320 * 240);
  for (int y = 0; y < 240; ++y) {
    for (int x = 0; x < 320; ++x) {
      const uint8_t pixel = y < 120 ? menu_upper_picture[y * 320 + x]
                                    : menu_lower_picture[(y - 120) * 320 + x];
      screen[y * 320 + x] = rgb_of(dac[pixel]);
    }
  }
  for (const TextLine& line : table_of(id).lines) {
    const bool drawn = answer == 0 ? line.on_question
                                   : (line.kept_for == nullptr ||
                                      (std::strchr(line.kept_for, answer) != nullptr));
    if (!drawn) continue;
    for (size_t i = 0; i < line.text.size(); ++i) {
      const int g = line.text[i] - 32;
      for (int y = 0; y < 15; ++y) {
        for (int x = 0; x < 15; ++x) {
          const uint8_t colour = kbtest::test_glyph_pixel(g, x, y, 15);
          if (colour != 0)
            screen[(line.y + y) * 320 + line.x + 15 * static_cast<int>(i) + x] = rgb_of(
                dac[colour]);
        }
      }
    }
  }
  if (help_rows != nullptr) {
    for (int y = 230; y < 238; ++y) {
      for (int x = 0; x < 320; ++x) screen[y * 320 + x] = (*help_rows)[y * 320 + x];
    }
  }
  return screen;
}

// What one menu call did.
struct MenuCall {
  MenuId id = MenuId::difficulty;
  uint8_t result = 0;
  uint64_t start = 0;      // frame count at the call
  uint64_t key_frame = 0;  // frame of the last key read
  uint64_t end = 0;        // frame count at the return
  int active_before = -1, visible_before = -1, active_after = -1, visible_after = -1;
  uint32_t shown_start_after = 0;
  int blocking_reads = 0;
  kbpc::ShownFrame question;  // at the first read with no key waiting
  Dac question_dac{};
  kbpc::ShownFrame answer;  // the first frame with a new start address after the last key
  Dac answer_dac{};
  uint8_t page_pixel_active = 0, page_pixel_visible = 0;  // one pixel of each page afterwards
};

struct MenuSession {
  std::vector<MenuCall> calls;
  std::map<uint64_t, Dac> dac_at_frame;  // the DAC as each frame starts
  std::vector<int> keys_read;
  int status = -1;
};

// The colour of pixel (x, y) of a page of the 320 x 240 three-page mode.
uint8_t page_pixel(kbpc::Machine& m, int page, int x, int y) {
  return m.vga().plane(x % 4)[page * 19200 + y * 80 + x / 4];
}

// Runs menus in a row after loading the test menu font and setting up the pages. before(call)
// runs in the program just before each menu (it may add keys or swap the pages).
MenuSession run_menus(
    const std::vector<MenuId>& ids, const std::vector<Key>& keys,
    const std::function<void(kbtest::Recorder&, kbpc::Machine&, size_t)>& before = {}) {
  kbtest::TempDir dir;
  kbtest::write_bytes(dir / "BAHAMS.FNT", kbtest::test_menu_font());
  kbpc::MachineConfig config;
  config.directory = dir.path();
  kbpc::Machine machine(config);
  kbtest::Recorder recorder(machine);
  recorder.add(keys);
  MenuSession session;
  MenuCall* current = nullptr;
  uint32_t last_start = 0;
  size_t keys_seen = 0;
  bool answer_taken = false;

  recorder.on_frame_hook = [&](uint64_t frame) {
    Dac dac;
    for (int c = 0; c < 256; ++c) dac[c] = machine.vga().dac_colour(c);
    session.dac_at_frame[frame] = dac;
    const uint32_t start = machine.vga().latched_start();
    const size_t keys_now = recorder.events<kbpc::KeyEvent>().size();
    if (current != nullptr && !answer_taken && keys_now > keys_seen && start != last_start) {
      machine.render_shown_frame(current->answer);
      current->answer_dac = dac;
      answer_taken = true;
    }
    last_start = start;
  };
  recorder.on_read_hook = [&] {
    if (current == nullptr) return;
    if (current->blocking_reads++ == 0) {
      machine.render_shown_frame(current->question);
      for (int c = 0; c < 256; ++c) current->question_dac[c] = machine.vga().dac_colour(c);
    }
  };

  session.status = machine.run([&] {
    load_menu_font();
    set_up_pages();
    for (size_t i = 0; i < ids.size(); ++i) {
      MenuCall call;
      call.id = ids[i];
      session.calls.push_back(call);
      current = &session.calls.back();
      if (before) before(recorder, machine, i);
      current->active_before = vga_get_active_page();
      current->visible_before = vga_get_visible_page();
      keys_seen = recorder.events<kbpc::KeyEvent>().size();
      answer_taken = false;
      current->start = machine.frame_count();
      current->result = call_menu(ids[i]);
      current->end = machine.frame_count();
      current->key_frame = recorder.events<kbpc::KeyEvent>().back().frame;
      current->active_after = vga_get_active_page();
      current->visible_after = vga_get_visible_page();
      current->shown_start_after = machine.vga().latched_start();
      current->page_pixel_active = page_pixel(machine, current->active_after, 8, 67);
      current->page_pixel_visible = page_pixel(machine, current->visible_after, 8, 67);
      current = nullptr;
    }
    return 0;
  });
  session.keys_read = recorder.keys_read();
  return session;
}

// ---- Key rules ---------------------------------------------------------------------------------

struct KeyCase {
  const char* name;
  MenuId id;
  std::vector<Key> keys;
  uint8_t result;
};

std::vector<KeyCase> key_cases() {
  using namespace kbtest;
  return {
      {"difficulty_digit", MenuId::difficulty, {ch('3')}, '3'},
      {"difficulty_escape_is_9", MenuId::difficulty, {esc()}, '9'},
      {"difficulty_9", MenuId::difficulty, {ch('9')}, '9'},
      {"difficulty_ignores_the_rest",
       MenuId::difficulty,
       {ch('a'), ch('Y'), enter(), up(), down(), left(), right(), f1(), ch('5'), ch('0'), ch(' '),
        ch('4')},
       '4'},
      {"question_type_2", MenuId::question_type, {ch('3'), ch('4'), ch('2')}, '2'},
      {"question_type_escape", MenuId::question_type, {ch('t'), esc()}, '9'},
      {"layout_1", MenuId::layout, {ch('0'), ch('3'), enter(), ch('1')}, '1'},
      {"layout_9", MenuId::layout, {ch('9')}, '9'},
      {"count_5", MenuId::count, {ch('6'), ch('7'), f1(), ch('5')}, '5'},
      {"count_1", MenuId::count, {ch('1')}, '1'},
      {"count_escape", MenuId::count, {esc()}, '9'},
      {"try_again_lower_y", MenuId::try_again, {ch('y')}, 'Y'},
      {"try_again_lower_t", MenuId::try_again, {ch('t')}, 'T'},
      {"try_again_upper_t", MenuId::try_again, {ch('T')}, 'T'},
      {"try_again_escape_stays_27", MenuId::try_again, {esc()}, 27},
      {"try_again_ignores_digits",
       MenuId::try_again,
       {ch('1'), ch('9'), ch('n'), enter(), up(), ch('Y')},
       'Y'},
  };
}

void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

class MenuKeys : public testing::TestWithParam<KeyCase> {};

TEST_P(MenuKeys, OnlyTheAcceptedKeysAnswer) {
  const KeyCase& c = GetParam();
  const MenuSession s = run_menus({c.id}, c.keys);
  ASSERT_EQ(s.status, 0);
  ASSERT_EQ(s.calls.size(), 1u);
  EXPECT_EQ(s.calls[0].result, c.result);
  // Every key up to the answer was read, each byte of an extended key on its own, and none more.
  std::vector<int> typed;
  for (const Key& k : c.keys) {
    if (k.ascii == 0) typed.push_back(0);
    typed.push_back(k.ascii == 0 ? k.scan : k.ascii);
  }
  EXPECT_EQ(s.keys_read, typed);
}

INSTANTIATE_TEST_SUITE_P(Menus, MenuKeys, testing::ValuesIn(key_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Fades -------------------------------------------------------------------------------------

int max_of(const uint8_t* bytes, int count) { return *std::max_element(bytes, bytes + count); }

// Frames of the picture fade, the lettering fade and the fade-out of one menu.
struct FadeFrames {
  int picture;
  int lettering;
  int out;
};

FadeFrames expected_fade_frames(MenuId id) {
  const uint8_t* font = kbtest::test_menu_font_palette().data();
  const int picture = max_of(menu_palette, 462) + 1;
  if (id != MenuId::try_again) {
    int lettering = 0;
    for (int i = 0; i < 12; ++i) {
      if (i % 3 != 2) lettering = std::max<int>(lettering, font[i]);
    }
    return {picture, lettering + 1, std::max(picture - 1, lettering) + 1};
  }
  int rise = 0;
  int highest = max_of(menu_palette, 462);
  for (int i = 1; i < 12; i += 3) {
    rise = std::max(rise, font[i] - menu_palette[i]);
    highest = std::max<int>(highest, font[i]);
  }
  return {picture, rise + 1, highest + 1};
}

// The distinct values of some colours over a run of frames, in order.
std::vector<std::vector<uint8_t>> distinct_values(const MenuSession& s, uint64_t from, uint64_t to,
                                                  int first, int last) {
  std::vector<std::vector<uint8_t>> values;
  for (uint64_t f = from; f <= to; ++f) {
    auto it = s.dac_at_frame.find(f);
    if (it == s.dac_at_frame.end()) continue;
    std::vector<uint8_t> v;
    for (int c = first; c <= last; ++c)
      v.insert(v.end(), it->second[c].begin(), it->second[c].end());
    if (values.empty() || values.back() != v) values.push_back(v);
  }
  return values;
}

TEST(MenuFades, FollowTheByteRulesAndTakeOneFramePerStep) {
  const std::vector<MenuId> ids = {MenuId::difficulty, MenuId::question_type, MenuId::layout,
                                   MenuId::count,      MenuId::try_again,     MenuId::difficulty};
  const std::vector<Key> keys = {kbtest::ch('1'), kbtest::ch('2'), kbtest::ch('1'),
                                 kbtest::ch('3'), kbtest::ch('T'), kbtest::ch('9')};
  const MenuSession s = run_menus(ids, keys);
  ASSERT_EQ(s.status, 0);
  ASSERT_EQ(s.calls.size(), ids.size());
  const uint8_t* font = kbtest::test_menu_font_palette().data();

  for (const MenuCall& call : s.calls) {
    SCOPED_TRACE(menu_name(call.id));
    const FadeFrames frames = expected_fade_frames(call.id);
    EXPECT_LE(frames.picture, 64);
    EXPECT_LE(frames.lettering, 64);
    EXPECT_LE(frames.out, 64);
    // Three page shows (the clearing and the finished menu), then the two fades in.
    EXPECT_EQ(call.key_frame, call.start + 3 + frames.picture + frames.lettering);
    // The answer screen's show, then the fade-out.
    EXPECT_EQ(call.end, call.key_frame + 1 + frames.out);
    EXPECT_EQ(call.blocking_reads, 1);

    const uint64_t picture_end = call.start + 3 + frames.picture;

    // The picture: colours 5-158 rise by one a step from black to the menu palette.
    const auto picture_steps = distinct_values(s, call.start + 3, picture_end + 1, 5, 158);
    ASSERT_EQ(picture_steps.size(), static_cast<size_t>(frames.picture));
    for (size_t k = 0; k < picture_steps.size(); ++k) {
      for (int b = 0; b < 462; ++b) {
        ASSERT_EQ(picture_steps[k][b], std::min<int>(static_cast<int>(k), menu_palette[b]))
            << "step " << k << " byte " << b;
      }
    }

    // The lettering: colours 1-4, black until the picture is in.
    const auto lettering = distinct_values(s, call.start + 3, call.key_frame + 1, 1, 4);
    ASSERT_EQ(lettering.size(), static_cast<size_t>(frames.lettering));
    EXPECT_EQ(lettering[0], std::vector<uint8_t>(12, 0));
    for (size_t k = 1; k < lettering.size(); ++k) {
      for (int b = 0; b < 12; ++b) {
        int expected;
        if (call.id != MenuId::try_again) {
          expected = b % 3 == 2 ? 0 : std::min<int>(static_cast<int>(k), font[b]);
        } else {
          expected = b % 3 != 1
                         ? menu_palette[b]
                         : menu_palette[b] + std::min<int>(static_cast<int>(k),
                                                           std::max(0, font[b] - menu_palette[b]));
        }
        ASSERT_EQ(lettering[k][b], expected) << "step " << k << " byte " << b;
      }
    }
    // The try-again lettering jumps to the menu palette's colours at its first load.
    if (call.id == MenuId::try_again && frames.lettering == 1) {
      ADD_FAILURE() << "the test font must make the try-again lettering rise";
    }

    // The fade-out: every colour the menu used goes down by one a step to black.
    const int last = call.id == MenuId::try_again ? 158 : 255;
    const auto out = distinct_values(s, call.key_frame, call.end + 1, 1, last);
    ASSERT_EQ(out.size(), static_cast<size_t>(frames.out));
    for (size_t k = 1; k < out.size(); ++k) {
      for (size_t b = 0; b < out[k].size(); ++b) {
        ASSERT_EQ(out[k][b], std::max(0, out[0][b] - static_cast<int>(k)))
            << "step " << k << " byte " << b;
      }
    }
    EXPECT_EQ(out.back(), std::vector<uint8_t>(out.back().size(), 0));
    // Colour 0 stays black throughout.
    for (uint64_t f = call.start + 1; f <= call.end; ++f) {
      EXPECT_EQ(s.dac_at_frame.at(f)[0], (std::array<uint8_t, 3>{0, 0, 0})) << f;
    }
  }
}

TEST(MenuFades, AKeyDuringThePictureFadeIsDroppedAndOneDuringTheLetteringIsKept) {
  const FadeFrames frames = expected_fade_frames(MenuId::difficulty);
  const FadeFrames try_frames = expected_fade_frames(MenuId::try_again);
  ASSERT_GE(frames.picture, 3) << "the menu palette must have colour in it";
  const MenuSession s = run_menus(
      {MenuId::difficulty, MenuId::count, MenuId::try_again}, {},
      [&](kbtest::Recorder& r, kbpc::Machine& m, size_t i) {
        const int64_t start = static_cast<int64_t>(m.frame_count());
        if (i == 0) {
          // '1' during the picture fade is thrown away; the menu waits for '2'.
          r.add(kbtest::at_frame(start + 3 + frames.picture / 2, kbtest::ch('1')));
          r.add(kbtest::ch('2'));
        } else if (i == 1) {
          // '3' during the lettering fade answers as soon as the fade ends.
          r.add(
              kbtest::at_frame(start + 3 + frames.picture + frames.lettering / 2, kbtest::ch('3')));
        } else {
          r.add(kbtest::at_frame(start + 3 + try_frames.picture + try_frames.lettering / 2,
                                 kbtest::ch('y')));
        }
      });
  ASSERT_EQ(s.status, 0);
  ASSERT_EQ(s.calls.size(), 3u);
  EXPECT_EQ(s.calls[0].result, '2');
  EXPECT_EQ(s.calls[0].blocking_reads, 1);
  EXPECT_EQ(s.calls[1].result, '3');
  EXPECT_EQ(s.calls[1].blocking_reads, 0);
  EXPECT_EQ(s.calls[1].key_frame, s.calls[1].start + 3 + frames.picture + frames.lettering);
  EXPECT_EQ(s.calls[2].result, 'Y');
  EXPECT_EQ(s.calls[2].blocking_reads, 0);
  EXPECT_EQ(s.keys_read, (std::vector<int>{'1', '2', '3', 'y'}));
}

// ---- Screens and pages -------------------------------------------------------------------------

struct AnswerCase {
  const char* name;
  MenuId id;
  Key key;
  uint8_t answer;  // the answer as the screen keeps it
};

std::vector<AnswerCase> answer_cases() {
  using namespace kbtest;
  return {
      {"difficulty_1", MenuId::difficulty, ch('1'), '1'},
      {"difficulty_4", MenuId::difficulty, ch('4'), '4'},
      {"difficulty_escape", MenuId::difficulty, esc(), '9'},
      {"question_type_1_keeps_two_lines", MenuId::question_type, ch('1'), '1'},
      {"question_type_2_keeps_two_lines", MenuId::question_type, ch('2'), '2'},
      {"question_type_9", MenuId::question_type, ch('9'), '9'},
      {"layout_2", MenuId::layout, ch('2'), '2'},
      {"layout_escape", MenuId::layout, esc(), '9'},
      {"count_3", MenuId::count, ch('3'), '3'},
      {"count_5", MenuId::count, ch('5'), '5'},
      {"try_again_y", MenuId::try_again, ch('y'), 'Y'},
      {"try_again_t", MenuId::try_again, ch('T'), 'T'},
      {"try_again_escape_shows_tidak", MenuId::try_again, esc(), 27},
  };
}

void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }

class MenuScreens : public testing::TestWithParam<AnswerCase> {};

TEST_P(MenuScreens, TheAnswerScreenKeepsOnlyTheChosenLines) {
  const AnswerCase& c = GetParam();
  const MenuSession s = run_menus({c.id}, {c.key});
  ASSERT_EQ(s.status, 0);
  const MenuCall& call = s.calls.at(0);
  ASSERT_EQ(call.question.width, 320);
  ASSERT_EQ(call.question.height, 240);
  ASSERT_EQ(call.answer.rgb.size(), 320u * 240u) << "no answer screen was shown";
  // The question and the answer screen are shown with the menu's full colours.
  EXPECT_EQ(call.question_dac, call.answer_dac);

  const auto question = expected_screen(c.id, 0, call.question_dac, &call.question.rgb);
  EXPECT_TRUE(question == call.question.rgb) << "the question screen differs";
  const auto answer = expected_screen(c.id, c.answer, call.answer_dac, &call.question.rgb);
  for (int y = 0; y < 240; ++y) {
    for (int x = 0; x < 320; ++x) {
      if (answer[y * 320 + x] != call.answer.rgb[y * 320 + x]) {
        FAIL() << "the answer screen differs first at " << x << "," << y;
      }
    }
  }
  // The help line is there, in colour 3 over the picture.
  int help_pixels = 0;
  const uint32_t help_colour = rgb_of(call.question_dac[3]);
  const auto background = expected_screen(c.id, 0, call.question_dac, nullptr);
  for (int y = 230; y < 238; ++y) {
    for (int x = 0; x < 320; ++x) {
      const uint32_t p = call.question.rgb[y * 320 + x];
      if (p == help_colour) {
        ++help_pixels;
      } else {
        ASSERT_EQ(p, background[y * 320 + x]) << x << "," << y;
      }
    }
  }
  EXPECT_GT(help_pixels, 0);
}

INSTANTIATE_TEST_SUITE_P(Menus, MenuScreens, testing::ValuesIn(answer_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MenuPages, EachMenuHandsBackThePagesInTheRolesItFound) {
  const MenuSession s = run_menus(
      {MenuId::difficulty, MenuId::difficulty, MenuId::try_again, MenuId::try_again},
      {kbtest::ch('2'), kbtest::ch('3'), kbtest::ch('Y'), kbtest::ch('T')},
      [](kbtest::Recorder&, kbpc::Machine&, size_t i) {
        // set_up_pages leaves page 1 active and page 0 shown; then try other roles.
        if (i == 1) {
          vga_set_active_page(0);
          vga_show_page(1);
        } else if (i == 2) {
          vga_set_active_page(2);
          vga_show_page(0);
        } else if (i == 3) {
          vga_set_active_page(1);
          vga_show_page(2);
        }
      });
  ASSERT_EQ(s.status, 0);
  const int expected_roles[4][2] = {{1, 0}, {0, 1}, {2, 0}, {1, 2}};
  for (size_t i = 0; i < s.calls.size(); ++i) {
    SCOPED_TRACE(i);
    const MenuCall& call = s.calls[i];
    EXPECT_EQ(call.active_before, expected_roles[i][0]);
    EXPECT_EQ(call.visible_before, expected_roles[i][1]);
    EXPECT_EQ(call.active_after, call.active_before);
    EXPECT_EQ(call.visible_after, call.visible_before);
    EXPECT_EQ(call.shown_start_after, static_cast<uint32_t>(call.visible_before) * 19200u);
    // The answer screen stands on the shown page, the question screen on the other.
    EXPECT_EQ(call.answer.rgb.size(), 320u * 240u);
  }
  // Pixel (8, 67) lies in the first glyph of "1) Satuan (0-9)": kept on the question screen
  // (the active page), gone from the answer screen of '2' and '3' (the shown page).
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(s.calls[i].page_pixel_active, 1) << i;
    EXPECT_EQ(s.calls[i].page_pixel_visible, menu_upper_picture[67 * 320 + 8]) << i;
  }
}

}  // namespace
