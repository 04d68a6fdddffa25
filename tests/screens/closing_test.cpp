// The closing: the caption and the picture, the rest and its keys, the television switch-off
// step by step on the page on display, and the state it leaves.
#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "assets/pictures.h"
#include "gfx/modex.h"
#include "machine_run.h"
#include "platform/pc.h"
#include "screens/screens.h"
#include "screens_support.h"

namespace {

constexpr int kBytesPerRow = 80;
constexpr uint32_t kPageSize = 240 * kBytesPerRow;
using Colour = std::array<uint8_t, 3>;
using Screen = std::vector<uint8_t>;  // 320 x 240 colour indices of the page on display

Colour grey(int level) {
  const uint8_t l = static_cast<uint8_t>(level);
  return {l, l, l};
}

// When a key is typed.
enum class KeyAt {
  caption,     // the first frame that shows the caption in its full colour
  rest_frame,  // the n-th frame of the rest after the picture is faded in (1-based)
  closing,     // the n-th frame after the switch-off began
};

struct TimedKey {
  KeyAt at;
  int n;
  kbtest::Key key;
};

struct ClosingRun {
  int64_t caption_full = -1;  // first frame with colour 1 at the caption colour
  int64_t caption_gone = -1;  // first frame after that with colour 1 black again
  Screen caption_screen;
  int64_t picture_full = -1;          // first frame with colours 1-253 at the closing palette
  int64_t switch_off = -1;            // first frame with colour 255 white: the switch-off begins
  std::vector<Screen> screens;        // the page on display at switch_off + i
  std::vector<Colour> line_colour;    // colour 255 at switch_off + i
  std::vector<uint32_t> shown_start;  // start address at switch_off + i
  // From the start on, frame by frame: colour 1 and the closing palette's brightest colour.
  std::vector<Colour> colour_1, colour_brightest;
  std::vector<int> keys_read;
  bool key_left = false;
  kbscreens::Dac dac_after{};
  bool both_pages_black = false;
  bool page2_kept = false;
};

Screen shown_screen(const kbpc::Vga& vga) {
  Screen s(320 * 240);
  const uint32_t start = vga.latched_start();
  for (int y = 0; y < 240; ++y) {
    for (int x = 0; x < 320; ++x) {
      s[y * 320 + x] = kbscreens::page_pixel(vga, start, kBytesPerRow, x, y);
    }
  }
  return s;
}

// The colour of the closing palette with the largest component, and that component.
std::pair<int, int> brightest_closing_colour() {
  int best = 0;
  for (int i = 1; i < 253 * 3; ++i) {
    if (closing_palette[i] > closing_palette[best]) best = i;
  }
  return {1 + best / 3, best % 3};
}

bool closing_palette_loaded(const kbpc::Vga& vga) {
  for (int c = 1; c <= 253; ++c) {
    if (vga.dac_colour(c) != kbscreens::triplet(closing_palette, c - 1)) return false;
  }
  return true;
}

// Fills page `page` of the 320 x 240 mode with colour `colour` (the active page is kept).
void fill_page(int page, int colour) {
  const int active = vga_get_active_page();
  vga_set_active_page(page);
  vga_clear(colour);
  vga_set_active_page(active);
}

ClosingRun run_closing(int active, int shown, const std::vector<TimedKey>& keys) {
  kbtest::TempDir dir;
  kbpc::MachineConfig config;
  config.directory = dir.path();
  kbpc::Machine machine(config);
  kbtest::Recorder recorder(machine);
  ClosingRun run;
  bool started = false;
  recorder.on_frame_hook = [&](uint64_t frame_number) {
    if (!started) return;
    const int64_t frame = static_cast<int64_t>(frame_number);
    const kbpc::Vga& vga = machine.vga();
    const Colour c1 = vga.dac_colour(1);
    run.colour_1.push_back(c1);
    run.colour_brightest.push_back(vga.dac_colour(brightest_closing_colour().first));
    if (run.caption_full < 0 && c1 == kbscreens::triplet(closing_caption_colour, 0)) {
      run.caption_full = frame;
      run.caption_screen = shown_screen(vga);
    }
    if (run.caption_full >= 0 && run.caption_gone < 0 && c1 == grey(0)) run.caption_gone = frame;
    if (run.picture_full < 0 && closing_palette_loaded(vga)) run.picture_full = frame;
    if (run.picture_full >= 0 && run.switch_off < 0 && vga.dac_colour(255) == grey(63)) {
      run.switch_off = frame;
    }
    if (run.switch_off >= 0) {
      run.screens.push_back(shown_screen(vga));
      run.line_colour.push_back(vga.dac_colour(255));
      run.shown_start.push_back(vga.latched_start());
    }
    for (const TimedKey& k : keys) {
      bool due = false;
      switch (k.at) {
        case KeyAt::caption: due = frame == run.caption_full; break;
        case KeyAt::rest_frame:
          due = run.picture_full >= 0 && frame == run.picture_full + 1 + k.n;
          break;
        case KeyAt::closing: due = run.switch_off >= 0 && frame == run.switch_off + k.n; break;
      }
      if (due) machine.type_key(k.key.ascii, k.key.scan);
    }
  };
  machine.run([&] {
    vga_set_mode(4, 320, 240, 3);
    fill_page(0, 7);
    fill_page(1, 9);
    fill_page(2, 5);
    for (int c = 0; c < 256; ++c) vga_set_color(c, 20, 30, 40);
    vga_set_active_page(active);
    vga_show_page(shown);
    started = true;
    run_closing_sequence();
    run.key_left = key_waiting();
    return 0;
  });
  const kbpc::Vga& vga = machine.vga();
  run.keys_read = recorder.keys_read();
  run.dac_after = kbscreens::read_dac(vga);
  run.both_pages_black = kbscreens::rows_black(vga, 0, kBytesPerRow, 0, 2 * 240 - 1);
  run.page2_kept = true;
  for (int p = 0; p < 4; ++p) {
    for (uint32_t i = 2 * kPageSize; i < 3 * kPageSize; ++i) run.page2_kept &= vga.plane(p)[i] == 5;
  }
  return run;
}

// The rest: from the frame after the one that first shows the picture in full colour up to
// the frame the switch-off begins (colour 255 is set right after the rest's last frame and
// shown by the next one).
int64_t rest_frames(const ClosingRun& run) { return run.switch_off - run.picture_full - 2; }

int count_in_row(const Screen& s, int y, uint8_t colour) {
  int n = 0;
  for (int x = 0; x < 320; ++x) n += s[y * 320 + x] == colour;
  return n;
}

struct EntryPages {
  int active;
  int shown;
};

void PrintTo(const EntryPages& p, std::ostream* os) {
  *os << "active " << p.active << ", shown " << p.shown;
}

class ClosingEntry : public ::testing::TestWithParam<EntryPages> {};

TEST_P(ClosingEntry, EndsWithBothPagesBlackAndTheLastGreyLevel) {
  const ClosingRun run = run_closing(GetParam().active, GetParam().shown,
                                     {{KeyAt::rest_frame, 30, kbtest::ch('a')}});
  EXPECT_TRUE(run.both_pages_black);
  EXPECT_TRUE(run.page2_kept) << "only the two pages in use are drawn on";
  EXPECT_EQ(run.dac_after[255], grey(1));
  for (int c = 1; c <= 253; ++c) {
    EXPECT_EQ(run.dac_after[c], kbscreens::triplet(closing_palette, c - 1)) << "colour " << c;
  }
  EXPECT_EQ(run.dac_after[0], grey(0));
}

INSTANTIATE_TEST_SUITE_P(Pages, ClosingEntry, ::testing::Values(EntryPages{0, 1}, EntryPages{1, 0}),
                         [](const ::testing::TestParamInfo<EntryPages>& info) {
                           return "active_" + std::to_string(info.param.active) + "_shown_" +
                                  std::to_string(info.param.shown);
                         });

TEST(Closing, CaptionThenPicture) {
  const ClosingRun run = run_closing(0, 1, {{KeyAt::rest_frame, 5, kbtest::ch('a')}});
  ASSERT_GE(run.caption_full, 0);
  ASSERT_GE(run.caption_gone, run.caption_full);
  ASSERT_GE(run.picture_full, run.caption_gone);
  // The caption alone on a black screen, at (85, 105).
  int wrong = 0;
  for (int y = 0; y < 240; ++y) {
    for (int x = 0; x < 320; ++x) {
      uint8_t expected = 0;
      if (x >= 85 && x < 85 + 150 && y >= 105 && y < 105 + 22) {
        expected = closing_caption[(y - 105) * 150 + (x - 85)];
      }
      wrong += run.caption_screen[y * 320 + x] != expected;
    }
  }
  EXPECT_EQ(wrong, 0);
  // It stays in full colour for the 60 frames of the hold and the first step of the fade.
  EXPECT_GE(run.caption_gone - run.caption_full, 60);
  // The picture at (39, 29) on black, shown when the switch-off begins.
  ASSERT_FALSE(run.screens.empty());
  const Screen& picture = run.screens[0];
  wrong = 0;
  for (int y = 0; y < 240; ++y) {
    for (int x = 0; x < 320; ++x) {
      uint8_t expected = 0;
      if (x >= 39 && x < 39 + 240 && y >= 29 && y < 29 + 180) {
        expected = closing_picture[(y - 29) * 240 + (x - 39)];
      }
      wrong += picture[y * 320 + x] != expected;
    }
  }
  EXPECT_EQ(wrong, 0);
}

struct KeyCase {
  const char* name;
  std::vector<TimedKey> keys;
  int64_t rest;
  std::vector<int> read;
  bool left;
};

void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

class ClosingKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(ClosingKeys, RestAndKeys) {
  const KeyCase& c = GetParam();
  const ClosingRun run = run_closing(0, 1, c.keys);
  ASSERT_GE(run.picture_full, 0);
  ASSERT_GE(run.switch_off, 0);
  EXPECT_EQ(rest_frames(run), c.rest);
  EXPECT_EQ(run.keys_read, c.read);
  EXPECT_EQ(run.key_left, c.left);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ClosingKeys,
    ::testing::Values(KeyCase{"no_key_rests_600_frames", {}, 600, {}, false},
                      KeyCase{"key_during_the_caption_is_seen_after_the_fade_in",
                              {{KeyAt::caption, 0, kbtest::ch('c')}},
                              1,
                              {'c'},
                              false},
                      KeyCase{"key_in_the_rest_ends_it",
                              {{KeyAt::rest_frame, 123, kbtest::ch('r')}},
                              123,
                              {'r'},
                              false},
                      KeyCase{"key_at_the_last_rest_frame",
                              {{KeyAt::rest_frame, 600, kbtest::enter()}},
                              600,
                              {13},
                              false},
                      KeyCase{"extended_key_goes_as_a_whole",
                              {{KeyAt::rest_frame, 9, kbtest::up()}},
                              9,
                              {0, 0x48},
                              false},
                      KeyCase{"keys_during_the_switch_off_stay_waiting",
                              {{KeyAt::rest_frame, 50, kbtest::ch('1')},
                               {KeyAt::closing, 3, kbtest::ch('2')}},
                              50,
                              {'1'},
                              true}),
    [](const ::testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

// Every fade moves its colours by one level every two frames: the caption in to its colour and
// out again, then the picture in to the closing palette.
TEST(Closing, FadesStepEveryTwoFrames) {
  const ClosingRun run = run_closing(0, 1, {{KeyAt::rest_frame, 5, kbtest::ch('a')}});
  ASSERT_GE(run.caption_gone, 0);
  ASSERT_GE(run.picture_full, 0);
  // The caption colour's largest component goes up and down through every level below it.
  int component = 0;
  for (int i = 1; i < 3; ++i) {
    if (closing_caption_colour[i] > closing_caption_colour[component]) component = i;
  }
  const int top = closing_caption_colour[component];
  const auto [brightest, bright_component] = brightest_closing_colour();
  const int picture_top = closing_palette[(brightest - 1) * 3 + bright_component];
  ASSERT_GE(top, 10);
  ASSERT_GE(picture_top, 10);
  std::vector<int> caption_frames(64, 0), picture_frames(64, 0);
  bool caption_began = false, caption_over = false;
  for (size_t i = 0; i < run.colour_1.size(); ++i) {
    const int level = run.colour_1[i][component];
    // The colours found at entry show until the closing blacks the whole table.
    caption_began = caption_began || run.colour_1[i] == grey(0);
    if (!caption_began) continue;
    if (!caption_over) {
      ++caption_frames[level];
      // The caption is over with its first black frame after its full colour.
      caption_over = level == 0 && caption_frames[top] > 0;
      continue;
    }
    const int picture_level = run.colour_brightest[i][bright_component];
    ++picture_frames[picture_level];
    if (picture_level == picture_top) break;
  }
  ASSERT_TRUE(caption_over);
  for (int level = 1; level < top; ++level) {
    EXPECT_EQ(caption_frames[level], 4) << "caption level " << level << ", in and out";
  }
  EXPECT_GE(caption_frames[top], 60);
  for (int level = 1; level < picture_top; ++level) {
    EXPECT_EQ(picture_frames[level], 2) << "picture level " << level;
  }
}

// Frames counted from the one that first shows colour 255 white (the picture still whole):
// the lines of vertical step t = 10 j show at frame 1 + j, the band at 13, the shrink step
// u = 10 k at 14 + k, the dot at 30, its flash at 40 and its last level at 50; the page turns
// black at 60.
TEST(Closing, TelevisionSwitchOffStepByStep) {
  const ClosingRun run = run_closing(1, 0, {{KeyAt::rest_frame, 2, kbtest::ch('a')}});
  ASSERT_GE(run.screens.size(), 62u);
  const Screen& picture = run.screens[0];
  EXPECT_EQ(run.line_colour[0], grey(63));

  for (int j = 0; j <= 11; ++j) {
    const int t = 10 * j;
    const Screen& s = run.screens[1 + j];
    for (int y = 0; y < 240; ++y) {
      const bool line = y == t || y == t + 1 || y == 238 - t || y == 239 - t;
      const bool erased = y < t || y > 239 - t;
      if (line) {
        EXPECT_EQ(count_in_row(s, y, 255), 320) << "t " << t << ", row " << y;
      } else if (erased) {
        EXPECT_EQ(count_in_row(s, y, 0), 320) << "t " << t << ", row " << y;
      } else {
        int changed = 0;
        for (int x = 0; x < 320; ++x) changed += s[y * 320 + x] != picture[y * 320 + x];
        EXPECT_EQ(changed, 0) << "t " << t << ", row " << y << " keeps the picture";
      }
    }
    EXPECT_EQ(run.line_colour[1 + j], grey(63));
  }

  // The band of rows 119-120, then the shrink from both ends.
  for (int k = 0; k <= 15; ++k) {
    const Screen& s = k == 0 ? run.screens[13] : run.screens[14 + k];
    const int u = 10 * k;
    for (int y = 0; y < 240; ++y) {
      if (y == 119 || y == 120) {
        for (int x = 0; x < 320; ++x) {
          const bool gone = k > 0 && (x <= u || x >= 319 - u);
          EXPECT_EQ(s[y * 320 + x], gone ? 0 : 255)
              << "u " << u << " at (" << x << ", " << y << ")";
        }
      } else {
        EXPECT_EQ(count_in_row(s, y, 0), 320) << "u " << u << ", row " << y;
      }
    }
    EXPECT_EQ(run.line_colour[14 + k], k == 0 ? grey(32) : grey(63 - 2 * k)) << "u " << u;
  }
  EXPECT_EQ(run.line_colour[13], grey(32));

  // The dot, its flash and its last level.
  const Screen& dot = run.screens[30];
  const std::vector<std::pair<int, int>> dot_pixels = {
      {159, 118}, {159, 120}, {158, 119}, {159, 119}, {160, 119}};
  int lit = 0;
  for (uint8_t v : dot) lit += v != 0;
  EXPECT_EQ(lit, 5);
  for (auto [x, y] : dot_pixels) EXPECT_EQ(dot[y * 320 + x], 255) << x << ", " << y;
  for (int i = 30; i < 40; ++i) EXPECT_EQ(run.line_colour[i], grey(31)) << "frame " << i;
  for (int i = 40; i < 50; ++i) EXPECT_EQ(run.line_colour[i], grey(62)) << "frame " << i;
  for (int i = 50; i < 60; ++i) {
    EXPECT_EQ(run.line_colour[i], grey(1)) << "frame " << i;
    EXPECT_EQ(run.screens[i], dot) << "frame " << i;
  }
  // Then both pages are shown black, the page of the switch-off last.
  for (int i = 60; i <= 61; ++i) {
    int black = 0;
    for (uint8_t v : run.screens[i]) black += v == 0;
    EXPECT_EQ(black, 320 * 240) << "frame " << i;
  }
  EXPECT_NE(run.shown_start[60], run.shown_start[59]);
  EXPECT_EQ(run.shown_start[61], run.shown_start[59]);
}

}  // namespace
