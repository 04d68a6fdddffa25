// Reading the record's CSV files: the quoting rules, the header found by name, and damaged rows
// skipped and counted without losing the good rows after them.
#include "record/record_csv.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using kbrecord::AnswerRow;
using kbrecord::CsvReader;
using kbrecord::LevelRow;

std::vector<std::vector<std::string>> split(std::string_view text) {
  CsvReader reader(text);
  std::vector<std::vector<std::string>> records;
  std::vector<std::string> fields;
  while (reader.next(fields)) records.push_back(fields);
  return records;
}

struct SplitCase {
  const char* name;
  std::string text;
  std::vector<std::vector<std::string>> records;
};

class CsvSplit : public ::testing::TestWithParam<SplitCase> {};

TEST_P(CsvSplit, GivesTheRecords) { EXPECT_EQ(split(GetParam().text), GetParam().records); }

INSTANTIATE_TEST_SUITE_P(
    Rfc4180, CsvSplit,
    ::testing::Values(
        SplitCase{"crlf", "a,b\r\n1,2\r\n", {{"a", "b"}, {"1", "2"}}},
        SplitCase{"lf", "a,b\n1,2\n", {{"a", "b"}, {"1", "2"}}},
        SplitCase{"no_final_break", "a,b\r\n1,2", {{"a", "b"}, {"1", "2"}}},
        SplitCase{"bom",
                  "\xEF\xBB\xBF"
                  "a,b\r\n",
                  {{"a", "b"}}},
        SplitCase{"empty_fields", ",,\r\n", {{"", "", ""}}},
        SplitCase{"quoted_comma", "\"x,y\",z\r\n", {{"x,y", "z"}}},
        SplitCase{"doubled_quote", "\"say \"\"hi\"\"\",z\r\n", {{"say \"hi\"", "z"}}},
        SplitCase{"quoted_breaks", "\"one\r\ntwo\nthree\",z\r\n", {{"one\r\ntwo\nthree", "z"}}},
        SplitCase{"quoted_empty", "\"\",\"\"\r\n", {{"", ""}}},
        SplitCase{"utf8", "\"B\xC3\xA9\xC3\xA9\",1\r\n", {{"B\xC3\xA9\xC3\xA9", "1"}}}),
    [](const auto& info) { return info.param.name; });

TEST(CsvReader, MarksBrokenQuotingAndResyncsAtTheNextLine) {
  // A row cut inside a quoted field: without resync it would swallow the rows below.
  std::string text = "a,\"cut\r\nb,2\r\nc,3\r\n";
  CsvReader reader(text);
  std::vector<std::string> fields;
  ASSERT_TRUE(reader.next(fields));
  EXPECT_TRUE(reader.malformed());
  EXPECT_EQ(reader.line(), 1u);
  reader.resync();
  ASSERT_TRUE(reader.next(fields));
  EXPECT_FALSE(reader.malformed());
  EXPECT_EQ(fields, (std::vector<std::string>{"b", "2"}));
  EXPECT_EQ(reader.line(), 2u);
  ASSERT_TRUE(reader.next(fields));
  EXPECT_EQ(fields, (std::vector<std::string>{"c", "3"}));
  EXPECT_EQ(reader.line(), 3u);
  EXPECT_FALSE(reader.next(fields));

  for (const char* broken : {"x\"y,1\r\n", "\"x\"y,1\r\n"}) {
    CsvReader r(broken);
    ASSERT_TRUE(r.next(fields));
    EXPECT_TRUE(r.malformed()) << broken;
  }
}

TEST(IsoTime, ParsesTheRecordsTimesWithTheirOffset) {
  int64_t s = 0;
  ASSERT_TRUE(kbrecord::parse_iso_time("1970-01-01T00:00:00Z", s));
  EXPECT_EQ(s, 0);
  ASSERT_TRUE(kbrecord::parse_iso_time("2026-12-25T09:30:05+07:00", s));
  EXPECT_EQ(s, 1798165805);  // 2026-12-25 02:30:05 UTC
  ASSERT_TRUE(kbrecord::parse_iso_time("2026-12-24T21:30:05-05:00", s));
  EXPECT_EQ(s, 1798165805);  // the same instant
  ASSERT_TRUE(kbrecord::parse_iso_time("2024-02-29T12:00:00+00:00", s));
  for (const char* bad :
       {"", "2026-12-25", "2026-12-25T09:30:05", "2026-13-01T00:00:00Z", "2025-02-29T00:00:00Z",
        "2026-12-25T24:00:00Z", "2026-12-25T09:30:05+0700", "2026-12-25T09:30:05+07:00x",
        "20x6-12-25T09:30:05Z"})
    EXPECT_FALSE(kbrecord::parse_iso_time(bad, s)) << bad;
}

TEST(Names, TheSpreadsheetGuardIsTakenOffOnlyBeforeAFormulaCharacter) {
  EXPECT_EQ(kbrecord::unguard_field("'=SUM(A1)"), "=SUM(A1)");
  EXPECT_EQ(kbrecord::unguard_field("'-Ani"), "-Ani");
  EXPECT_EQ(kbrecord::unguard_field("'@x"), "@x");
  EXPECT_EQ(kbrecord::unguard_field("'\tx"), "\tx");
  EXPECT_EQ(kbrecord::unguard_field("'Ani"), "'Ani");
  EXPECT_EQ(kbrecord::unguard_field("''=x"), "'=x");  // the guard of the name '=x
  // An unquoted field was never guarded: the writer quotes every field it guards.
  EXPECT_EQ(kbrecord::unguard_field("'=1", false), "'=1");
  EXPECT_EQ(kbrecord::unguard_field("'"), "'");
  EXPECT_EQ(kbrecord::unguard_field("Ani"), "Ani");
}

constexpr const char* kLevelHeader =
    "mulai,murid,tingkat,jenis,susunan,jumlah_soal,dijawab,benar,nilai,detik,akhir\r\n";
constexpr const char* kGoodLevel = "2026-12-25T09:30:05+07:00,Ani,1,1,2,10,10,9,2,95.5,selesai\r\n";

std::vector<LevelRow> levels(std::string_view text, kbrecord::ReadCounts& counts) {
  std::vector<LevelRow> rows;
  counts = kbrecord::read_level_rows(text, [&](const LevelRow& r) { rows.push_back(r); });
  return rows;
}

TEST(LevelRows, TakesEveryFieldOfAGoodRow) {
  kbrecord::ReadCounts c;
  auto rows = levels(
      std::string(kLevelHeader) + kGoodLevel +
          "2026-12-25T10:00:00+07:00,\"'=Budi, \"\"B\"\"\",4,2,1,50,3,1,,12.0,esc\r\n",
      c);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(c.damaged, 0u);
  EXPECT_TRUE(c.header);
  const LevelRow& a = rows[0];
  EXPECT_EQ(a.mulai, "2026-12-25T09:30:05+07:00");
  EXPECT_EQ(a.murid, "Ani");
  EXPECT_EQ(a.tingkat, 1);
  EXPECT_EQ(a.jenis, 1);
  EXPECT_EQ(a.susunan, 2);
  EXPECT_EQ(a.jumlah_soal, 10);
  EXPECT_EQ(a.dijawab, 10);
  EXPECT_EQ(a.benar, 9);
  EXPECT_EQ(a.nilai, 2);
  EXPECT_DOUBLE_EQ(a.detik, 95.5);
  EXPECT_EQ(a.akhir, "selesai");
  const LevelRow& b = rows[1];
  EXPECT_EQ(b.murid, "=Budi, \"B\"");
  EXPECT_EQ(b.tingkat, 4);
  EXPECT_EQ(b.nilai, 0);
  EXPECT_EQ(b.akhir, "esc");
}

TEST(LevelRows, FindsColumnsByNameInAnyOrderWithExtraOnesAndNoBomOrCr) {
  kbrecord::ReadCounts c;
  auto rows = levels(
      "baru,akhir,detik,nilai,benar,dijawab,jumlah_soal,susunan,jenis,tingkat,murid,mulai\n"
      "zz,berhenti,7.5,,2,4,20,1,2,3,Citra,2026-01-02T08:00:00Z\n",
      c);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].murid, "Citra");
  EXPECT_EQ(rows[0].tingkat, 3);
  EXPECT_EQ(rows[0].jumlah_soal, 20);
  EXPECT_EQ(rows[0].akhir, "berhenti");
}

struct DamageCase {
  const char* name;
  const char* row;
};

class DamagedLevelRow : public ::testing::TestWithParam<DamageCase> {};

// Each damaged row is skipped and counted; the good rows around it are all taken.
TEST_P(DamagedLevelRow, IsSkippedAndCounted) {
  kbrecord::ReadCounts c;
  auto rows = levels(
      std::string("\xEF\xBB\xBF") + kLevelHeader + kGoodLevel + GetParam().row + kGoodLevel, c);
  EXPECT_EQ(rows.size(), 2u);
  EXPECT_EQ(c.rows, 2u);
  EXPECT_EQ(c.damaged, 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedLevelRow,
    ::testing::Values(
        DamageCase{"cut_short", "2026-12-25T09:30:05+07:00,Ani,1,1,2,10\r\n"},
        DamageCase{"cut_in_quotes", "2026-12-25T09:30:05+07:00,\"An\r\n"},
        DamageCase{"bad_time", "2026-12-25 09:30,Ani,1,1,2,10,10,9,2,95.5,selesai\r\n"},
        DamageCase{"level_5", "2026-12-25T09:30:05+07:00,Ani,5,1,2,10,10,9,2,95.5,selesai\r\n"},
        DamageCase{"kind_3", "2026-12-25T09:30:05+07:00,Ani,1,3,2,10,10,9,2,95.5,selesai\r\n"},
        DamageCase{"more_right_than_answers",
                   "2026-12-25T09:30:05+07:00,Ani,1,1,2,10,5,9,2,95.5,selesai\r\n"},
        DamageCase{"more_answers_than_questions",
                   "2026-12-25T09:30:05+07:00,Ani,1,1,2,10,11,9,2,95.5,selesai\r\n"},
        DamageCase{"score_5", "2026-12-25T09:30:05+07:00,Ani,1,1,2,10,10,9,5,95.5,selesai\r\n"},
        DamageCase{"negative_time", "2026-12-25T09:30:05+07:00,Ani,1,1,2,10,10,9,2,-1,selesai\r\n"},
        DamageCase{"time_exponent",
                   "2026-12-25T09:30:05+07:00,Ani,1,1,2,10,10,9,2,9e1,selesai\r\n"},
        DamageCase{"time_bare_point",
                   "2026-12-25T09:30:05+07:00,Ani,1,1,2,10,10,9,2,95.,selesai\r\n"},
        DamageCase{"time_two_points",
                   "2026-12-25T09:30:05+07:00,Ani,1,1,2,10,10,9,2,1.2.3,selesai\r\n"},
        DamageCase{"time_point_alone",
                   "2026-12-25T09:30:05+07:00,Ani,1,1,2,10,10,9,2,.,selesai\r\n"},
        DamageCase{"time_huge",
                   "2026-12-25T09:30:05+07:00,Ani,1,1,2,10,10,9,2,9999999999,selesai\r\n"},
        DamageCase{"no_end", "2026-12-25T09:30:05+07:00,Ani,1,1,2,10,10,9,2,95.5,\r\n"},
        DamageCase{"text_count", "2026-12-25T09:30:05+07:00,Ani,1,1,2,ten,10,9,2,95.5,selesai\r\n"},
        DamageCase{"garbage", "\x01\x02\xff\r\n"}),
    [](const auto& info) { return info.param.name; });

TEST(LevelRows, ARepeatedHeaderIsTakenAgainAndNoHeaderDamagesEverything) {
  kbrecord::ReadCounts c;
  auto rows = levels(std::string(kLevelHeader) + kGoodLevel + "\xEF\xBB\xBF" + kLevelHeader +
                         kGoodLevel + "\r\n\r\n",
                     c);
  EXPECT_EQ(rows.size(), 2u);
  EXPECT_EQ(c.damaged, 0u);

  rows = levels(std::string(kGoodLevel) + kGoodLevel, c);
  EXPECT_TRUE(rows.empty());
  EXPECT_FALSE(c.header);
  EXPECT_EQ(c.damaged, 2u);

  rows = levels("", c);
  EXPECT_TRUE(rows.empty());
  EXPECT_FALSE(c.header);
  EXPECT_EQ(c.damaged, 0u);
}

// A file begun by an earlier version keeps its header; rows appended since carry the columns for
// spreadsheets after it, which the header does not name. Both read, and so does a file with
// the current header.
TEST(LevelRows, ReadsFilesWithAndWithoutTheColumnsForSpreadsheets) {
  const std::string longer =
      "2026-12-25T10:00:00+07:00,Budi,2,1,1,10,10,10,1,20.5,selesai,2026-12-25,10:00:00,205\r\n";
  kbrecord::ReadCounts c;
  auto rows = levels(std::string(kLevelHeader) + kGoodLevel + longer, c);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(c.damaged, 0u);
  EXPECT_EQ(rows[1].murid, "Budi");
  EXPECT_DOUBLE_EQ(rows[1].detik, 20.5);

  rows = levels(
      "mulai,murid,tingkat,jenis,susunan,jumlah_soal,dijawab,benar,nilai,detik,akhir,tanggal,jam,"
      "persepuluh_detik\r\n" +
          longer,
      c);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(c.damaged, 0u);
  EXPECT_EQ(rows[0].akhir, "selesai");
}

constexpr const char* kAnswerHeader =
    "waktu,mulai,murid,tingkat,jenis,susunan,no,soal,jawaban_benar,jawaban,benar,detik,a,op,b,c,"
    "ditanya\r\n";

std::vector<AnswerRow> answers(std::string_view text, kbrecord::ReadCounts& counts) {
  std::vector<AnswerRow> rows;
  counts = kbrecord::read_answer_rows(text, [&](const AnswerRow& r) { rows.push_back(r); });
  return rows;
}

TEST(AnswerRows, TakesGoodRowsAndSkipsThoseWhoseQuestionDoesNotHold) {
  kbrecord::ReadCounts c;
  auto rows = answers(
      std::string(kAnswerHeader) +
          "2026-12-25T09:30:09+07:00,2026-12-25T09:30:05+07:00,Ani,1,2,1,1,7 x ? = 56,8,8,ya,"
          "3.5,7,x,8,56,b\r\n"
          "2026-12-25T09:30:12+07:00,2026-12-25T09:30:05+07:00,Ani,1,1,1,2,56 : 7 = ?,8,,tidak,"
          "2.0,56,:,7,8,c\r\n"
          // 7 x 8 is not 55; 56 : 0; an op that is neither; a place asked that is none; benar
          // neither ya nor tidak
          "2026-12-25T09:30:12+07:00,2026-12-25T09:30:05+07:00,Ani,1,1,1,3,7 x 8 = ?,55,55,ya,"
          "2.0,7,x,8,55,c\r\n"
          "2026-12-25T09:30:12+07:00,2026-12-25T09:30:05+07:00,Ani,1,1,1,3,56 : 0 = ?,0,0,ya,"
          "2.0,56,:,0,0,c\r\n"
          "2026-12-25T09:30:12+07:00,2026-12-25T09:30:05+07:00,Ani,1,1,1,3,7 + 8 = ?,15,15,ya,"
          "2.0,7,+,8,15,c\r\n"
          "2026-12-25T09:30:12+07:00,2026-12-25T09:30:05+07:00,Ani,1,1,1,3,7 x 8 = ?,56,56,ya,"
          "2.0,7,x,8,56,d\r\n"
          "2026-12-25T09:30:12+07:00,2026-12-25T09:30:05+07:00,Ani,1,1,1,3,7 x 8 = ?,56,56,y,"
          "2.0,7,x,8,56,c\r\n",
      c);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(c.damaged, 5u);
  EXPECT_EQ(rows[0].soal, "7 x ? = 56");
  EXPECT_TRUE(rows[0].benar);
  EXPECT_EQ(rows[0].ditanya, kbnotes::kDitanyaB);
  EXPECT_EQ(rows[0].jenis, 2);
  EXPECT_EQ(rows[1].op, kbnotes::kOpBagi);
  EXPECT_EQ(rows[1].a, 56);
  EXPECT_EQ(rows[1].b, 7);
  EXPECT_EQ(rows[1].c, 8);
  EXPECT_FALSE(rows[1].benar);
  EXPECT_DOUBLE_EQ(rows[1].detik, 2.0);
}

}  // namespace
