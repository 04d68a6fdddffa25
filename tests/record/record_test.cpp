// The record's rows from level events, its CSV fields, times and the pupils' names, with the rows
// kept by a disk of the test's own (what a failing disk does to the run is tested too).
#include "recorder/recorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "record/pupils.h"
#include "record/record_csv.h"
#include "record/record_directory.h"
#include "record_test_support.h"

namespace kbrecord {
namespace {

namespace fs = std::filesystem;

TEST(RecordCsv, FieldsAreQuotedAndFormulasDisarmed) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"", ""},
      {"Budi", "Budi"},
      {"7 x ? = 56", "7 x ? = 56"},
      {"Budi, Ani", "\"Budi, Ani\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"a\nb", "\"a\nb\""},
      {"a\r\nb", "\"a\r\nb\""},
      {"=1+2", "\"'=1+2\""},
      {"+62 811", "\"'+62 811\""},
      {"-1", "\"'-1\""},
      {"@SUM(A1)", "\"'@SUM(A1)\""},
      {"\tx", "\"'\tx\""},
      {"\rx", "\"'\rx\""},
      {"=HYPERLINK(\"x\",\"y\")", "\"'=HYPERLINK(\"\"x\"\",\"\"y\"\")\""},
      // A name that itself begins with ' and a formula's character is guarded too, so that the
      // reader can tell the guard from the name's own apostrophe.
      {"'=already", "\"''=already\""},
      {"''+x", "\"'''+x\""},
      {"a=b", "a=b"},
      {"Siti Nur\xc3\xa2\xe2\x80\x99", "Siti Nur\xc3\xa2\xe2\x80\x99"},
  };
  for (const Case& c : cases) EXPECT_EQ(csv_field(c.in), c.out) << c.in;
  EXPECT_EQ(csv_row({"a", "b,c", "", "=d"}), "a,\"b,c\",,\"'=d\"\r\n");
}

TEST(RecordTime, IsoTimesWithTheirOffsetAndTenthsOfSeconds) {
  EXPECT_EQ(iso_time(1767225600, 0), "2026-01-01T00:00:00+00:00");
  EXPECT_EQ(iso_time(1798191005 - 7 * 3600, 7 * 3600), "2026-12-25T09:30:05+07:00");
  EXPECT_EQ(iso_time(1767225600, -(3 * 3600 + 30 * 60)), "2025-12-31T20:30:00-03:30");
  EXPECT_EQ(iso_time(951782400, 0), "2000-02-29T00:00:00+00:00");
  EXPECT_EQ(iso_time(0, 0), "1970-01-01T00:00:00+00:00");
  const RecordClock clock = virtual_record_clock(8 * 3600);
  EXPECT_EQ(clock(0), "2026-01-01T08:00:00+00:00");
  EXPECT_EQ(clock(kbpc::kPitHz * 61 + kbpc::kPitHz - 1), "2026-01-01T08:01:01+00:00");
  EXPECT_EQ(virtual_record_clock(23 * 3600 + 59 * 60 + 59)(kbpc::kPitHz),
            "2026-01-02T00:00:00+00:00");
  // The local clock with the zone's offset (POSIX zone strings: no time zone files needed).
  const char* tz = std::getenv("TZ");
  const std::string saved = tz ? tz : "";
  for (const auto& [zone, offset] : {std::pair{"WIB-7", "+07:00"}, std::pair{"XYZ+3:30", "-03:30"},
                                     std::pair{"UTC0", "+00:00"}}) {
    setenv("TZ", zone, 1);
    tzset();
    const std::time_t before = std::time(nullptr);
    const std::string now = local_record_clock()(0);
    ASSERT_EQ(now.size(), 25u) << now;
    EXPECT_EQ(now.substr(19), offset) << zone;
    // The host's clock read just before, or a second or two later.
    bool same = false;
    for (std::time_t t = before; t <= before + 2; ++t) {
      std::tm local{};
      localtime_r(&t, &local);
      char expected[32];
      std::strftime(expected, sizeof expected, "%Y-%m-%dT%H:%M:%S", &local);
      same = same || now.substr(0, 19) == expected;
    }
    EXPECT_TRUE(same) << now;
  }
  if (tz) {
    setenv("TZ", saved.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();

  EXPECT_EQ(seconds_text(0), "0.0");
  EXPECT_EQ(seconds_text(kbpc::kPitHz / 20 - 1), "0.0");
  EXPECT_EQ(seconds_text(kbpc::kPitHz / 20 + 1), "0.1");
  EXPECT_EQ(seconds_text(kbpc::kPitHz * 125 / 10), "12.5");
  EXPECT_EQ(seconds_text(kbpc::kPitHz * 3600), "3600.0");
}

// The date and time of day a spreadsheet reads are the local ones the stamp shows, on either side
// of midnight and of the UTC date; the tenths are detik's, rounded the same way.
TEST(RecordTime, LocalDateAndTimeOfTheStampAndSecondsInTenths) {
  constexpr int64_t k2026 = 1767225600;  // 2026-01-01T00:00:00Z
  constexpr int kWib = 7 * 3600;
  struct Case {
    int64_t unix_seconds;
    int offset;
    const char* date;
    const char* time;
  };
  const Case cases[] = {
      {k2026 - 1, 0, "2025-12-31", "23:59:59"},
      {k2026, 0, "2026-01-01", "00:00:00"},
      {k2026, kWib, "2026-01-01", "07:00:00"},
      {k2026 - kWib, kWib, "2026-01-01", "00:00:00"},  // the UTC date is still 2025
      {k2026 - kWib - 1, kWib, "2025-12-31", "23:59:59"},
      {k2026 + 3600, -5 * 3600, "2025-12-31", "20:00:00"},  // the UTC date is already 2026
      {k2026, 5 * 3600 + 45 * 60, "2026-01-01", "05:45:00"},
      {k2026, -(9 * 3600 + 30 * 60), "2025-12-31", "14:30:00"},
      {951782400 + 86399, 14 * 3600, "2000-03-01", "13:59:59"},  // past a leap day
      {951782400 - 1, 0, "2000-02-28", "23:59:59"},
      {-1, 0, "1969-12-31", "23:59:59"},
      {1798165805, kWib, "2026-12-25", "09:30:05"},
  };
  for (const Case& c : cases) {
    const std::string stamp = iso_time(c.unix_seconds, c.offset);
    EXPECT_EQ(stamp_date(stamp), c.date) << stamp;
    EXPECT_EQ(stamp_time(stamp), c.time) << stamp;
  }
  // The virtual clock past midnight.
  const RecordClock clock = virtual_record_clock(23 * 3600 + 59 * 60 + 58);
  EXPECT_EQ(stamp_date(clock(0)), "2026-01-01");
  EXPECT_EQ(stamp_date(clock(2 * kbpc::kPitHz)), "2026-01-02");
  EXPECT_EQ(stamp_time(clock(2 * kbpc::kPitHz)), "00:00:00");
  EXPECT_EQ(stamp_date("2026-12-25T09:30:05Z"), "2026-12-25");
  for (const char* not_stamp : {"", "2026-12-25", "2026-12-25 09:30:05+07:00",
                                "2026-12-25T09:30:05", "2026-1x-25T09:30:05+07:00"}) {
    EXPECT_EQ(stamp_date(not_stamp), "") << not_stamp;
    EXPECT_EQ(stamp_time(not_stamp), "") << not_stamp;
  }

  // Ticks at the roundings' edges: 0.05 s, and 2.95 s beside the fluency threshold of 3 s.
  struct Tenths {
    int64_t ticks;
    const char* seconds;
    const char* tenths;
  };
  const Tenths tenths[] = {
      {-5, "0.0", "0"},
      {0, "0.0", "0"},
      {kbpc::kPitHz / 20 - 1, "0.0", "0"},
      {kbpc::kPitHz / 20 + 1, "0.1", "1"},
      {kbpc::kPitHz * 295 / 100, "2.9", "29"},
      {kbpc::kPitHz * 295 / 100 + 1, "3.0", "30"},
      {kbpc::kPitHz * 125 / 10, "12.5", "125"},
      {kbpc::kPitHz * 3600, "3600.0", "36000"},
  };
  for (const Tenths& t : tenths) {
    EXPECT_EQ(seconds_text(t.ticks), t.seconds) << t.ticks;
    EXPECT_EQ(tenths_text(t.ticks), t.tenths) << t.ticks;
  }
  // Everywhere between, the two columns tell the same time.
  for (int64_t ticks = 0; ticks < 20 * kbpc::kPitHz; ticks += 4099) {
    std::string seconds = seconds_text(ticks);
    seconds.erase(seconds.find('.'), 1);
    EXPECT_EQ(std::stoll(seconds), std::stoll(tenths_text(ticks))) << ticks;
  }
}

// The same rule for the program and the report: from the environment given, and from this
// process's own.
TEST(RecordDirectory, FromXdgDataHomeElseHome) {
  struct Case {
    const char* data;
    const char* home;
    const char* dir;
  };
  const Case cases[] = {
      {"/x/data", "/home/a", "/x/data/kalibagi-catatan"},
      {nullptr, "/home/a", "/home/a/.local/share/kalibagi-catatan"},
      {"", "/home/a", "/home/a/.local/share/kalibagi-catatan"},
      {"relative", "/home/a", "/home/a/.local/share/kalibagi-catatan"},
      {nullptr, nullptr, ""},
      {nullptr, "rel", ""},
  };
  const char* old_data = std::getenv("XDG_DATA_HOME");
  const char* old_home = std::getenv("HOME");
  const std::string saved_data = old_data ? old_data : "", saved_home = old_home ? old_home : "";
  auto put = [](const char* name, const char* value) {
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  };
  for (const Case& c : cases) {
    auto env = [&c](const char* name) -> const char* {
      return std::string(name) == "XDG_DATA_HOME" ? c.data
             : std::string(name) == "HOME"        ? c.home
                                                  : nullptr;
    };
    EXPECT_EQ(default_record_directory(env), fs::path(c.dir));
    put("XDG_DATA_HOME", c.data);
    put("HOME", c.home);
    EXPECT_EQ(default_record_directory(), fs::path(c.dir)) << (c.data ? c.data : "(none)");
  }
  put("XDG_DATA_HOME", old_data ? saved_data.c_str() : nullptr);
  put("HOME", old_home ? saved_home.c_str() : nullptr);
}

TEST(PupilNames, CleanedCutAndShownInTheTextModesLetters) {
  struct Case {
    std::string in;
    std::string clean;
    std::string cp437;
  };
  const std::string long_name(100, 'a');
  const Case cases[] = {
      {"Budi", "Budi", "Budi"},
      {"  Budi   Santoso\t ", "Budi Santoso", "Budi Santoso"},
      {"Bu\x01"
       "di\x7f\x1b[31m",
       "Budi[31m", "Budi[31m"},
      {"a\xc2\x85"
       "b\xe2\x80\xae"
       "c\xef\xbb\xbf",
       "abc", "abc"},  // C1, bidi override, BOM
      {long_name, std::string(kMaxPupilNameChars, 'a'), std::string(kMaxPupilNameChars, 'a')},
      {"Andr\xc3\xa9 M\xc3\xbcller", "Andr\xc3\xa9 M\xc3\xbcller", "Andr\x82 M\x81ller"},
      {"\xc5\x9e"
       "afak \xc4\x9fi",
       "\xc5\x9e"
       "afak \xc4\x9fi",
       "Safak gi"},  // no Ş, ğ in 437
      // Vietnamese, beyond U+017F: ễ ị ư ơ by their decomposition; a decomposed é as e.
      {"Nguy\xe1\xbb\x85n Th\xe1\xbb\x8b Th\xc6\xb0 L\xc6\xa1",
       "Nguy\xe1\xbb\x85n Th\xe1\xbb\x8b Th\xc6\xb0 L\xc6\xa1", "Nguyen Thi Thu Lo"},
      {"Jose\xcc\x81 \xcc\x81", "Jose\xcc\x81 \xcc\x81", "Jose \xfe"},
      {"\xd0\x90\xd0\xbd\xd1\x8f", "\xd0\x90\xd0\xbd\xd1\x8f", "\xfe\xfe\xfe"},  // Cyrillic
      {"\xe7\x8e\x8b\xe8\x8a\xb3", "\xe7\x8e\x8b\xe8\x8a\xb3", "\xfe\xfe"},      // Chinese
      {"\xce\xb1\xce\xb2", "\xce\xb1\xce\xb2", "\xe0\xfe"},                      // α yes, β no
      {"x\xff\xc3y", "x\xef\xbf\xbd\xef\xbf\xbdy", "x\xfe\xfey"},                // not UTF-8
      {"\xed\xa0\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd", "\xfe\xfe\xfe"},  // a surrogate
      {"\xc0\xaf", "\xef\xbf\xbd\xef\xbf\xbd", "\xfe\xfe"},                      // overlong
      {"=1+1", "=1+1", "=1+1"},
      {"\"O'Brien\", Jr.", "\"O'Brien\", Jr.", "\"O'Brien\", Jr."},
      {" \t\x01 ", "", ""},
      {"Ani\r\nBudi\nCitra", "AniBudiCitra", "AniBudiCitra"},  // a name is one line
  };
  for (const Case& c : cases) {
    EXPECT_EQ(clean_pupil_name(c.in), c.clean) << c.in;
    EXPECT_EQ(pupil_name_cp437(c.clean), c.cp437) << c.in;
  }
  // Cut by characters, never inside one.
  std::string wide;
  for (int i = 0; i < 50; ++i) wide += "\xe7\x8e\x8b";
  EXPECT_EQ(clean_pupil_name(wide).size(), 3 * kMaxPupilNameChars);
  EXPECT_EQ(decode_utf8(clean_pupil_name(wide)).size(), kMaxPupilNameChars);
}

TEST(PupilNames, ClassListsOfNoneOneAndMany) {
  EXPECT_TRUE(read_class_list("").empty());
  EXPECT_TRUE(read_class_list("\xEF\xBB\xBF\r\n\n  \t\n").empty());
  EXPECT_EQ(read_class_list("\xEF\xBB\xBF"
                            "Ani"),
            (std::vector<std::string>{"Ani"}));
  EXPECT_EQ(read_class_list("Ani\r\nBudi\rCitra\n\n Dewi \n"),
            (std::vector<std::string>{"Ani", "Budi", "Citra", "Dewi"}));
  std::string many;
  for (int i = 1; i <= 300; ++i) many += "Murid " + std::to_string(i) + "\n";
  const std::vector<std::string> names = read_class_list(many);
  ASSERT_EQ(names.size(), 300u);
  EXPECT_EQ(names.front(), "Murid 1");
  EXPECT_EQ(names.back(), "Murid 300");
  std::string too_many;
  for (int i = 0; i < 1200; ++i) too_many += "n\n";
  EXPECT_EQ(read_class_list(too_many).size(), kMaxClassListNames);
}

// ---- The recorder, fed with the level events of a run ---------------------------------------

using kbrecordtest::MemorySink;

constexpr int64_t kSecond = kbpc::kPitHz;

void feed(Recorder& r, const LevelEvent& e) { r.on_trace(0, level_note(e)); }

TEST(Recorder, RowsOfALevelPlayedToItsEndLeftWithEscAndCutShort) {
  MemorySink disk;
  Recorder r(disk, virtual_record_clock(9 * 3600));
  r.set_pupil(" =Budi\x01 ");
  // A level of 10 played to the end, two answers shown here.
  feed(r, LevelStart{{1, 1, 2, 10}, 0});
  r.on_trace(5, kbpc::ToneEvent{253});  // other events make no rows
  feed(r, QuestionShown{{1, kbnotes::kOpKali, 7, 8, 56, kbnotes::kDitanyaC, 56}, 2 * kSecond});
  feed(r, AnswerJudged{{1, 1}, "56", 5 * kSecond});
  feed(r, QuestionShown{{2, kbnotes::kOpBagi, 56, 7, 8, kbnotes::kDitanyaB, 7}, 6 * kSecond});
  feed(r, AnswerJudged{{2, 0}, "007", 6 * kSecond + 3 * kSecond / 10});
  feed(r, LevelEnd{{1, 2, 10, 4}, 70 * kSecond});
  // A try-again of type 2, vertical, left with Esc at its second question.
  feed(r, LevelStart{{1, 2, 1, 20}, 100 * kSecond});
  feed(r, QuestionShown{{1, kbnotes::kOpKali, 3, 4, 12, kbnotes::kDitanyaA, 3}, 101 * kSecond});
  feed(r, AnswerJudged{{1, 1}, "3", 102 * kSecond});
  feed(r, QuestionShown{{2, kbnotes::kOpKali, 3, 5, 15, kbnotes::kDitanyaB, 5}, 103 * kSecond});
  feed(r, LevelEsc{{2}, 104 * kSecond});
  feed(r, LevelEnd{{1, 1, 20, 4}, 110 * kSecond});
  // A level the program stopped in.
  feed(r, LevelStart{{4, 1, 2, 50}, 200 * kSecond});
  feed(r,
       QuestionShown{{1, kbnotes::kOpKali, 30, 40, 1200, kbnotes::kDitanyaC, 1200}, 201 * kSecond});
  feed(r, AnswerJudged{{1, 1}, "1200", 203 * kSecond});
  feed(r,
       QuestionShown{{2, kbnotes::kOpKali, 31, 40, 1240, kbnotes::kDitanyaC, 1240}, 204 * kSecond});
  r.on_run_end(0);

  EXPECT_EQ(
      disk.rows(kLevelFile),
      (std::vector<std::string>{
          "2026-01-01T09:00:00+00:00,\"'=Budi\",1,1,2,10,2,1,4,70.0,selesai,,,2026-01-01,09:00:00,700",
          "2026-01-01T09:01:40+00:00,\"'=Budi\",1,2,1,20,1,1,4,10.0,esc,,,2026-01-01,09:01:40,100",
          "2026-01-01T09:03:20+00:00,\"'=Budi\",4,1,2,50,1,1,,4.0,berhenti,,,2026-01-01,09:03:20,40",
      }));
  EXPECT_EQ(disk.rows(kAnswerFile),
            (std::vector<std::string>{
                "2026-01-01T09:00:05+00:00,2026-01-01T09:00:00+00:00,\"'=Budi\",1,1,2,1,"
                "7 x 8 = ?,56,56,ya,3.0,7,x,8,56,c,,,2026-01-01,09:00:05,30",
                "2026-01-01T09:00:06+00:00,2026-01-01T09:00:00+00:00,\"'=Budi\",1,1,2,2,"
                "56 : ? = 8,7,007,tidak,0.3,56,:,7,8,b,,,2026-01-01,09:00:06,3",
                "2026-01-01T09:01:42+00:00,2026-01-01T09:01:40+00:00,\"'=Budi\",1,2,1,1,"
                "? x 4 = 12,3,3,ya,1.0,3,x,4,12,a,,,2026-01-01,09:01:42,10",
                "2026-01-01T09:03:23+00:00,2026-01-01T09:03:20+00:00,\"'=Budi\",4,1,2,1,"
                "30 x 40 = ?,1200,1200,ya,2.0,30,x,40,1200,c,,,2026-01-01,09:03:23,20",
            }));
  EXPECT_EQ(disk.files[std::string(kLevelFile)].substr(0, level_record_header().size() + 3),
            "\xEF\xBB\xBF" + level_record_header());
  EXPECT_EQ(r.rows_written(), 7);
  EXPECT_EQ(r.failure_message(), "");
}

TEST(Recorder, EventsOutsideALevelMakeNoRows) {
  MemorySink disk;
  Recorder r(disk, virtual_record_clock(0));
  r.on_trace(1, kbpc::NoteEvent{"level_end", {0, 0, 10, 9}, "", 0});  // out of range
  r.on_trace(1, kbpc::NoteEvent{"something", {1}, "", 0});
  feed(r, AnswerJudged{{1, 1}, "5", 0});  // no level, no question: no row
  r.on_run_end(0);
  EXPECT_TRUE(disk.files.empty());
}

TEST(Recorder, RowsNotKeptAreCountedAndToldOnceWithTheFirstError) {
  MemorySink disk;
  disk.error = std::make_error_code(std::errc::no_space_on_device);
  Recorder r(disk, virtual_record_clock(0));
  feed(r, LevelStart{{1, 1, 2, 10}, 0});
  for (int i = 1; i <= 10; ++i) {
    if (i == 4) disk.error = std::make_error_code(std::errc::read_only_file_system);
    if (i == 6) disk.error = {};
    feed(r,
         QuestionShown{{i, kbnotes::kOpKali, 2, i, 2 * i, kbnotes::kDitanyaC, 2 * i}, i * kSecond});
    feed(r, AnswerJudged{{i, 1}, std::to_string(2 * i), i * kSecond + 1});
  }
  disk.error = std::make_error_code(std::errc::no_space_on_device);
  feed(r, LevelEnd{{10, 10, 10, 1}, 20 * kSecond});
  r.on_run_end(0);
  EXPECT_EQ(r.rows_lost(), 6);
  EXPECT_EQ(r.rows_written(), 5);
  EXPECT_EQ(disk.rows(kAnswerFile).size(), 5u);
  EXPECT_EQ(r.failure_message(),
            "catatan tidak tersimpan: 6 dari 11 baris tidak dapat ditulis "
            "(/rec/catatan-jawaban.csv: disk penuh)");
}

// ---- Written by the writer, read back by the reader -------------------------------------------

// Each field comes back as it went in: quoted, guarded against formulas and unguarded again.
TEST(RecordRoundTrip, FieldsComeBackThroughTheGuard) {
  struct Case {
    std::string text;
    std::string back;  // what the reader gives
  };
  const Case cases[] = {
      {"", ""},
      {"Budi", "Budi"},
      {"Budi, Ani", "Budi, Ani"},
      {"say \"hi\"", "say \"hi\""},
      {"\"", "\""},
      {"a\r\nb", "a\r\nb"},
      {"a\nb\rc", "a\nb\rc"},
      {"=1+2", "=1+2"},
      {"+62 811", "+62 811"},
      {"-1", "-1"},
      {"@SUM(A1)", "@SUM(A1)"},
      {"\tx", "\tx"},
      {"\rx", "\rx"},
      {"=HYPERLINK(\"x\",\"y\")", "=HYPERLINK(\"x\",\"y\")"},
      {"Siti Nur\xc3\xa2\xe2\x80\x99", "Siti Nur\xc3\xa2\xe2\x80\x99"},
      {"\xe7\x8e\x8b\xe8\x8a\xb3, \"\xce\xb1\"", "\xe7\x8e\x8b\xe8\x8a\xb3, \"\xce\xb1\""},
      {"'Ani", "'Ani"},
      // A text that itself begins like the guard (a pupil named '=1) comes back as it was, not as
      // the formula's text it would have been merged with.
      {"'=x", "'=x"},
      {"''-x", "''-x"},
  };
  for (const Case& c : cases) {
    const std::string text = csv_row({c.text, "7", c.text}) + csv_row({"end"});
    CsvReader reader(text, true);
    std::vector<std::string> fields;
    ASSERT_TRUE(reader.next(fields)) << c.text;
    EXPECT_FALSE(reader.malformed()) << c.text;
    ASSERT_EQ(fields.size(), 3u) << c.text;
    EXPECT_EQ(fields[0], c.back) << c.text;
    EXPECT_EQ(fields[1], "7");
    EXPECT_EQ(fields[2], c.back) << c.text;
    ASSERT_TRUE(reader.next(fields)) << c.text;  // the row after it is a row of its own
    EXPECT_EQ(fields, std::vector<std::string>{"end"}) << c.text;
    EXPECT_FALSE(reader.next(fields));
  }
}

// Levels of every jenis, susunan and akhir, answers right and wrong of each op and place asked,
// by pupils with awkward names: the recorder's rows as the report's reader reads them.
TEST(RecordRoundTrip, RowsOfEveryKindComeBackAsWritten) {
  struct Level {
    std::string pupil;  // as given to the recorder
    std::string murid;  // as the rows keep it (cleaned)
    int tingkat, jenis, susunan;
    std::string_view akhir;
  };
  const Level levels[] = {
      {"Budi", "Budi", 1, kbnotes::kJenisHasil, kbnotes::kSusunanMenurun, kAkhirSelesai},
      {"O'Brien, Jr. \"Bob\"", "O'Brien, Jr. \"Bob\"", 2, kbnotes::kJenisFaktor,
       kbnotes::kSusunanMendatar, kAkhirEsc},
      {"=cmd|' /C calc'!A0", "=cmd|' /C calc'!A0", 3, kbnotes::kJenisHasil,
       kbnotes::kSusunanMendatar, kAkhirSelesai},
      {"-Ani\r\n+Budi", "-Ani+Budi", 4, kbnotes::kJenisFaktor, kbnotes::kSusunanMenurun, kAkhirEsc},
      {"@\xc5\x9e"
       "afak \xe7\x8e\x8b",
       "@\xc5\x9e"
       "afak \xe7\x8e\x8b",
       1, kbnotes::kJenisFaktor, kbnotes::kSusunanMendatar, kAkhirSelesai},
      {"", "", 2, kbnotes::kJenisHasil, kbnotes::kSusunanMenurun, kAkhirBerhenti},
  };
  struct Asked {
    int32_t op, a, b, c, ditanya;
    bool right;
    const char* soal;
  };
  const Asked asked[] = {
      {kbnotes::kOpKali, 7, 8, 56, kbnotes::kDitanyaC, true, "7 x 8 = ?"},
      {kbnotes::kOpKali, 3, 4, 12, kbnotes::kDitanyaA, false, "? x 4 = 12"},
      {kbnotes::kOpBagi, 56, 7, 8, kbnotes::kDitanyaB, true, "56 : ? = 8"},
      {kbnotes::kOpBagi, 1200, 40, 30, kbnotes::kDitanyaC, false, "1200 : 40 = ?"},
  };
  constexpr int kQuestions = 10;

  MemorySink disk;
  Recorder r(disk, virtual_record_clock(8 * 3600));
  int64_t tick = 0;
  for (const Level& l : levels) {
    r.set_pupil(l.pupil);
    feed(r, LevelStart{{l.tingkat, l.jenis, l.susunan, kQuestions}, tick});
    int benar = 0, no = 0;
    for (const Asked& q : asked) {
      ++no;
      const int32_t answer = q.ditanya == kbnotes::kDitanyaA   ? q.a
                             : q.ditanya == kbnotes::kDitanyaB ? q.b
                                                               : q.c;
      feed(r, QuestionShown{{no, q.op, q.a, q.b, q.c, q.ditanya, answer}, tick += kSecond});
      benar += q.right ? 1 : 0;
      feed(r, AnswerJudged{{no, q.right ? 1 : 0},
                           q.right ? std::to_string(answer) : std::to_string(answer + 1),
                           tick += 3 * kSecond / 2});
    }
    if (l.akhir == kAkhirEsc) feed(r, LevelEsc{{no + 1}, tick += kSecond});
    if (l.akhir != kAkhirBerhenti) {
      feed(r, LevelEnd{{benar, no, kQuestions, kbnotes::score_band(benar, kQuestions)},
                       tick += kSecond});
    }
    tick += 100 * kSecond;
  }
  r.on_run_end(0);
  EXPECT_EQ(r.rows_lost(), 0);

  std::vector<LevelRow> level_rows;
  const ReadCounts level_counts = read_level_rows(
      disk.files[std::string(kLevelFile)], [&](const LevelRow& row) { level_rows.push_back(row); });
  std::vector<AnswerRow> answer_rows;
  const ReadCounts answer_counts = read_answer_rows(
      disk.files[std::string(kAnswerFile)],
      [&](const AnswerRow& row) { answer_rows.push_back(row); });
  EXPECT_TRUE(level_counts.header);
  EXPECT_EQ(level_counts.damaged, 0u);
  EXPECT_TRUE(answer_counts.header);
  EXPECT_EQ(answer_counts.damaged, 0u);
  ASSERT_EQ(level_rows.size(), std::size(levels));
  ASSERT_EQ(answer_rows.size(), std::size(levels) * std::size(asked));

  for (size_t i = 0; i < std::size(levels); ++i) {
    const Level& l = levels[i];
    const LevelRow& row = level_rows[i];
    SCOPED_TRACE("level " + std::to_string(i));
    EXPECT_EQ(row.murid, l.murid);
    EXPECT_EQ(row.tingkat, l.tingkat);
    EXPECT_EQ(row.jenis, l.jenis);
    EXPECT_EQ(row.susunan, l.susunan);
    EXPECT_EQ(row.jumlah_soal, kQuestions);
    EXPECT_EQ(row.dijawab, 4);
    EXPECT_EQ(row.benar, 2);
    EXPECT_EQ(row.nilai, l.akhir == kAkhirBerhenti ? 0 : 4);  // 2 of 10
    EXPECT_EQ(row.akhir, l.akhir);
    int64_t start = 0;
    ASSERT_TRUE(parse_iso_time(row.mulai, start));
    EXPECT_EQ(start, row.start);
    for (size_t k = 0; k < std::size(asked); ++k) {
      const Asked& q = asked[k];
      const AnswerRow& a = answer_rows[i * std::size(asked) + k];
      SCOPED_TRACE(q.soal);
      EXPECT_EQ(a.mulai, row.mulai);  // an answer joins its level by the start
      EXPECT_EQ(a.murid, l.murid);
      EXPECT_EQ(a.tingkat, l.tingkat);
      EXPECT_EQ(a.jenis, l.jenis);
      EXPECT_EQ(a.susunan, l.susunan);
      EXPECT_EQ(a.no, static_cast<int>(k + 1));
      EXPECT_EQ(a.soal, q.soal);
      EXPECT_EQ(a.benar, q.right);
      EXPECT_DOUBLE_EQ(a.detik, 1.5);
      EXPECT_EQ(a.a, q.a);
      EXPECT_EQ(a.op, q.op);
      EXPECT_EQ(a.b, q.b);
      EXPECT_EQ(a.c, q.c);
      EXPECT_EQ(a.ditanya, q.ditanya);
    }
  }
}

// The web page keeps the record's files under the names the program writes: site/record.js
// lists them in the schema's order (the results view takes the first as the level file), and a
// file name the page spells anywhere (the download buttons of index.html) is one of them.
TEST(RecordSchema, ThePageKeepsTheSameFiles) {
  auto slurp = [](const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << path;
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  const fs::path site = KB_SITE_DIR;
  const std::string record_js = slurp(site / "record.js");
  std::string list;
  for (std::string_view file : kFiles)
    list += (list.empty() ? "'" : ", '") + std::string(file) + "'";
  const std::string line = "const kFiles = [" + list + "];";
  EXPECT_NE(record_js.find(line), std::string::npos) << "site/record.js has no line " << line;

  size_t names = 0;
  for (const auto& entry : fs::directory_iterator(site)) {
    const std::string ext = entry.path().extension().string();
    if (ext != ".js" && ext != ".html") continue;
    const std::string text = slurp(entry.path());
    for (size_t at = text.find(".csv"); at != std::string::npos; at = text.find(".csv", at + 1)) {
      size_t from = at;
      while (from > 0 && (std::isalnum(static_cast<unsigned char>(text[from - 1])) ||
                          text[from - 1] == '-' || text[from - 1] == '_'))
        --from;
      const std::string name = text.substr(from, at + 4 - from);
      ++names;
      EXPECT_NE(std::find(kFiles.begin(), kFiles.end(), name), kFiles.end())
          << entry.path().filename() << " names a file the record does not write: " << name;
    }
  }
  EXPECT_GE(names, kFiles.size());
}

}  // namespace
}  // namespace kbrecord
