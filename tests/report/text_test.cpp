// Names as the report matches and lines them up: pupil_key over case, spacing and normal form,
// the display width, the plain letters of Latin letters with marks.
#include <gtest/gtest.h>

#include <string>

#include "report/report.h"
#include "record/text.h"

namespace {

TEST(PupilKey, OneKeyForEverySpellingOfOneNameAndApartForOthers) {
  struct Case {
    const char* x;
    const char* y;
    bool same;
  };
  for (const Case& c : {
           Case{"Ani", "ani", true},
           Case{"  Ani   Lestari ", "ani lestari", true},
           Case{"Ani\tLestari", "Ani\xC2\xA0Lestari", true},            // tab, no-break space
           Case{"Nguy\xE1\xBB\x85n", "NGUYE\xCC\x82\xCC\x83N", true},   // composed, decomposed
           Case{"Nguye\xCC\x83\xCC\x82n", "nguy\xE1\xBB\x85n", false},  // other mark order:
           Case{"Jos\xC3\xA9", "JOSE\xCC\x81", true},                   // another letter
           Case{"\xC3\x87"
                "a\xC4\x9F"
                "la",
                "\xC3\xA7"
                "a"
                "g\xCC\x86"
                "la",
                true},
           Case{"\xD0\x99\xD0\xBE", "\xD0\xB8\xCC\x86\xD0\xBE", true},  // Cyrillic short i
           Case{"Ani", "Anu", false},
           Case{"Ani Lestari", "AniLestari", false},
           Case{"Jos\xC3\xA9", "Jose", false},
       })
    EXPECT_EQ(kbrecord::pupil_key(c.x) == kbrecord::pupil_key(c.y), c.same) << c.x << " / " << c.y;
}

TEST(DisplayWidth, MarksTakeNoColumnWideLettersTwo) {
  EXPECT_EQ(kbrecord::display_width("Ani"), 3u);
  EXPECT_EQ(kbrecord::display_width("Nguy\xE1\xBB\x85n"), 6u);
  EXPECT_EQ(kbrecord::display_width("NGUYE\xCC\x82\xCC\x83N"), 6u);
  EXPECT_EQ(kbrecord::display_width("\xE7\x8E\x8B\xE8\x8A\xB3"), 4u);  // two CJK letters
  EXPECT_EQ(kbrecord::display_width("\xFF"), 1u);                      // U+FFFD for a bad byte
}

TEST(DisplayWidth, TheSummaryLinesUpNamesBeyondAscii) {
  kbreport::ReportBuilder b;
  for (const char* name :
       {"Ani", "Nguy\xE1\xBB\x85n V\xC4\x83n \xC3\x82n", "\xE7\x8E\x8B\xE8\x8A\xB3"}) {
    kbrecord::LevelRow r;
    r.murid = name;
    r.mulai = "2026-12-01T09:00:00+07:00";
    kbrecord::parse_iso_time(r.mulai, r.start);
    r.tingkat = 1;
    r.jenis = r.susunan = 1;
    r.jumlah_soal = r.dijawab = 10;
    r.benar = 9;
    r.akhir = "selesai";
    b.add(r);
  }
  std::string summary = kbreport::render_summary(b.finish());
  // Every line's "Main" column (the number of runs, right-aligned) ends at the same column.
  std::size_t column = std::string::npos;
  std::size_t from = 0;
  int lines = 0;
  while (lines < 4 && from < summary.size()) {
    std::size_t end = summary.find('\n', from);
    std::string line = summary.substr(from, end - from);
    from = end + 1;
    std::size_t at = line.find(lines == 0 ? "Main" : "1  ");
    ASSERT_NE(at, std::string::npos) << line;
    std::size_t width = kbrecord::display_width(line.substr(0, at)) + (lines == 0 ? 4 : 1);
    if (column == std::string::npos) column = width;
    EXPECT_EQ(width, column) << line;
    ++lines;
  }
  EXPECT_EQ(lines, 4);
}

TEST(PlainLetters, AnyLatinLetterWithMarksGivesItsLetter) {
  EXPECT_EQ(kbrecord::plain_latin_letter(U'\u1EC5'), 'e');  // ễ
  EXPECT_EQ(kbrecord::plain_latin_letter(U'\u1ECB'), 'i');  // ị
  EXPECT_EQ(kbrecord::plain_latin_letter(U'\u01B0'), 'u');  // ư
  EXPECT_EQ(kbrecord::plain_latin_letter(U'\u01A1'), 'o');  // ơ
  EXPECT_EQ(kbrecord::plain_latin_letter(U'\u015E'), 'S');  // Ş
  EXPECT_EQ(kbrecord::plain_latin_letter(U'\u00D8'), 0);    // Ø has no decomposition
  EXPECT_EQ(kbrecord::plain_latin_letter(U'\u0419'), 0);    // Й is no Latin letter
  EXPECT_EQ(kbrecord::plain_latin_letter(U'x'), 0);
}

}  // namespace
