// The text console: colours, clear, cursor, wrap and scroll, the bell, standard output and the
// 9 x 16 rendering.
#include <gtest/gtest.h>

#include "platform/fonts.h"
#include "platform/text_console.h"
#include "test_host.h"

namespace {

using kbpc::TextConsole;

// Exercises the text console at two levels. The first tests drive a bare TextConsole with 1-based
// columns and rows, then inspect cells, cursor and the pixels that render() writes into a caller's
// buffer. The later ones go through a Machine, calling the con_ and dos_ functions inside run()
// and then reading the screen, the host's output, the recorded events, the audio or the shown
// frame. Colours are state of the console: they must be set before the characters or the clear
// that are to use them.
void put_text(TextConsole& con, const std::string& s) {
  for (char c : s) con.putch(static_cast<uint8_t>(c));
}

TEST(TextConsole, ClearFillsTheScreenInTheBackgroundColour) {
  TextConsole con;
  con.set_background(1);
  con.set_text_colour(5);
  put_text(con, "abc");
  con.clear();
  for (int r = 1; r <= 25; ++r) {
    for (int c = 1; c <= 80; ++c) {
      ASSERT_EQ(con.cell(c, r).ch, ' ');
      // Background colour in the high digit, text colour in the low one: 1 and 5 give 0x15.
      ASSERT_EQ(con.cell(c, r).attr, 0x15) << c << "," << r;
    }
  }
  EXPECT_EQ(con.cursor_column(), 1);
  EXPECT_EQ(con.cursor_row(), 1);
}

TEST(TextConsole, PutchWritesInTheCurrentColoursAndMovesOn) {
  TextConsole con;
  con.set_background(1);
  con.set_text_colour(4);
  con.go_to(22, 7);
  put_text(con, "Ko");
  EXPECT_EQ(con.cell(22, 7).ch, 'K');
  EXPECT_EQ(con.cell(23, 7).ch, 'o');
  EXPECT_EQ(con.cell(22, 7).attr, 0x14);
  EXPECT_EQ(con.cursor_column(), 24);
  EXPECT_EQ(con.cursor_row(), 7);
}

struct GotoCase {
  int column, row;
  bool moves;
};

class ConsoleGoto : public ::testing::TestWithParam<GotoCase> {};

TEST_P(ConsoleGoto, OffScreenPositionsAreIgnored) {
  TextConsole con;
  // A known valid start: a rejected position must leave the cursor at 10,10, not clamp it to the
  // nearest edge.
  con.go_to(10, 10);
  con.go_to(GetParam().column, GetParam().row);
  if (GetParam().moves) {
    EXPECT_EQ(con.cursor_column(), GetParam().column);
    EXPECT_EQ(con.cursor_row(), GetParam().row);
  } else {
    EXPECT_EQ(con.cursor_column(), 10);
    EXPECT_EQ(con.cursor_row(), 10);
  }
}

INSTANTIATE_TEST_SUITE_P(Positions, ConsoleGoto,
                         ::testing::Values(GotoCase{1, 1, true}, GotoCase{80, 25, true},
                                           GotoCase{0, 5, false}, GotoCase{81, 5, false},
                                           GotoCase{5, 0, false}, GotoCase{5, 26, false},
                                           GotoCase{-3, -3, false}));

TEST(TextConsole, LastColumnWrapsAndTheBottomLineScrolls) {
  TextConsole con;
  con.go_to(79, 25);
  con.set_background(2);
  put_text(con, "XYZ");
  // X and Y filled row 25, the screen scrolled, Z starts the new bottom line.
  EXPECT_EQ(con.cell(79, 24).ch, 'X');
  EXPECT_EQ(con.cell(80, 24).ch, 'Y');
  EXPECT_EQ(con.cell(1, 25).ch, 'Z');
  // Column 2 is the first cell after 'Z' and was not written since the scroll. The mask drops the
  // text colour, so only background 2 is compared.
  EXPECT_EQ(con.cell(2, 25).attr & 0x70, 0x20) << "new line blank in the current background";
  EXPECT_EQ(con.cursor_column(), 2);
  EXPECT_EQ(con.cursor_row(), 25);
}

TEST(TextConsole, TwentyFiveHundredBlanksFromTheBottomLeaveABlankBlackScreen) {
  TextConsole con;
  con.set_background(1);
  con.set_text_colour(5);
  con.clear();
  con.go_to(22, 7);
  put_text(con, "Komputer jenis apa yang anda miliki ?");
  con.set_background(0);
  con.go_to(1, 25);
  // 2500 is 31 * 80 + 20: 31 full lines scroll away all 25 old rows, and the last 20 blanks leave
  // the cursor at column 21.
  for (int i = 0; i < 2500; ++i) con.putch(' ');
  for (int r = 1; r <= 25; ++r) {
    for (int c = 1; c <= 80; ++c) {
      ASSERT_EQ(con.cell(c, r).ch, ' ');
      ASSERT_EQ(con.cell(c, r).attr, 0x05) << c << "," << r;
    }
  }
  EXPECT_EQ(con.cursor_column(), 21);
  EXPECT_EQ(con.cursor_row(), 25);
}

TEST(TextConsole, BellWritesNothing) {
  TextConsole con;
  con.go_to(48, 18);
  EXPECT_EQ(con.putch(7), TextConsole::Output::kBell);
  EXPECT_EQ(con.cell(48, 18).ch, ' ');
  EXPECT_EQ(con.cursor_column(), 48);
}

TEST(TextConsole, TeletypeOutputKeepsTheColoursOnScreen) {
  TextConsole con;
  con.set_background(0);
  con.set_text_colour(5);
  con.go_to(1, 25);
  for (int i = 0; i < 80; ++i) con.putch(' ');  // magenta-on-black blanks, then a scroll
  con.set_text_colour(7);
  con.go_to(35, 25);
  // Text colour 7 is set, but tty_write leaves the cell's 0x05 alone, where putch would store
  // 0x07; nine characters move the cursor from 35 to 44.
  for (char c : std::string("Tunggu...")) con.tty_write(static_cast<uint8_t>(c));
  EXPECT_EQ(con.cell(35, 25).ch, 'T');
  EXPECT_EQ(con.cell(35, 25).attr, 0x05);
  EXPECT_EQ(con.cursor_column(), 44);
}

TEST(TextConsole, RendersNineBySixteenCellsInTheTextColours) {
  TextConsole con;
  con.set_background(1);
  con.set_text_colour(14);
  con.clear();
  con.go_to(2, 1);
  con.putch('H');
  con.putch(static_cast<uint8_t>(0xC4));  // a horizontal line continues into the ninth column
  std::vector<uint32_t> rgb(TextConsole::kPixelWidth * TextConsole::kPixelHeight);
  con.render(rgb.data(), kbpc::kTextFont8x16, false, true);
  const uint32_t blue = 0x0000AA, yellow = 0xFFFF55;
  auto at = [&](int x, int y) { return rgb[y * TextConsole::kPixelWidth + x]; };
  EXPECT_EQ(at(0, 0), blue);
  int lit = 0;
  for (int y = 0; y < 16; ++y) {
    // Column 2 begins at pixel (2 - 1) * 9 = 9, so its ninth column is x = 17; the line character
    // in column 3 covers 18 to 26.
    for (int x = 9; x < 18; ++x) {
      uint32_t p = at(x, y);
      EXPECT_TRUE(p == blue || p == yellow);
      lit += p == yellow;
    }
    EXPECT_EQ(at(17, y), blue) << "letters keep the ninth column blank";
  }
  EXPECT_GT(lit, 15);
  int line_row = -1;
  for (int y = 0; y < 16; ++y) {
    // Any scan line with both the first and the ninth pixel lit will do, so the test does not fix
    // the height of the line.
    if (at(18, y) == yellow && at(26, y) == yellow) line_row = y;
  }
  EXPECT_GE(line_row, 0) << "the line reaches the ninth column";
}

TEST(TextFont, PrintableAsciiLineShapesAndBlocksHaveGlyphs) {
  const uint8_t* font = kbpc::kTextFont8x16;
  auto pixels = [&](int code) {
    int n = 0;
    // Sixteen bytes a glyph, one per row with a bit per pixel, so a full block counts 16 * 8 =
    // 128.
    for (int y = 0; y < 16; ++y) n += __builtin_popcount(font[code * 16 + y]);
    return n;
  };
  for (int c = 33; c < 127; ++c) EXPECT_GE(pixels(c), 2) << "code " << c;
  for (int c = 0xB0; c <= 0xDF; ++c) EXPECT_GE(pixels(c), 8) << "code " << c;
  EXPECT_EQ(pixels(' '), 0);
  EXPECT_EQ(pixels(0xDB), 128) << "the full block fills the cell";
  // Code page 437 order, not Latin-1: 82h is e acute, which differs from plain e.
  EXPECT_GT(pixels(0x82), 0);
  EXPECT_NE(std::vector<uint8_t>(font + 0x82 * 16, font + 0x83 * 16),
            std::vector<uint8_t>(font + 'e' * 16, font + 'f' * 16));
}

TEST(TextConsole, CursorIsAnUnderlineInTheBlinkPhase) {
  TextConsole con;
  con.go_to(3, 2);
  std::vector<uint32_t> on(TextConsole::kPixelWidth * TextConsole::kPixelHeight);
  std::vector<uint32_t> off(on.size());
  con.render(on.data(), kbpc::kTextFont8x16, true, true);
  con.render(off.data(), kbpc::kTextFont8x16, true, false);
  // Fourth pixel of column 3, on the bottom scan line of row 2: x = 21, y = 31. The cell holds no
  // character, so light there can only be the cursor.
  int x = 2 * 9 + 3, y = 16 + 15;
  EXPECT_EQ(on[y * TextConsole::kPixelWidth + x], 0xAAAAAAu);
  EXPECT_EQ(off[y * TextConsole::kPixelWidth + x], 0u);
}

TEST(ConsoleMachine, StdoutGoesToTheScreenTheHostAndTheTrace) {
  kbpc::Machine m{kbpc::MachineConfig{}};
  kbtest::Runner host(m);
  m.run([&] {
    // From column 35, nine characters end at 43 and the next 36 at 79, which leaves just column 80
    // for the third string.
    con_goto(35, 25);
    dos_write_stdout("Tunggu...");
    dos_write_stdout("File \"BAHAMS.FNT\" tidak ditemukan...");
    dos_write_stdout("XYZ");
    return 0;
  });
  EXPECT_EQ(host.result().out, "Tunggu...File \"BAHAMS.FNT\" tidak ditemukan...XYZ");
  auto out = host.result().all<kbpc::StdoutEvent>();
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[1], kbpc::StdoutEvent{"File \"BAHAMS.FNT\" tidak ditemukan..."});
  // "X" took column 80, the rest wrapped and scrolled the screen.
  EXPECT_EQ(m.text_screen()[23].substr(34, 9), "Tunggu...");
  EXPECT_EQ(m.text_screen()[23][79], 'X');
  EXPECT_EQ(m.text_screen()[24].substr(0, 3), "YZ ");
}

TEST(ConsoleMachine, BellTracesAndBeepsWithoutTouchingTheTimer) {
  kbpc::Machine m{kbpc::MachineConfig{}};
  kbtest::Runner host(m);
  std::vector<int16_t> audio;
  m.run([&] {
    con_putch(7);
    // 14 frames are about 0.2 s, twice the length of the beep, so the silence after it is recorded
    // too.
    kbtest::wait_frames(14);
    return 0;
  });
  m.take_audio(audio);
  EXPECT_EQ(host.result().all<kbpc::BellEvent>().size(), 1u);
  EXPECT_TRUE(host.result().all<kbpc::ToneEvent>().empty());
  // About 0.1 s of sound at the start, silence after it.
  int loud_early = 0, loud_late = 0;
  for (size_t i = 0; i < audio.size(); ++i) {
    if (audio[i] != 0) (i < 4410 ? loud_early : loud_late)++;
  }
  EXPECT_GT(loud_early, 4000);
  EXPECT_EQ(loud_late, 0);
}

TEST(ConsoleMachine, RendersTheTextScreenInTextMode) {
  kbpc::Machine m{kbpc::MachineConfig{}};
  kbpc::ShownFrame frame;
  m.run([&] {
    con_set_background(4);
    con_clear();
    return 0;
  });
  m.render_shown_frame(frame, false);
  EXPECT_TRUE(frame.text_mode);
  ASSERT_EQ(frame.width, 720);
  ASSERT_EQ(frame.height, 400);
  ASSERT_EQ(frame.rgb.size(), 720u * 400u);
  // Last pixel of the last row, at the bottom right corner; 720 by 400 is 80 * 9 by 25 * 16.
  EXPECT_EQ(frame.rgb[400 * 720 - 1], 0xAA0000u);
}

}  // namespace
