// The result screen: the branch by the sound device, the music or tune it chooses, the key
// rules, the figure and its bounce in both branches, the tick handler's timing, the palette it
// loads, the fade, and the end of the program when CONFIG.INI is gone.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <set>
#include <string>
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
const Colour kMarker = {10, 20, 30};  // colours 100-254 before the screen

// ---- Data files ---------------------------------------------------------------------------------

// A module of one pattern: channel 1 plays a looped square wave from row 0 on, the other
// channels are silent, and the song repeats.
std::vector<uint8_t> square_wave_module() {
  std::vector<uint8_t> m(1084 + 1024, 0);
  const int s1 = 20;  // sample 1's header
  m[s1 + 22] = 0;
  m[s1 + 23] = 32;  // 32 words
  m[s1 + 25] = 64;  // volume
  m[s1 + 26] = 0;
  m[s1 + 27] = 0;  // loop from the start
  m[s1 + 28] = 0;
  m[s1 + 29] = 32;  // over all 32 words
  m[950] = 1;       // one position
  m[952] = 0;       // pattern 0
  m[1080] = 'M';
  m[1081] = '.';
  m[1082] = 'K';
  m[1083] = '.';
  // Row 0, channel 1: period 428, sample 1.
  m[1084] = 0x01;
  m[1085] = 0xAC;
  m[1086] = 0x10;
  m[1087] = 0x00;
  for (int i = 0; i < 64; ++i) m.push_back(i < 32 ? 100 : static_cast<uint8_t>(-100));
  return m;
}

// ---- One result screen on the virtual PC ------------------------------------------------------

struct ScreenPlan {
  std::optional<std::vector<uint8_t>> config = kbtest::config_bytes(0, 10000);  // none: missing
  bool modules = false;  // M1.MUS and M2.MUS in the directory
  int band = 1;
  int bounce_phase_before = 0;
  int screens = 1;             // result screens one after the other
  int key_after_frames = 120;  // frames after the background shows until the ending key
  kbtest::Key key = kbtest::ch('k');
  bool key_waiting_at_entry = false;
  uint32_t clock_seconds = 8 * 3600;
};

// What the display showed at one frame.
struct Seen {
  uint64_t frame;
  int screen;       // which result screen (0-based), -1 before the first
  int page;         // page on display
  bool background;  // the curtain is up on it
  int figure_y;     // the band's figure at this row on it, -1 none
  Colour colour_150;
  Colour colour_255;
  std::array<Colour, 20> curtain;  // colours 80-99
  uint16_t bios_ticks;
};

struct ChainCall {
  int screen;
  uint16_t bios_ticks;
  int figure_y;               // on the page on display
  int64_t frames_after_tick;  // retraces since the timer tick that led to the call
};

struct ScreenRun {
  int status = -1;
  std::vector<Seen> seen;
  std::vector<ChainCall> chain_calls;          // the test's own 1Ch handler, called by the screen's
  std::vector<int> phase_after;                // bounce_phase after each screen
  std::vector<int> key_left;                   // the key waiting after each screen (-1 none)
  std::vector<uint64_t> returned_at;           // the frame at which each screen returned
  std::vector<std::vector<int16_t>> audio_of;  // the sound made during each screen
  std::vector<bool> timer_vector_kept;         // interrupt 8 as before each screen, after it
  std::vector<kbtest::Event> trace;
  std::vector<int> keys_read;
  std::vector<int16_t> audio;
  kbscreens::Dac dac_after{};
  std::vector<std::string> text;
  bool text_mode = false;
  std::string out;
  bool page2_is_background_after = false;
  std::vector<uint8_t> page2;  // the clean background after the last screen

  // The frame of the last page turn of a screen.
  uint64_t last_drawn(int screen) const {
    uint64_t frame = 0;
    for (size_t i = 1; i < seen.size(); ++i) {
      if (seen[i].screen == screen && seen[i].page != seen[i - 1].page && seen[i].background &&
          seen[i - 1].background) {
        frame = seen[i].frame;
      }
    }
    return frame;
  }

  int frames_drawn(int screen) const {
    // A drawn frame is the figure's page turning up on display.
    int n = 0;
    for (size_t i = 1; i < seen.size(); ++i) {
      if (seen[i].screen == screen && seen[i].page != seen[i - 1].page && seen[i].background &&
          seen[i - 1].background) {
        ++n;
      }
    }
    return n;
  }
};

struct FigureInfo {
  const uint8_t* picture;
  int width, height, x;
  std::vector<int> ys;  // by bounce phase
  int last_colour;
  const uint8_t* palette;
};

std::optional<FigureInfo> figure_info(int band) {
  switch (band) {
    case 1:
      return FigureInfo{first_place_figure,  84, 111, 108, {67, 60, 57, 60}, 176,
                        figure_palette_band1};
    case 2:
      return FigureInfo{second_place_figure, 58, 123, 71, {72, 65, 62, 65}, 178,
                        figure_palette_band2};
    case 3:
      return FigureInfo{third_place_figure,  68, 105, 177, {107, 100, 97, 100}, 238,
                        figure_palette_band3};
    case 4:
      return FigureInfo{low_score_figure,    45, 59, 245, {181, 181, 181, 181}, 163,
                        figure_palette_band4};
    default: return std::nullopt;
  }
}

// The row at which the band's figure stands on the page, or -1: every drawn pixel of the
// figure must be there.
int figure_y_on(const kbpc::Vga& vga, int page, int band) {
  const std::optional<FigureInfo> f = figure_info(band);
  if (!f) return -1;
  std::set<int> candidates(f->ys.begin(), f->ys.end());
  for (int y0 : candidates) {
    bool all = true;
    int drawn = 0;
    for (int y = 0; y < f->height && all; ++y) {
      for (int x = 0; x < f->width; ++x) {
        const uint8_t p = f->picture[y * f->width + x];
        if (p == 0) continue;
        ++drawn;
        if (kbscreens::page_pixel(vga, page * kPageSize, kBytesPerRow, f->x + x, y0 + y) != p) {
          all = false;
          break;
        }
      }
    }
    if (all && drawn > 0) return y0;
  }
  return -1;
}

bool curtain_on(const kbpc::Vga& vga, int page) {
  for (int x = 0; x < 40; ++x) {
    if (kbscreens::page_pixel(vga, page * kPageSize, kBytesPerRow, x, 236) != 80 + x % 20) {
      return false;
    }
  }
  return true;
}

// Set by the test program, read by its interrupt handler.
ScreenRun* g_run = nullptr;
kbpc::Machine* g_machine = nullptr;
int g_band = 0;
int g_screen = -1;
InterruptHandler g_bios_timer = nullptr;
uint64_t g_last_tick_frame = 0;

// On interrupt 8 before the BIOS: notes the frame of every timer tick.
void noting_timer_handler() {
  g_last_tick_frame = g_machine->frame_count();
  g_bios_timer();
}

void counting_tick_handler() {
  // Only the calls passed on by the result screen's handler count.
  if (dos_get_vector(0x1C) != result_tick_handler) return;
  const kbpc::Vga& vga = g_machine->vga();
  const int page = static_cast<int>(vga.latched_start() / kPageSize);
  g_run->chain_calls.push_back(
      {g_screen, bios_data_word(0x6C), figure_y_on(vga, page, g_band),
       static_cast<int64_t>(g_machine->frame_count() - g_last_tick_frame)});
}

std::array<Colour, 20> curtain_colours(const kbpc::Vga& vga) {
  std::array<Colour, 20> c{};
  for (int i = 0; i < 20; ++i) c[i] = vga.dac_colour(80 + i);
  return c;
}

ScreenRun run_screens(const ScreenPlan& plan) {
  kbtest::TempDir dir;
  if (plan.config) kbtest::write_bytes(dir / "CONFIG.INI", *plan.config);
  if (plan.modules) {
    kbtest::write_bytes(dir / "M1.MUS", square_wave_module());
    kbtest::write_bytes(dir / "M2.MUS", square_wave_module());
  }
  kbpc::MachineConfig config;
  config.directory = dir.path();
  config.start_time_of_day_seconds = plan.clock_seconds;
  kbpc::Machine machine(config);
  kbtest::Recorder recorder(machine);
  ScreenRun run;
  g_run = &run;
  g_machine = &machine;
  g_band = plan.band;
  g_screen = -1;
  int64_t key_due = -1;
  recorder.on_frame_hook = [&](uint64_t frame) {
    const kbpc::Vga& vga = machine.vga();
    if (vga.text_mode() || g_screen < 0) return;
    const int page = static_cast<int>(vga.latched_start() / kPageSize);
    Seen s{frame,
           g_screen,
           page,
           curtain_on(vga, page),
           figure_y_on(vga, page, plan.band),
           vga.dac_colour(150),
           vga.dac_colour(255),
           curtain_colours(vga),
           bios_data_word(0x6C)};
    if (s.background && key_due < 0) key_due = static_cast<int64_t>(frame) + plan.key_after_frames;
    if (key_due >= 0 && static_cast<int64_t>(frame) == key_due) {
      machine.type_key(plan.key.ascii, plan.key.scan);
    }
    run.seen.push_back(s);
  };
  run.status = machine.run([&] {
    // Something on the text screen, which a fatal end must clear.
    con_goto(10, 5);
    for (char c : std::string("Soal 10")) con_putch(c);
    vga_set_mode(4, 320, 240, 3);
    vga_set_active_page(1);
    vga_show_page(0);
    for (int c = 100; c <= 254; ++c) vga_set_color(c, kMarker[0], kMarker[1], kMarker[2]);
    vga_set_color(0, 7, 8, 9);
    dos_set_vector(0x1C, counting_tick_handler);
    g_bios_timer = dos_get_vector(8);
    dos_set_vector(8, noting_timer_handler);
    result_screen.bounce_phase = static_cast<int16_t>(plan.bounce_phase_before);
    for (int i = 0; i < plan.screens; ++i) {
      if (plan.key_waiting_at_entry) machine.type_key('e', kbtest::ch('e').scan);
      key_due = -1;
      g_screen = i;
      std::vector<int16_t> before_screen;
      machine.take_audio(before_screen);
      run.audio.insert(run.audio.end(), before_screen.begin(), before_screen.end());
      const InterruptHandler timer_before = dos_get_vector(8);
      show_result_screen(plan.band);
      run.returned_at.push_back(machine.frame_count());
      run.timer_vector_kept.push_back(dos_get_vector(8) == timer_before);
      run.audio_of.emplace_back();
      machine.take_audio(run.audio_of.back());
      run.audio.insert(run.audio.end(), run.audio_of.back().begin(), run.audio_of.back().end());
      run.phase_after.push_back(result_screen.bounce_phase);
      run.key_left.push_back(key_waiting() ? key_read() : -1);
    }
    return 0;
  });
  run.trace = recorder.trace();
  run.keys_read = recorder.keys_read();
  run.out = recorder.out();
  std::vector<int16_t> rest;
  machine.take_audio(rest);
  run.audio.insert(run.audio.end(), rest.begin(), rest.end());
  const kbpc::Vga& vga = machine.vga();
  run.dac_after = kbscreens::read_dac(vga);
  run.text = machine.text_screen();
  run.text_mode = vga.text_mode();
  for (int y = 0; y < 240; ++y) {
    for (int x = 0; x < 320; ++x) {
      run.page2.push_back(kbscreens::page_pixel(vga, 2 * kPageSize, kBytesPerRow, x, y));
    }
  }
  g_run = nullptr;
  g_machine = nullptr;
  return run;
}

std::vector<std::string> files_opened(const ScreenRun& run) {
  std::vector<std::string> names;
  for (const kbtest::Event& e : run.trace) {
    if (const auto* file = std::get_if<kbpc::FileEvent>(&e.event)) names.push_back(file->name);
  }
  return names;
}

std::vector<int> tones(const ScreenRun& run) {
  std::vector<int> hz;
  for (const kbtest::Event& e : run.trace) {
    const auto* tone = std::get_if<kbpc::ToneEvent>(&e.event);
    if (tone && tone->hz > 0) hz.push_back(tone->hz);
  }
  return hz;
}

// The first value of the run-time library's generator after the seed the screen set.
int first_random_after_seed(const ScreenRun& run) {
  for (const kbtest::Event& e : run.trace) {
    const auto* seed = std::get_if<kbpc::SeedEvent>(&e.event);
    if (!seed) continue;
    uint32_t state = seed->value;
    state = state * 22695477u + 1u;
    return static_cast<int>((state >> 16) & 0x7FFF);
  }
  return -1;
}

// How much the sound moves: the mean step between neighbouring samples. A DAC that is set once
// and then holds its level is silent.
double audio_energy(const std::vector<int16_t>& audio) {
  if (audio.size() < 2) return 0;
  double sum = 0;
  for (size_t i = 1; i < audio.size(); ++i) sum += std::abs(audio[i] - audio[i - 1]);
  return sum / static_cast<double>(audio.size() - 1);
}
double audio_energy(const ScreenRun& run) { return audio_energy(run.audio); }

// ---- The branch by the sound device -------------------------------------------------------------

// A CONFIG.INI for the Sound Blaster that ends in the middle of its rate.
std::vector<uint8_t> short_config() {
  std::vector<uint8_t> bytes = kbtest::config_bytes(7, 12000);
  bytes.resize(44);
  return bytes;
}

struct BranchCase {
  const char* name;
  std::vector<uint8_t> config;
  bool module_branch;
};

void PrintTo(const BranchCase& c, std::ostream* os) { *os << c.name; }

class ResultBranch : public ::testing::TestWithParam<BranchCase> {};

TEST_P(ResultBranch, ChoosesSpeakerTuneOrModuleMusic) {
  const BranchCase& c = GetParam();
  ScreenPlan plan;
  plan.config = c.config;
  plan.modules = true;
  plan.key_after_frames = 200;
  const ScreenRun run = run_screens(plan);
  ASSERT_EQ(run.status, 0);
  const std::vector<std::string> files = files_opened(run);
  const bool module_opened = std::count(files.begin(), files.end(), "M1.MUS") +
                                 std::count(files.begin(), files.end(), "M2.MUS") ==
                             1;
  EXPECT_EQ(module_opened, c.module_branch);
  EXPECT_EQ(files.front(), "CONFIG.INI");
  EXPECT_EQ(tones(run).empty(), c.module_branch) << "the speaker plays only in the speaker branch";
  // Music in one branch, a tune in the other: never silence.
  EXPECT_GT(audio_energy(run), 2.0);
  // Both animate the curtain with the figure until the key.
  EXPECT_GT(run.frames_drawn(0), 10);
  EXPECT_EQ(run.key_left, std::vector<int>{'k'});
}

INSTANTIATE_TEST_SUITE_P(
    Devices, ResultBranch,
    ::testing::Values(BranchCase{"speaker_0", kbtest::config_bytes(0, 10000), false},
                      BranchCase{"dac_on_lpt1_1", kbtest::config_bytes(1, 11000), true},
                      BranchCase{"sound_blaster_7", kbtest::config_bytes(7, 12000), true},
                      BranchCase{"another_table_row_2", kbtest::config_bytes(2, 10000), true},
                      BranchCase{"outside_the_table_16", kbtest::config_bytes(16, 10000), false},
                      BranchCase{"short_file_plays_the_speaker", short_config(), false}),
    [](const ::testing::TestParamInfo<BranchCase>& info) { return std::string(info.param.name); });

TEST(ResultScreen, TheModuleFileFollowsTheFirstRandomValue) {
  std::set<std::string> chosen;
  for (uint32_t clock : {8 * 3600u, 8 * 3600u + 1, 9 * 3600u + 7, 10 * 3600u + 33, 13 * 3600u + 2,
                         15 * 3600u + 41}) {
    ScreenPlan plan;
    plan.config = kbtest::config_bytes(1, 11000);
    plan.modules = true;
    plan.clock_seconds = clock;
    plan.key_after_frames = 20;
    const ScreenRun run = run_screens(plan);
    const int r = first_random_after_seed(run);
    ASSERT_GE(r, 0);
    const std::vector<std::string> files = files_opened(run);
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[1], r < 16384 ? "M1.MUS" : "M2.MUS") << "clock " << clock << ", r " << r;
    chosen.insert(files[1]);
  }
  EXPECT_EQ(chosen.size(), 2u) << "the clocks chosen give both files";
}

TEST(ResultScreen, TheTuneFollowsTheFirstRandomValue) {
  // The first four notes of each tune.
  const std::vector<std::vector<int>> openings = {{784, 1047, 1319, 1175},
                                                  {1568, 1319, 1568, 1319},
                                                  {1047, 1175, 1319, 1047},
                                                  {784, 1047, 784, 1319},
                                                  {1568, 1568, 1568, 1760}};
  std::set<int> played;
  for (uint32_t clock : {8 * 3600u, 8 * 3600u + 1, 9 * 3600u + 7, 10 * 3600u + 33, 13 * 3600u + 2,
                         15 * 3600u + 41, 16 * 3600u + 5, 17 * 3600u + 59}) {
    ScreenPlan plan;
    plan.clock_seconds = clock;
    plan.key_after_frames = 300;
    const ScreenRun run = run_screens(plan);
    const int r = first_random_after_seed(run);
    ASSERT_GE(r, 0);
    const int tune = r * 50 / 32768 / 10;
    std::vector<int> hz = tones(run);
    ASSERT_GE(hz.size(), 4u);
    for (int i = 0; i < 4; ++i) {
      // The speaker sounds the nearest frequency its timer divisor gives.
      EXPECT_NEAR(hz[i], openings[tune][i], 3)
          << "clock " << clock << ", r " << r << ", note " << i;
    }
    played.insert(tune);
  }
  EXPECT_GE(played.size(), 3u) << "the clocks chosen give several tunes";
}

TEST(ResultScreen, AMissingModuleAnimatesSilentlyUntilAKey) {
  ScreenPlan plan;
  plan.config = kbtest::config_bytes(1, 11000);
  plan.modules = false;
  plan.key_after_frames = 100;
  const ScreenRun run = run_screens(plan);
  EXPECT_EQ(run.status, 0);
  EXPECT_GT(run.frames_drawn(0), 10);
  EXPECT_LT(audio_energy(run), 0.5);
  EXPECT_EQ(run.key_left, std::vector<int>{'k'});
}

// ---- Keys -----------------------------------------------------------------------------------------

struct KeyCase {
  const char* name;
  std::vector<uint8_t> config;
  kbtest::Key key;
  std::vector<int> left;  // what the buffer holds after the screen
};

void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

class ResultKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(ResultKeys, AnEarlyKeyIsDroppedTheEndingKeyIsLeft) {
  const KeyCase& c = GetParam();
  ScreenPlan plan;
  plan.config = c.config;
  plan.modules = true;
  plan.key = c.key;
  plan.key_waiting_at_entry = true;
  plan.key_after_frames = 150;
  const ScreenRun run = run_screens(plan);
  ASSERT_EQ(run.status, 0);
  // The key waiting at the start was read and thrown away; the screen ran on until the key
  // typed 150 frames after the background appeared, and within one note of it.
  ASSERT_FALSE(run.keys_read.empty());
  EXPECT_EQ(run.keys_read.front(), 'e');
  uint64_t shown = 0;
  for (const Seen& s : run.seen) {
    if (s.background && shown == 0) shown = s.frame;
  }
  EXPECT_GE(run.last_drawn(0), shown + 138);
  EXPECT_LE(run.last_drawn(0), shown + 150 + 60);
  EXPECT_EQ(run.key_left, std::vector<int>{c.left.front()});
}

INSTANTIATE_TEST_SUITE_P(
    Branches, ResultKeys,
    ::testing::Values(
        KeyCase{"speaker", kbtest::config_bytes(0, 10000), kbtest::ch('t'), {'t'}},
        KeyCase{"module", kbtest::config_bytes(7, 12000), kbtest::ch('y'), {'y'}},
        KeyCase{"speaker_escape", kbtest::config_bytes(0, 11000), kbtest::esc(), {27}},
        KeyCase{"module_extended", kbtest::config_bytes(1, 11000), kbtest::f1(), {0}}),
    [](const ::testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

// ---- The figure, its palette and its bounce ---------------------------------------------------

struct BandCase {
  int band;
};

void PrintTo(const BandCase& c, std::ostream* os) { *os << "band " << c.band; }

class ResultBands : public ::testing::TestWithParam<BandCase> {};

// Which colours are loaded and where the figure stands, in both branches.
TEST_P(ResultBands, FigurePaletteAndPlace) {
  const int band = GetParam().band;
  const std::optional<FigureInfo> f = figure_info(band);
  for (int device : {0, 1}) {
    ScreenPlan plan;
    plan.config = kbtest::config_bytes(static_cast<uint16_t>(device), 11000);
    plan.modules = true;
    plan.band = band;
    plan.key_after_frames = 80;
    const ScreenRun run = run_screens(plan);
    ASSERT_EQ(run.status, 0);
    // While the screen shows, colour 150 is the figure's or untouched.
    const Seen* up = nullptr;
    for (const Seen& s : run.seen) {
      if (s.background) {
        up = &s;
        break;
      }
    }
    ASSERT_NE(up, nullptr);
    const Colour expected_150 = f && f->last_colour >= 150 ? kbscreens::triplet(f->palette, 50)
                                                           : kMarker;
    EXPECT_EQ(up->colour_150, expected_150) << "device " << device;
    std::set<int> ys;
    for (const Seen& s : run.seen) {
      if (s.background) ys.insert(s.figure_y);
    }
    if (!f) {
      EXPECT_EQ(ys, std::set<int>{-1}) << "device " << device;
    } else if (band == 4) {
      EXPECT_EQ(ys, (std::set<int>{-1, 181})) << "device " << device;
    } else {
      std::set<int> expected(f->ys.begin(), f->ys.end());
      expected.insert(-1);  // the background before the first frame
      EXPECT_EQ(ys, expected) << "device " << device;
    }
    // Without a figure the screen is the clean background.
    EXPECT_EQ(run.page2.size(), 320u * 240u);
    EXPECT_EQ(run.page2[236 * 320 + 25], 85) << "the curtain";
    EXPECT_EQ(run.page2[239 * 320 + 25], 0) << "below the curtain";
    // All colours but 0 fade to black.
    for (int c = 1; c <= 255; ++c) {
      EXPECT_EQ(run.dac_after[c], (Colour{0, 0, 0})) << "colour " << c << ", device " << device;
    }
    EXPECT_EQ(run.dac_after[0], (Colour{7, 8, 9}));
  }
}

INSTANTIATE_TEST_SUITE_P(Bands, ResultBands,
                         ::testing::Values(BandCase{1}, BandCase{2}, BandCase{3}, BandCase{4},
                                           BandCase{0}, BandCase{5}, BandCase{-1}),
                         [](const ::testing::TestParamInfo<BandCase>& info) {
                           return info.param.band < 0 ? std::string("minus_1")
                                                      : "band_" + std::to_string(info.param.band);
                         });

// The palette loaded for each band ends at its figure's last colour.
TEST(ResultScreen, TheFigurePaletteCoversExactlyItsColours) {
  for (int band = 1; band <= 4; ++band) {
    const FigureInfo f = *figure_info(band);
    kbtest::TempDir dir;
    kbtest::write_bytes(dir / "CONFIG.INI", kbtest::config_bytes(0, 10000));
    kbpc::MachineConfig config;
    config.directory = dir.path();
    kbpc::Machine machine(config);
    kbtest::Recorder recorder(machine);
    kbscreens::Dac seen{};
    bool taken = false;
    recorder.on_frame_hook = [&](uint64_t) {
      const kbpc::Vga& vga = machine.vga();
      if (vga.text_mode() || taken) return;
      if (curtain_on(vga, static_cast<int>(vga.latched_start() / kPageSize))) {
        seen = kbscreens::read_dac(vga);
        taken = true;
        machine.type_key(' ', 0x39);
      }
    };
    machine.run([&] {
      vga_set_mode(4, 320, 240, 3);
      vga_set_active_page(1);
      vga_show_page(0);
      for (int c = 1; c <= 254; ++c) vga_set_color(c, kMarker[0], kMarker[1], kMarker[2]);
      show_result_screen(band);
      return 0;
    });
    ASSERT_TRUE(taken);
    for (int c = 1; c <= 19; ++c)
      EXPECT_EQ(seen[c], kbscreens::triplet(result_title_palette, c - 1));
    for (int c = 20; c <= 79; ++c) EXPECT_EQ(seen[c], kbscreens::triplet(podium_palette, c - 20));
    // The red ramp, perhaps already turned by the cycling.
    std::set<int> reds, ramp;
    for (int c = 80; c <= 99; ++c) {
      reds.insert(seen[c][0]);
      EXPECT_EQ(seen[c][1], 0);
      EXPECT_EQ(seen[c][2], 0);
    }
    for (int i = 0; i < 20; ++i) ramp.insert(3 * i + 5);
    EXPECT_EQ(reds, ramp) << "band " << band;
    for (int c = 100; c <= f.last_colour; ++c) {
      EXPECT_EQ(seen[c], kbscreens::triplet(f.palette, c - 100))
          << "band " << band << ", colour " << c;
    }
    EXPECT_EQ(seen[f.last_colour + 1], kMarker) << "band " << band;
    EXPECT_EQ(seen[255], (Colour{63, 63, 63}));
  }
}

// bounce_phase goes on from screen to screen in the speaker branch and starts at 0 in the
// module branch; every drawn frame moves it on by one (band 4: never).
struct BounceCase {
  const char* name;
  uint16_t device;
  int band;
  int phase_before;
};

void PrintTo(const BounceCase& c, std::ostream* os) { *os << c.name; }

class ResultBounce : public ::testing::TestWithParam<BounceCase> {};

TEST_P(ResultBounce, PhaseAcrossScreens) {
  const BounceCase& c = GetParam();
  const FigureInfo f = *figure_info(c.band);
  ScreenPlan plan;
  plan.config = kbtest::config_bytes(c.device, 11000);
  plan.modules = true;
  plan.band = c.band;
  plan.bounce_phase_before = c.phase_before;
  plan.screens = 3;
  plan.key_after_frames = 97;
  const ScreenRun run = run_screens(plan);
  ASSERT_EQ(run.status, 0);
  ASSERT_EQ(run.phase_after.size(), 3u);
  int phase = c.phase_before;
  for (int screen = 0; screen < 3; ++screen) {
    if (c.device != 0) phase = 0;
    // The first frame drawn shows the figure at the phase the screen starts from.
    const Seen* first = nullptr;
    for (size_t i = 1; i < run.seen.size(); ++i) {
      if (run.seen[i].screen == screen && run.seen[i].figure_y >= 0) {
        first = &run.seen[i];
        break;
      }
    }
    ASSERT_NE(first, nullptr) << "screen " << screen;
    EXPECT_EQ(first->figure_y, f.ys[phase]) << "screen " << screen;
    const int drawn = run.frames_drawn(screen);
    EXPECT_GT(drawn, 5);
    if (c.band != 4) phase = (phase + drawn) % 4;
    EXPECT_EQ(run.phase_after[screen], phase) << "screen " << screen << ", " << drawn << " frames";
  }
}

INSTANTIATE_TEST_SUITE_P(Branches, ResultBounce,
                         ::testing::Values(BounceCase{"speaker_band_1_from_2", 0, 1, 2},
                                           BounceCase{"speaker_band_3_from_1", 0, 3, 1},
                                           BounceCase{"module_band_1_from_3", 1, 1, 3},
                                           BounceCase{"module_band_2_from_2", 7, 2, 2},
                                           BounceCase{"speaker_band_4_keeps_3", 0, 4, 3},
                                           BounceCase{"module_band_4_resets", 1, 4, 3}),
                         [](const ::testing::TestParamInfo<BounceCase>& info) {
                           return std::string(info.param.name);
                         });

// ---- The tick handler ---------------------------------------------------------------------------

TEST(ResultScreen, SpeakerFramesComeOnEveryThirdTick) {
  ScreenPlan plan;
  plan.band = 2;
  plan.key_after_frames = 200;
  const ScreenRun run = run_screens(plan);
  ASSERT_EQ(run.status, 0);
  // The handler is installed as the background is copied to the page on display, right after
  // the frame before the first one that shows it.
  const Seen* up = nullptr;
  for (size_t i = 1; i < run.seen.size(); ++i) {
    if (run.seen[i].background) {
      up = &run.seen[i - 1];
      break;
    }
  }
  ASSERT_NE(up, nullptr);
  ASSERT_GE(run.chain_calls.size(), 5u);
  // The handler passes the tick on only with a frame, and the figure is then on display.
  EXPECT_EQ(run.chain_calls[0].bios_ticks, static_cast<uint16_t>(up->bios_ticks + 3));
  for (size_t i = 1; i < run.chain_calls.size(); ++i) {
    EXPECT_EQ(run.chain_calls[i].bios_ticks,
              static_cast<uint16_t>(run.chain_calls[i - 1].bios_ticks + 3))
        << "call " << i;
  }
  for (const ChainCall& call : run.chain_calls) EXPECT_GE(call.figure_y, 0);
  // No figure is shown before the third tick.
  for (const Seen& s : run.seen) {
    if (s.figure_y >= 0) {
      EXPECT_GE(s.bios_ticks, static_cast<uint16_t>(up->bios_ticks + 3));
      break;
    }
  }
  // Every drawn frame passed the tick on once, and the handler is gone after the screen.
  EXPECT_EQ(static_cast<int>(run.chain_calls.size()), run.frames_drawn(0));
}

TEST(ResultScreen, TheTickHandlerIsRemovedAfterTheScreen) {
  kbtest::TempDir dir;
  kbtest::write_bytes(dir / "CONFIG.INI", kbtest::config_bytes(0, 10000));
  kbpc::MachineConfig config;
  config.directory = dir.path();
  kbpc::Machine machine(config);
  kbtest::Recorder recorder(machine);
  recorder.add(kbtest::at_frame(100, kbtest::ch('x')));
  InterruptHandler before = nullptr, during = nullptr, after = nullptr;
  machine.run([&] {
    vga_set_mode(4, 320, 240, 3);
    vga_set_active_page(1);
    vga_show_page(0);
    before = dos_get_vector(0x1C);
    show_result_screen(1);
    after = dos_get_vector(0x1C);
    return 0;
  });
  during = result_screen.previous_tick_handler;
  EXPECT_EQ(after, before);
  EXPECT_EQ(during, before);
  EXPECT_NE(after, &result_tick_handler);
}

// Both branches draw at a fixed pace. The module branch's loop waits for five retraces a frame:
// the curtain's palette load waits for one, then three waits, and the page turn returns once
// its start address is latched. The tick handler waits for four from the tick on: the palette
// load, two waits and the page turn; only then does it pass the tick on.
TEST(ResultScreen, FramesComeAtTheirPaceInBothBranches) {
  ScreenPlan plan;
  plan.config = kbtest::config_bytes(7, 12000);
  plan.modules = true;
  plan.key_after_frames = 200;
  const ScreenRun module_run = run_screens(plan);
  ASSERT_EQ(module_run.status, 0);
  std::vector<uint64_t> turns;
  for (size_t i = 1; i < module_run.seen.size(); ++i) {
    const Seen& s = module_run.seen[i];
    if (s.background && module_run.seen[i - 1].background &&
        s.page != module_run.seen[i - 1].page) {
      turns.push_back(s.frame);
    }
  }
  ASSERT_GE(turns.size(), 30u);
  for (size_t i = 1; i < turns.size(); ++i) {
    EXPECT_EQ(turns[i] - turns[i - 1], 5u) << "page turn " << i;
  }

  plan.config = kbtest::config_bytes(0, 10000);
  const ScreenRun speaker_run = run_screens(plan);
  ASSERT_EQ(speaker_run.status, 0);
  ASSERT_GE(speaker_run.chain_calls.size(), 10u);
  for (const ChainCall& call : speaker_run.chain_calls) EXPECT_EQ(call.frames_after_tick, 4);
}

// The curtain's ramp: colour 99 - i is (3i + 5, 0, 0).
Colour ramp_colour(int colour) { return {static_cast<uint8_t>(3 * (99 - colour) + 5), 0, 0}; }

// How far the curtain colours have turned: colour 80 + i holds the ramp's colour
// 80 + (i + turn) mod 20. -1 when they are not the ramp at all.
int curtain_turn(const std::array<Colour, 20>& curtain) {
  for (int turn = 0; turn < 20; ++turn) {
    bool all = true;
    for (int i = 0; i < 20 && all; ++i) all = curtain[i] == ramp_colour(80 + (i + turn) % 20);
    if (all) return turn;
  }
  return -1;
}

// Each colour of the curtain takes the next higher one's value once per frame drawn, so the
// folds slide one pixel to the left a frame.
TEST(ResultScreen, TheCurtainFoldsSlideLeftOneStepPerFrame) {
  for (int device : {0, 1}) {
    ScreenPlan plan;
    plan.config = kbtest::config_bytes(static_cast<uint16_t>(device), 11000);
    plan.modules = true;
    plan.band = 3;
    plan.key_after_frames = 250;
    const ScreenRun run = run_screens(plan);
    ASSERT_EQ(run.status, 0);
    const uint64_t last = run.last_drawn(0);
    int turned = 0, previous = -1;
    for (const Seen& s : run.seen) {
      if (!s.background || s.frame > last) continue;
      const int turn = curtain_turn(s.curtain);
      ASSERT_GE(turn, 0) << "device " << device << ", frame " << s.frame;
      if (previous < 0) {
        EXPECT_EQ(turn, 0) << "device " << device << ": the ramp as set at first";
      } else {
        const int step = (turn - previous + 20) % 20;
        EXPECT_LE(step, 1) << "device " << device << ", frame " << s.frame;
        turned += step;
      }
      previous = turn;
    }
    EXPECT_EQ(turned, run.frames_drawn(0)) << "device " << device;
  }
}

// After the key every colour goes down by one every two frames (a retrace wait of its own and
// the palette load's), and the screen returns after one more pass that finds nothing to lower.
TEST(ResultScreen, TheFadeStepsEveryTwoFramesAndEndsWithOnePassMore) {
  for (int device : {0, 7}) {
    ScreenPlan plan;
    plan.config = kbtest::config_bytes(static_cast<uint16_t>(device), 12000);
    plan.modules = true;
    plan.band = 2;
    plan.key_after_frames = 60;
    const ScreenRun run = run_screens(plan);
    ASSERT_EQ(run.status, 0);
    // Colour 255 stays white until the fade; then the frames that show each level.
    std::vector<int> frames_at(64, 0);
    uint64_t first_black = 0;
    bool white = false;
    for (const Seen& s : run.seen) {
      if (s.screen != 0) continue;
      const Colour c = s.colour_255;
      white = white || c[0] == 63;
      if (!white) continue;
      ASSERT_TRUE(c[0] == c[1] && c[1] == c[2]) << "frame " << s.frame;
      ASSERT_LE(c[0], 63);
      ++frames_at[c[0]];
      if (c[0] == 0 && first_black == 0) first_black = s.frame;
    }
    for (int level = 1; level <= 62; ++level) {
      EXPECT_EQ(frames_at[level], 2) << "device " << device << ", level " << level;
    }
    ASSERT_GT(first_black, 0u);
    ASSERT_EQ(run.returned_at.size(), 1u);
    // The black palette is loaded just after the retrace before the first black frame; the
    // last pass waits for that frame and loads at the next retrace, and then the screen returns.
    EXPECT_EQ(run.returned_at[0], first_black + 1) << "device " << device;
  }
}

// In the module branch the page on display says "Tunggu..." on black while the module loads.
TEST(ResultScreen, TungguShowsOnBlackWhileTheModuleLoads) {
  kbtest::TempDir dir;
  kbtest::write_bytes(dir / "CONFIG.INI", kbtest::config_bytes(1, 11000));
  kbtest::write_bytes(dir / "M1.MUS", square_wave_module());
  kbtest::write_bytes(dir / "M2.MUS", square_wave_module());
  kbpc::MachineConfig config;
  config.directory = dir.path();
  kbpc::Machine machine(config);
  kbtest::Recorder watch(machine);
  watch.add(kbtest::at_frame(100, kbtest::ch('k')));
  std::vector<uint8_t> shown;
  Colour text_colour{};
  watch.runner().on_event_hook = [&](const kbtest::Event& e) {
    const auto* file = std::get_if<kbpc::FileEvent>(&e.event);
    if (!file || file->name.find(".MUS") == std::string::npos) return;
    const kbpc::Vga& vga = machine.vga();
    for (int y = 0; y < 240; ++y) {
      for (int x = 0; x < 320; ++x) {
        shown.push_back(kbscreens::page_pixel(vga, vga.latched_start(), kBytesPerRow, x, y));
      }
    }
    text_colour = vga.dac_colour(255);
  };
  const uint8_t* font = nullptr;
  machine.run([&] {
    vga_set_mode(4, 320, 240, 3);
    for (int page = 0; page < 2; ++page) {
      vga_set_active_page(page);
      vga_clear(7);  // the last level's picture
    }
    vga_set_active_page(1);
    vga_show_page(0);
    font = bios_get_rom_font(3);
    show_result_screen(1);
    return 0;
  });
  ASSERT_NE(font, nullptr);
  ASSERT_EQ(shown.size(), 320u * 240u);
  const char* text = "Tunggu...";
  int wrong = 0, lit = 0;
  for (int y = 0; y < 240; ++y) {
    for (int x = 0; x < 320; ++x) {
      uint8_t expected = 0;
      if (y >= 230 && y < 238 && x >= 133 && x < 133 + 9 * 8) {
        const int c = static_cast<unsigned char>(text[(x - 133) / 8]);
        if (font[c * 8 + (y - 230)] & (0x80 >> ((x - 133) % 8))) expected = 255;
      }
      lit += expected != 0;
      wrong += shown[y * 320 + x] != expected;
    }
  }
  EXPECT_GT(lit, 50);
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(text_colour, (Colour{63, 63, 63}));
}

// The music or the tune ends with the screen: the fade is silent, the timer interrupt is the
// one found before, and the next screen's module starts again.
TEST(ResultScreen, TheSoundEndsWithTheScreen) {
  for (int device : {0, 1, 7}) {
    ScreenPlan plan;
    plan.config = kbtest::config_bytes(static_cast<uint16_t>(device), 11000);
    plan.modules = true;
    plan.screens = 2;
    plan.key_after_frames = 150;
    const ScreenRun run = run_screens(plan);
    ASSERT_EQ(run.status, 0);
    ASSERT_EQ(run.audio_of.size(), 2u);
    for (int screen = 0; screen < 2; ++screen) {
      const std::vector<int16_t>& audio = run.audio_of[screen];
      // The fade: 64 passes of two frames; its last 120 frames are surely after the key.
      const size_t fade = 120 * kbpc::Machine::kAudioRate / 60;
      ASSERT_GT(audio.size(), 2 * fade);
      const std::vector<int16_t> playing(audio.begin(),
                                         audio.end() - static_cast<std::ptrdiff_t>(fade));
      const std::vector<int16_t> fading(audio.end() - static_cast<std::ptrdiff_t>(fade),
                                        audio.end());
      EXPECT_GT(audio_energy(playing), 2.0) << "device " << device << ", screen " << screen;
      EXPECT_EQ(audio_energy(fading), 0.0) << "device " << device << ", screen " << screen;
      EXPECT_TRUE(run.timer_vector_kept[screen]) << "device " << device << ", screen " << screen;
    }
  }
}

// ---- CONFIG.INI gone ----------------------------------------------------------------------------

TEST(ResultScreen, WithoutCONFIGINITheProgramEndsOnACleanTextScreen) {
  for (int band : {1, 4}) {
    ScreenPlan plan;
    plan.config = std::nullopt;
    plan.band = band;
    const ScreenRun run = run_screens(plan);
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.text_mode);
    EXPECT_EQ(run.out, "File CONFIG.INI tidak ditemukan...");
    ASSERT_EQ(run.text.size(), 25u);
    EXPECT_EQ(run.text[0], kbtest::screen_line("File CONFIG.INI tidak ditemukan..."));
    for (int row = 1; row < 25; ++row) EXPECT_EQ(run.text[row], kbtest::blank_line()) << row;
    EXPECT_TRUE(run.seen.empty() || !run.seen.back().background) << "nothing of the screen shown";
  }
}

}  // namespace
