// The opening: the window positions of the drop and the bounces frame by frame, the pictures on
// the two pages, the rest and its keys, and the black pages it leaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "assets/pictures.h"
#include "gfx/modex.h"
#include "machine_run.h"
#include "platform/pc.h"
#include "scenario/scenario.h"
#include "screens/screens.h"
#include "screens_support.h"

namespace {

using kbscreens::FrameShown;

constexpr int kBytesPerRow = 80;
constexpr uint32_t kPageSize = 360 * kBytesPerRow;  // 320 x 360, two pages

struct Phase {
  const char* name;
  int page;
  std::vector<int> rows;
};

// The window row of every frame of the motion, phase by phase.
const std::vector<Phase>& motion() {
  static const std::vector<Phase> phases = {
      {"credit drops in", 1, {120, 115, 110, 105, 100, 95, 90, 85, 80, 75, 70, 65,
                              60,  55,  50,  45,  40,  35, 30, 25, 20, 15, 10, 5}},
      {"title drops in", 0, {120, 115, 110, 105, 100, 95, 90, 85, 80, 75, 70, 65, 60,
                             55,  50,  45,  40,  35,  30, 25, 20, 15, 10, 5,  0}},
      {"bounce 1 rise", 0, {0,   5,   10,  15,  20,  25,  30,  35,  40,  45,  50,  55,  60,
                            64,  68,  72,  76,  80,  83,  86,  89,  92,  95,  98,  100, 102,
                            104, 106, 108, 110, 112, 113, 114, 115, 116, 117, 118, 119, 120}},
      {"bounce 1 top", 0, {120, 120, 120, 120, 120, 120, 120, 120}},
      {"bounce 1 fall", 0, {120, 119, 118, 117, 116, 115, 114, 113, 112, 110, 108, 106, 104,
                            102, 100, 98,  95,  92,  89,  86,  83,  80,  76,  72,  68,  64,
                            60,  55,  50,  45,  40,  35,  30,  25,  20,  15,  10,  5,   0}},
      {"bounce 2 rise", 0, {0,  5,  10, 15, 20, 25, 30, 34, 38, 41, 44,
                            47, 49, 51, 53, 55, 56, 57, 58, 59, 60}},
      {"bounce 2 top", 0, {60, 60, 60, 60, 60}},
      {"bounce 2 fall", 0, {60, 59, 58, 57, 56, 55, 53, 51, 49, 47, 44,
                            41, 38, 34, 30, 25, 20, 15, 10, 5,  0}},
      {"bounce 3 rise", 0, {0, 5, 10, 15, 18, 21, 23, 25, 27, 28, 29, 30}},
      {"bounce 3 top", 0, {30, 30, 30}},
      {"bounce 3 fall", 0, {30, 29, 28, 27, 25, 23, 21, 18, 15, 10, 5, 0}},
      {"bounce 4 rise", 0, {0, 5, 10, 12, 13, 14, 15}},
      {"bounce 4 top", 0, {15, 15}},
      {"bounce 4 fall", 0, {15, 14, 13, 12, 10, 7, 2}},
      {"rest", 0, {0}},
  };
  return phases;
}

constexpr int kMotionFrames = 226;
// The credit picture's page from row 120: a black screen, shown once before the motion.
constexpr uint32_t kBlackWindowStart = kPageSize + 120 * kBytesPerRow;

// A key typed at a frame counted from the first frame of the motion (0 to 225 during it; 225
// + n is the n-th frame of the rest).
struct TimedKey {
  int frame;
  kbtest::Key key;
};

struct OpeningRun {
  std::vector<FrameShown> frames;
  int64_t motion_start_index = -1;  // index into frames of the motion's first frame
  int64_t first_faded_index = -1;   // the first frame with the opening colours lowered
  std::vector<int> keys_read;
  bool key_left = false;
  int active_page_after = -1;
  int visible_page_after = -1;
  kbscreens::Dac dac_after{};
  bool pages_black_after = false;
  uint32_t start_after = 0;
  uint8_t pan_after = 0;
  // The two pages as the motion sees them, and the picture shown at rest.
  std::vector<uint8_t> page0, page1;
  kbpc::ShownFrame at_rest;
};

// The opening palette is lowered in place by each run: every run starts from this copy.
const std::vector<uint8_t>& original_opening_palette() {
  static const std::vector<uint8_t> copy(opening_palette, opening_palette + sizeof opening_palette);
  return copy;
}

std::vector<uint8_t> page_pixels(const kbpc::Vga& vga, int page) {
  std::vector<uint8_t> pixels(320 * 360);
  for (int y = 0; y < 360; ++y) {
    for (int x = 0; x < 320; ++x) {
      pixels[y * 320 + x] = kbscreens::page_pixel(vga, page * kPageSize, kBytesPerRow, x, y);
    }
  }
  return pixels;
}

OpeningRun run_opening(const std::vector<TimedKey>& keys) {
  const std::vector<uint8_t>& palette = original_opening_palette();
  kbtest::TempDir dir;
  kbpc::MachineConfig config;
  config.directory = dir.path();
  kbpc::Machine machine(config);
  kbtest::Recorder recorder(machine);
  OpeningRun run;
  recorder.on_frame_hook = [&](uint64_t frame) {
    const kbpc::Vga& vga = machine.vga();
    run.frames.push_back({frame, vga.latched_start(), vga.latched_pan()});
    const int64_t index = static_cast<int64_t>(run.frames.size()) - 1;
    if (run.motion_start_index < 0 && vga.latched_start() == kBlackWindowStart &&
        !vga.text_mode()) {
      run.motion_start_index = index + 1;
    }
    if (run.motion_start_index < 0) return;
    const int64_t motion_frame = index - run.motion_start_index;
    for (const TimedKey& k : keys) {
      if (k.frame == motion_frame) machine.type_key(k.key.ascii, k.key.scan);
    }
    if (motion_frame == 0) {
      run.page0 = page_pixels(vga, 0);
      run.page1 = page_pixels(vga, 1);
    }
    if (motion_frame == kMotionFrames + 5) machine.render_shown_frame(run.at_rest);
    if (run.first_faded_index < 0 && motion_frame >= 0) {
      for (int c = 1; c <= 254; ++c) {
        if (vga.dac_colour(c) != kbscreens::triplet(palette.data(), c - 1)) {
          run.first_faded_index = index;
          break;
        }
      }
    }
  };
  machine.run([&] {
    std::memcpy(opening_palette, palette.data(), palette.size());
    run_opening_sequence();
    run.active_page_after = vga_get_active_page();
    run.visible_page_after = vga_get_visible_page();
    run.key_left = key_waiting();
    return 0;
  });
  const kbpc::Vga& vga = machine.vga();
  run.keys_read = recorder.keys_read();
  run.dac_after = kbscreens::read_dac(vga);
  run.pages_black_after = kbscreens::rows_black(vga, 0, kBytesPerRow, 0, 2 * 360 - 1);
  run.start_after = vga.latched_start();
  run.pan_after = vga.latched_pan();
  return run;
}

// Frames from the motion's last frame to the first frame that shows lowered colours: the rest,
// then the fade's first step (one frame of its own and one for the palette load), which the
// next frame shows.
constexpr int64_t kFadeShowsAfter = 3;

int64_t rest_frames(const OpeningRun& run) {
  const int64_t last_motion = run.motion_start_index + kMotionFrames - 1;
  return run.first_faded_index - last_motion - kFadeShowsAfter;
}

TEST(Opening, WindowPositionsFollowTheTableFrameByFrame) {
  const OpeningRun run = run_opening({{kMotionFrames + 10, kbtest::ch('a')}});
  ASSERT_GE(run.motion_start_index, 1);
  ASSERT_GE(run.frames.size(), static_cast<size_t>(run.motion_start_index + kMotionFrames));
  size_t at = static_cast<size_t>(run.motion_start_index);
  int count = 0;
  for (const Phase& phase : motion()) {
    for (size_t i = 0; i < phase.rows.size(); ++i, ++at, ++count) {
      const FrameShown& f = run.frames[at];
      EXPECT_EQ(f.start, phase.page * kPageSize + phase.rows[i] * kBytesPerRow)
          << phase.name << ", frame " << i << " of the phase (motion frame " << count << ")";
      EXPECT_EQ(f.pan, 0) << phase.name << ", frame " << i;
      EXPECT_EQ(f.frame, run.frames[at - 1].frame + 1) << "one position per frame";
    }
  }
  EXPECT_EQ(count, kMotionFrames);
  // The frame before the motion: the credit page from row 120, still a black screen.
  EXPECT_EQ(run.frames[run.motion_start_index - 1].start, kBlackWindowStart);
  // The window then rests at row 0 of the title page until the key.
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(run.frames[at + i].start, 0u) << "rest frame " << i;
  }
}

TEST(Opening, PagesHoldThePicturesSoThatTheyJoinUp) {
  const OpeningRun run = run_opening({{kMotionFrames + 10, kbtest::ch('a')}});
  ASSERT_EQ(run.page0.size(), 320u * 360u);
  int wrong_title = 0, wrong_credit0 = 0, wrong_credit1 = 0, not_black0 = 0, not_black1 = 0;
  for (int y = 0; y < 360; ++y) {
    for (int x = 0; x < 320; ++x) {
      const uint8_t p0 = run.page0[y * 320 + x];
      const uint8_t p1 = run.page1[y * 320 + x];
      if (y < 120) {
        wrong_title += p0 != opening_title_picture[y * 320 + x];
        wrong_credit1 += p1 != opening_credit_picture[y * 320 + x];
      } else if (y < 240) {
        wrong_credit0 += p0 != opening_credit_picture[(y - 120) * 320 + x];
        not_black1 += p1 != 0;
      } else {
        not_black0 += p0 != 0;
        not_black1 += p1 != 0;
      }
    }
  }
  EXPECT_EQ(wrong_title, 0);
  EXPECT_EQ(wrong_credit0, 0);
  EXPECT_EQ(wrong_credit1, 0);
  EXPECT_EQ(not_black0, 0);
  EXPECT_EQ(not_black1, 0);

  // At rest the screen shows the title picture above the credit picture in the opening colours.
  ASSERT_EQ(run.at_rest.width, 320);
  ASSERT_EQ(run.at_rest.height, 240);
  const std::vector<uint8_t>& palette = original_opening_palette();
  int wrong_colour = 0;
  for (int y = 0; y < 240; ++y) {
    for (int x = 0; x < 320; ++x) {
      const uint8_t index = y < 120 ? opening_title_picture[y * 320 + x]
                                    : opening_credit_picture[(y - 120) * 320 + x];
      const uint8_t* c = &palette[(index - 1) * 3];
      const uint32_t rgb = (uint32_t{vga::dac_to_8bit(c[0])} << 16) |
                           (uint32_t{vga::dac_to_8bit(c[1])} << 8) | vga::dac_to_8bit(c[2]);
      wrong_colour += run.at_rest.rgb[y * 320 + x] != rgb;
    }
  }
  EXPECT_EQ(wrong_colour, 0);
}

struct KeyCase {
  const char* name;
  std::vector<TimedKey> keys;
  int64_t rest;           // frames of rest before the fade
  std::vector<int> read;  // the key codes the opening read
  bool left = false;      // a key still waiting afterwards
};

void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

class OpeningKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(OpeningKeys, RestAndKeys) {
  const KeyCase& c = GetParam();
  const OpeningRun run = run_opening(c.keys);
  ASSERT_GE(run.motion_start_index, 1);
  ASSERT_GE(run.first_faded_index, 0);
  EXPECT_EQ(rest_frames(run), c.rest);
  EXPECT_EQ(run.keys_read, c.read);
  EXPECT_EQ(run.key_left, c.left);
  // Whatever the keys, the fade runs in full.
  for (int i = 1; i <= 255; ++i) {
    EXPECT_EQ(run.dac_after[i], (std::array<uint8_t, 3>{0, 0, 0})) << "colour " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OpeningKeys,
    ::testing::Values(
        KeyCase{"no_key_rests_1800_frames", {}, 1800, {}},
        KeyCase{"keys_during_the_motion_are_discarded",
                {{3, kbtest::ch('x')}, {120, kbtest::enter()}, {225, kbtest::ch('y')}},
                1800,
                {'x', 13, 'y'}},
        KeyCase{"key_at_the_first_rest_frame", {{kMotionFrames, kbtest::ch('k')}}, 1, {'k'}},
        KeyCase{"key_in_the_rest_ends_it_at_that_frame",
                {{kMotionFrames - 1 + 250, kbtest::ch('q')}},
                250,
                {'q'}},
        KeyCase{
            "key_at_the_last_rest_frame", {{kMotionFrames - 1 + 1800, kbtest::esc()}}, 1800, {27}},
        KeyCase{
            "extended_key_goes_as_a_whole", {{kMotionFrames - 1 + 40, kbtest::f1()}}, 40, {0, 0x3B}},
        KeyCase{
            "only_the_first_key_of_the_rest_is_taken",
            {{kMotionFrames - 1 + 7, kbtest::ch('1')}, {kMotionFrames - 1 + 7, kbtest::ch('2')}},
            7,
            {'1'},
            true}),
    [](const ::testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

TEST(Opening, LeavesBothPagesBlackAndPageZeroShown) {
  const OpeningRun run = run_opening({{kMotionFrames + 100, kbtest::ch(' ')}});
  EXPECT_TRUE(run.pages_black_after);
  EXPECT_EQ(run.start_after, 0u);
  EXPECT_EQ(run.pan_after, 0);
  EXPECT_EQ(run.visible_page_after, 0);
  EXPECT_EQ(run.active_page_after, 1);
  for (int i = 1; i <= 255; ++i) {
    EXPECT_EQ(run.dac_after[i], (std::array<uint8_t, 3>{0, 0, 0})) << "colour " << i;
  }
  // The stored opening palette was lowered with the screen.
  EXPECT_TRUE(std::all_of(opening_palette, opening_palette + sizeof opening_palette,
                          [](uint8_t v) { return v == 0; }));
}

TEST(Opening, NoWindowPositionOutsideTheVirtualScreen) {
  const OpeningRun run = run_opening({{kMotionFrames + 3, kbtest::ch('z')}});
  for (const FrameShown& f : run.frames) {
    if (f.start == 0 && f.pan == 0) continue;
    const uint32_t page = f.start / kPageSize;
    const uint32_t row = (f.start % kPageSize) / kBytesPerRow;
    EXPECT_LE(page, 1u) << "frame " << f.frame;
    EXPECT_LE(row, 120u) << "frame " << f.frame;
    EXPECT_EQ(f.start % kBytesPerRow, 0u) << "frame " << f.frame;
  }
}

// The same through the headless runner: its trace names the start address and pan whenever
// they change, so every frame's window follows from the events.
TEST(Opening, TheRunnersTraceShowsTheTableFrameByFrame) {
  kbscenario::RunDirectory dir{"BAHAMS.FNT", "ARIAL.FNT"};
  dir.write_file("CONFIG.INI", std::string(41, 'k') + std::string("\x00\x00\x10\x27", 4));
  kbscenario::Run run;
  run.keys = "+400 Space 9 +100 Space";
  const kbscenario::Result r = kbscenario::run_program(dir, run);
  ASSERT_EQ(r.status, 0) << r.err;
  const auto shows = r.events<kbpc::ShowEvent>();
  // The black window before the motion, then one event per frame wherever the row changes.
  size_t first = 0;
  while (first < shows.size() && shows[first].event.start != kBlackWindowStart) ++first;
  ASSERT_LT(first, shows.size());
  const uint64_t motion_start = shows[first].frame + 1;
  std::vector<int64_t> start_at(kMotionFrames + 1, -1);
  int64_t current = kBlackWindowStart;
  size_t next = first + 1;
  for (int i = 0; i <= kMotionFrames; ++i) {
    while (next < shows.size() && shows[next].frame <= motion_start + i) {
      current = shows[next].event.start;
      EXPECT_EQ(shows[next].event.pan, 0);
      ++next;
    }
    start_at[i] = current;
  }
  int i = 0;
  for (const Phase& phase : motion()) {
    for (int row : phase.rows) {
      EXPECT_EQ(start_at[i], phase.page * kPageSize + row * kBytesPerRow)
          << phase.name << ", motion frame " << i;
      ++i;
    }
  }
  // The rest holds row 0 of the title page until the key.
  EXPECT_EQ(start_at[kMotionFrames], 0);
  const auto keys = r.events<kbpc::KeyEvent>();
  ASSERT_FALSE(keys.empty());
  EXPECT_EQ(keys[0].event.code, ' ');
  EXPECT_GT(keys[0].frame, motion_start + kMotionFrames - 1);
}

}  // namespace
