// The DAC colour table and the fades, with their step counts counted in frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "common/run.h"
#include "gfx_test_util.h"
#include "platform/pc.h"

// Drives the palette calls inside GfxMachine::run and checks them from outside, by reading the DAC
// colours of the machine's VGA after the run. Time is measured in machine frames: a test takes
// frame_count just before the call and subtracts it afterwards. The later fade tests also hook the
// start of every frame and record the DAC there, so they check the intermediate colours as well as
// the end state. Each test sets mode 4 at 320 x 240 first and loads a known palette before the
// call it measures.
TEST(ModeXPalette, SetAndGetOneColourUseTheLowBytes) {
  GfxMachine m;
  // Starting at -1, a value no colour component can have, makes a read that stores nothing fail
  // the checks below.
  int16_t r = -1, g = -1, b = -1;
  m.run([&] {
    vga_set_mode(4, 320, 240, 3);
    vga_set_color(0x10A, 0x101, 0x22, 0x3F);  // index 0Ah, red 01h
    vga_get_color(10, &r, &g, &b);
  });
  EXPECT_EQ(m.vga().dac_colour(10), (std::array<uint8_t, 3>{1, 0x22, 0x3F}));
  EXPECT_EQ(r, 1);
  EXPECT_EQ(g, 0x22);
  EXPECT_EQ(b, 0x3F);
}

TEST(ModeXPalette, SetPaletteLoadsExactlyFirstToLast) {
  // With wait set the load must cost one frame, without it none. The last case passes 0x105 and
  // 0x106, which must act as colours 5 and 6.
  struct Case {
    int first, last, wait;
    uint64_t frames;
  };
  const Case cases[] = {
      {7, 7, 0, 0}, {1, 255, 1, 1}, {0, 255, 0, 0}, {250, 255, 1, 1}, {0x105, 0x106, 0, 0}};
  for (const Case& c : cases) {
    GfxMachine m;
    std::vector<uint8_t> palette(768);
    // Keeps each byte within the DAC's range of 0 to 63 and makes neighbouring bytes differ (3,
    // 10, 17, ...), so a load shifted by a component or a colour shows up.
    for (size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<uint8_t>((i * 7 + 3) % 64);
    std::vector<uint8_t> zero(768, 0);
    uint64_t frames = 0;
    bool in_retrace = false;
    // One byte more than a full palette: for 0..255 the guard checked at the end is
    // read_back[768].
    std::vector<uint8_t> read_back(769, 0xEE);
    m.run([&] {
      vga_set_mode(4, 320, 240, 3);
      // Blackens all 256 colours, so that a colour written outside the range differs from the
      // expected 0.
      vga_set_palette(zero.data(), 0, 255, 0);
      const uint64_t before = m.machine().frame_count();
      vga_set_palette(palette.data(), c.first, c.last, c.wait);
      frames = m.machine().frame_count() - before;
      // Bit 3 of port 3DAh is set during vertical retrace. It is read straight after the load,
      // before the read-back can use up time, and is checked only for the cases that wait.
      in_retrace = (port_in(0x3DA) & 0x08) != 0;
      vga_get_palette(read_back.data(), c.first, c.last);
    });
    const int first = c.first & 0xFF, last = c.last & 0xFF;
    EXPECT_EQ(frames, c.frames) << first << ".." << last;
    if (c.wait) {
      EXPECT_TRUE(in_retrace);
    }
    for (int i = 0; i < 256; ++i) {
      const bool loaded = i >= first && i <= last;
      for (int k = 0; k < 3; ++k) {
        // The source holds just the range, packed from its first colour: for 250..255, colour 250
        // takes bytes 0 to 2, not bytes 750 to 752.
        const uint8_t want = loaded ? palette[(i - first) * 3 + k] : 0;
        ASSERT_EQ(m.vga().dac_colour(i)[k], want)
            << "colour " << i << " of " << first << ".." << last;
      }
    }
    const size_t bytes = (last - first + 1) * 3;
    EXPECT_TRUE(std::equal(read_back.begin(), read_back.begin() + bytes, palette.begin()));
    EXPECT_EQ(read_back[bytes], 0xEE);  // nothing read beyond the range
  }
}

// For 9..8 the count last - first + 1 is 0, so the DAC must stay black; a single loaded colour
// would show as 33.
TEST(ModeXPalette, ReversedRangeLoadsNothing) {
  GfxMachine m;
  std::vector<uint8_t> palette(768, 33);
  m.run([&] {
    vga_set_mode(4, 320, 240, 3);
    std::vector<uint8_t> zero(768, 0);
    vga_set_palette(zero.data(), 0, 255, 0);
    vga_set_palette(palette.data(), 9, 8, 0);
  });
  for (int i = 0; i < 256; ++i) ASSERT_EQ(m.vga().dac_colour(i)[0], 0);
}

TEST(ModeXFades, ToBlackTakesOneStepPerLevelOfTheLargestComponent) {
  // The expected frames are (largest + 1) * (1 + extra_waits): largest 5 with one extra wait gives
  // 6 * 2 = 12. The range's length has no part in it.
  struct Case {
    uint8_t largest;
    int first, last, extra_waits;
    uint64_t frames;
  };
  const Case cases[] = {
      {0, 1, 255, 0, 1},   {0, 1, 255, 2, 3},        // nothing to lower: still one step
      {63, 1, 255, 0, 64}, {63, 0, 255, 2, 64 * 3},  // 64 steps
      {5, 1, 1, 1, 6 * 2}, {40, 5, 158, 0, 41},
  };
  for (const Case& c : cases) {
    GfxMachine m;
    const int count = c.last - c.first + 1;
    std::vector<uint8_t> palette(count * 3);
    for (size_t i = 0; i < palette.size(); ++i)
      palette[i] = static_cast<uint8_t>(i % (c.largest + 1));
    // Puts the largest level in for certain, since a short range may not reach it. The one-colour
    // case fills 0, 1, 2 and then becomes 0, 5, 2; without this the fade would be shorter than the
    // 12 frames expected.
    if (!palette.empty()) palette[palette.size() / 2] = c.largest;
    uint64_t frames = 0;
    m.run([&] {
      vga_set_mode(4, 320, 240, 3);
      vga_set_palette(palette.data(), c.first, c.last, 0);
      const uint64_t before = m.machine().frame_count();
      fade_to_black(palette.data(), c.first, c.last, c.extra_waits);
      frames = m.machine().frame_count() - before;
    });
    EXPECT_EQ(frames, c.frames) << "largest " << int(c.largest) << " extra " << c.extra_waits;
    // The fade works in the caller's buffer, so the buffer must end at zero together with the DAC.
    EXPECT_TRUE(std::all_of(palette.begin(), palette.end(), [](uint8_t v) { return v == 0; }));
    for (int i = c.first; i <= c.last; ++i)
      EXPECT_EQ(m.vga().dac_colour(i), (std::array<uint8_t, 3>{0, 0, 0}));
  }
}

TEST(ModeXFades, FromBlackRisesToTheTarget) {
  struct Case {
    uint8_t largest;
    int first, last, extra_waits;
    uint64_t frames;
  };
  const Case cases[] = {
      {40, 1, 253, 0, 41}, {40, 1, 253, 1, 82}, {0, 1, 1, 1, 2}, {63, 5, 158, 0, 64}};
  for (const Case& c : cases) {
    GfxMachine m;
    const int count = c.last - c.first + 1;
    std::vector<uint8_t> target(count * 3);
    for (size_t i = 0; i < target.size(); ++i)
      target[i] = static_cast<uint8_t>((i * 5) % (c.largest + 1));
    // The number of steps follows the largest target level, so it is set here whatever the fill
    // above produced.
    target[0] = c.largest;
    std::vector<uint8_t> palette(count * 3, 0);
    uint64_t frames = 0;
    // The frame after each step: the DAC rises by one level per step.
    std::vector<uint8_t> levels;
    m.run([&] {
      vga_set_mode(4, 320, 240, 3);
      vga_set_palette(palette.data(), c.first, c.last, 0);
      const uint64_t before = m.machine().frame_count();
      fade_from_black(palette.data(), target.data(), c.first, c.last, c.extra_waits);
      frames = m.machine().frame_count() - before;
    });
    EXPECT_EQ(frames, c.frames) << "largest " << int(c.largest);
    // The first buffer is the working palette, raised in place from black; it must end equal to
    // the target.
    EXPECT_EQ(palette, target);
    for (int i = 0; i < count; ++i) {
      for (int k = 0; k < 3; ++k) ASSERT_EQ(m.vga().dac_colour(c.first + i)[k], target[i * 3 + k]);
    }
  }
}

// Each step changes every component by one, lets the extra frames pass and then loads the
// palette at a retrace: a frame shows the previous step's colours for 1 + extra_waits frames.
TEST(ModeXFades, EachStepLoadsItsPaletteAfterItsWaits) {
  using Colour = std::array<uint8_t, 3>;
  // The list in shown has one entry per frame, (largest + 1) * (1 + extra_waits) in all: {1, 2, 0}
  // with two extra waits gives 3 * 3 = 9. The last step finds nothing left to change but still
  // takes its frames, so the final colour appears in the list too.
  struct Case {
    const char* why;
    bool to_black;
    Colour start, target;
    int extra_waits;
    std::vector<Colour> shown;  // colour 9 at the start of each frame of the fade
  };
  const Case cases[] = {
      {"to black", true, {3, 1, 2}, {0, 0, 0}, 0, {{3, 1, 2}, {2, 0, 1}, {1, 0, 0}, {0, 0, 0}}},
      {"to black, one extra wait",
       true,
       {3, 1, 2},
       {0, 0, 0},
       1,
       {{3, 1, 2}, {3, 1, 2}, {2, 0, 1}, {2, 0, 1}, {1, 0, 0}, {1, 0, 0}, {0, 0, 0}, {0, 0, 0}}},
      {"from black, two extra waits",
       false,
       {0, 0, 0},
       {1, 2, 0},
       2,
       {{0, 0, 0},
        {0, 0, 0},
        {0, 0, 0},
        {1, 1, 0},
        {1, 1, 0},
        {1, 1, 0},
        {1, 2, 0},
        {1, 2, 0},
        {1, 2, 0}}},
  };
  for (const Case& c : cases) {
    GfxMachine m;
    kbtest::Runner runner(m.machine());
    // Gates the hook, so frames that pass during the mode set, the first load or after the fade
    // are not recorded.
    bool fading = false;
    std::vector<Colour> colour_at_frame;
    runner.on_frame_hook = [&](uint64_t) {
      if (fading) colour_at_frame.push_back(m.vga().dac_colour(9));
    };
    std::vector<uint8_t> palette(c.start.begin(), c.start.end());
    const std::vector<uint8_t> target(c.target.begin(), c.target.end());
    m.run([&] {
      vga_set_mode(4, 320, 240, 3);
      // Loads colour 9 without waiting, so that the first recorded frame already shows the start
      // colour.
      vga_set_palette(palette.data(), 9, 9, 0);
      fading = true;
      if (c.to_black) {
        fade_to_black(palette.data(), 9, 9, c.extra_waits);
      } else {
        fade_from_black(palette.data(), target.data(), 9, 9, c.extra_waits);
      }
      fading = false;
    });
    EXPECT_EQ(colour_at_frame, c.shown) << c.why;
    EXPECT_EQ(m.vga().dac_colour(9), c.target) << c.why;
  }
}

// Across a whole palette every component moves by exactly one level per step until it arrives,
// whichever place in the palette it has; a single component still moving keeps the fade going.
TEST(ModeXFades, EveryComponentMovesOneLevelPerStep) {
  // The value lone is a byte index into the range, not a colour number. In 0..255, 31 is the green
  // of colour 10; in 1..255, 764 is the very last byte, the blue of colour 255, which a loop
  // ending too early would miss.
  struct Case {
    bool to_black;
    int first, last;
    int lone;  // -1: every component has its own level; else only this one is not 0
  };
  const Case cases[] = {{true, 0, 255, -1},  {true, 1, 255, -1},   {false, 1, 255, -1},
                        {false, 5, 158, -1}, {true, 250, 255, -1}, {true, 0, 255, 31},
                        {false, 0, 255, 47}, {true, 1, 255, 764},  {false, 1, 255, 15}};
  for (const Case& c : cases) {
    const size_t bytes = static_cast<size_t>(c.last - c.first + 1) * 3;
    std::vector<uint8_t> levels(bytes);
    for (size_t i = 0; i < bytes; ++i) {
      levels[i] = static_cast<uint8_t>(c.lone < 0 ? (i * 29 + i / 7) % 64
                                                  : (static_cast<int>(i) == c.lone ? 5 : 0));
    }
    // The levels are the starting palette when fading to black and the target when fading from it.
    std::vector<uint8_t> palette = c.to_black ? levels : std::vector<uint8_t>(bytes, 0);
    GfxMachine m;
    kbtest::Runner runner(m.machine());
    bool fading = false;
    std::vector<std::vector<uint8_t>> shown;  // the DAC range at the start of each frame
    runner.on_frame_hook = [&](uint64_t) {
      if (!fading) return;
      std::vector<uint8_t> dac;
      for (int i = c.first; i <= c.last; ++i) {
        for (uint8_t v : m.vga().dac_colour(i)) dac.push_back(v);
      }
      shown.push_back(dac);
    };
    m.run([&] {
      vga_set_mode(4, 320, 240, 3);
      vga_set_palette(palette.data(), c.first, c.last, 0);
      fading = true;
      if (c.to_black) {
        fade_to_black(palette.data(), c.first, c.last, 0);
      } else {
        fade_from_black(palette.data(), levels.data(), c.first, c.last, 0);
      }
      fading = false;
    });
    const uint8_t largest = *std::max_element(levels.begin(), levels.end());
    // Must hold before the loops below, which only check the frames that were recorded. A lone
    // level of 5 gives 6 frames.
    ASSERT_EQ(shown.size(), largest + 1u) << c.first << ".." << c.last << " lone " << c.lone;
    for (size_t f = 0; f < shown.size(); ++f) {
      for (size_t i = 0; i < bytes; ++i) {
        // Frame f shows the result of f steps, held at the end value. A level of 5 reads 5, 4, 3,
        // 2, 1, 0 on the way down and 0, 1, 2, 3, 4, 5 on the way up, then stays there while
        // larger components go on.
        const int want = c.to_black ? std::max(0, levels[i] - static_cast<int>(f))
                                    : std::min<int>(levels[i], static_cast<int>(f));
        ASSERT_EQ(shown[f][i], want)
            << c.first << ".." << c.last << " frame " << f << " byte " << i;
      }
    }
  }
}
