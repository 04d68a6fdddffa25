// The report's figures from rows made by hand (each figure worked out here), the page's
// escaping and notices, and the command's options, errors and exit statuses.
#include "report/report.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "common/temp_dir.h"
#include "notes/level_notes.h"
#include "report/laporan.h"

namespace {

using kbrecord::AnswerRow;
using kbrecord::LevelRow;
using kbreport::PupilFigures;
using kbreport::Report;
using kbreport::ReportBuilder;

LevelRow level(const std::string& murid, const std::string& mulai, int tingkat, int soal,
               int dijawab, int benar, double detik, const std::string& akhir = "selesai") {
  LevelRow r;
  r.murid = murid;
  r.mulai = mulai;
  kbrecord::parse_iso_time(mulai, r.start);
  r.tingkat = tingkat;
  r.jenis = 1;
  r.susunan = 2;
  r.jumlah_soal = soal;
  r.dijawab = dijawab;
  r.benar = benar;
  r.nilai = akhir == "selesai" ? 1 : 0;
  r.detik = detik;
  r.akhir = akhir;
  return r;
}

AnswerRow answer(const std::string& murid, const std::string& mulai, int tingkat, int64_t a,
                 char op, int64_t b, bool right, double detik = 2.0,
                 const std::string& typed = "") {
  AnswerRow r;
  r.murid = murid;
  r.mulai = mulai;
  kbrecord::parse_iso_time(mulai, r.start);
  r.tingkat = tingkat;
  r.jenis = 1;
  r.susunan = 1;
  r.a = a;
  r.op = op == 'x' ? kbnotes::kOpKali : kbnotes::kOpBagi;
  r.b = b;
  r.c = op == 'x' ? a * b : a / b;
  r.benar = right;
  r.detik = detik;
  r.jawaban = typed;
  return r;
}

// The result refers into r, so the report must outlive it. A name that isn't there throws, which
// fails the calling test at once instead of letting it go on with a wrong pupil.
const PupilFigures& pupil(const Report& r, const std::string& name) {
  for (const PupilFigures& p : r.pupils)
    if (p.name == name) return p;
  throw std::runtime_error("no pupil " + name);
}

// Three starts on successive days. The tests pass the same constant to level() and answer() to
// mark rows as one run, and different ones to keep runs apart.
constexpr const char* kT1 = "2026-12-01T09:00:00+07:00";
constexpr const char* kT2 = "2026-12-02T09:00:00+07:00";
constexpr const char* kT3 = "2026-12-03T09:00:00+07:00";

TEST(Figures, RunsJoinTheirAnswersAndTheGridCountsEachFactInItsCell) {
  ReportBuilder b;
  b.add(level("Ani", kT1, 1, 10, 10, 9, 100.0));
  // The answer rows of that run (3 of them here) are its answers, not the level row's 10.
  b.add(answer("Ani", kT1, 1, 3, 'x', 2, true));
  b.add(answer("Ani", kT1, 1, 3, 'x', 2, false));
  b.add(answer("Ani", kT1, 1, 6, ':', 2, false));  // 6 : 2 = 3 stands for 2 x 3
  // A run with no answer rows counts its level row's answers.
  b.add(level("Ani", kT2, 2, 20, 20, 15, 50.0, "esc"));
  // A run with no level row: its answers, and their time.
  b.add(answer("Ani", kT3, 2, 12, 'x', 3, false, 4.5));
  b.add(answer("Ani", kT3, 2, 12, 'x', 3, true, 3.0));
  Report r = b.finish();
  ASSERT_EQ(r.pupils.size(), 1u);
  const PupilFigures& p = r.pupils[0];
  ASSERT_EQ(p.runs.size(), 3u);
  EXPECT_EQ(p.runs[0].answered, 3);
  EXPECT_EQ(p.runs[0].right, 1);
  EXPECT_EQ(p.runs[1].answered, 20);
  EXPECT_EQ(p.runs[1].right, 15);
  EXPECT_EQ(p.runs[2].answered, 2);
  EXPECT_DOUBLE_EQ(p.runs[2].seconds, 7.5);
  EXPECT_EQ(p.answered, 25);
  EXPECT_EQ(p.right, 17);
  EXPECT_DOUBLE_EQ(p.seconds, 157.5);
  EXPECT_EQ(p.runs_at_level[1], 1);
  EXPECT_EQ(p.runs_at_level[2], 2);
  EXPECT_EQ(p.grid[3][2].right(), 1);
  EXPECT_EQ(p.grid[3][2].wrong, 1);
  EXPECT_EQ(p.grid[2][3].wrong, 1);
  EXPECT_EQ(p.grid[2][3].right(), 0);
  int asked = 0;
  for (const auto& row : p.grid)
    for (const auto& t : row) asked += t.asked();
  EXPECT_EQ(asked, 3);  // 12 x 3 of level 2 is outside the grid of 1-9
  EXPECT_EQ(p.last_run()->mulai, kT3);
}

TEST(Figures, MissedFactsByFamilyMostMissedFirstWithTheAnswersTyped) {
  ReportBuilder b;
  const char* t = kT1;
  // 12 x 3 and 3 x 12 are one family; 36 : 3 and 36 : 12 another (divisions apart).
  b.add(answer("Ani", t, 2, 12, 'x', 3, false, 2, "35"));
  b.add(answer("Ani", t, 2, 3, 'x', 12, false, 2, "37"));
  b.add(answer("Ani", t, 2, 36, ':', 3, false, 2, "13"));
  b.add(answer("Ani", t, 2, 36, ':', 12, true));
  // Two wrong of three, typed the same twice.
  for (bool right : {false, true, false}) b.add(answer("Ani", t, 2, 11, 'x', 5, right, 2, "56"));
  // Ties of one wrong of one: in numeric order (4 x 13 before 10 x 10, not by text).
  b.add(answer("Ani", t, 2, 10, 'x', 10, false, 2, "110"));
  b.add(answer("Ani", t, 2, 13, 'x', 4, false, 2, "42"));
  b.add(answer("Ani", kT2, 3, 100, 'x', 3, false, 2, "3"));
  b.add(answer("Ani", kT2, 3, 3, 'x', 100, false, 2, "30"));
  b.add(answer("Ani", kT2, 3, 300, ':', 3, false, 2, "10"));
  b.add(answer("Ani", kT2, 3, 300, ':', 100, false, 2, "30"));
  Report r = b.finish();
  const PupilFigures& p = r.pupils[0];
  ASSERT_EQ(p.missed[2].size(), 5u);
  EXPECT_EQ(p.missed[2][0].fact, "3 x 12 = 36, 12 x 3 = 36");  // 2 wrong of 2
  EXPECT_EQ(p.missed[2][0].typed, (std::vector<std::pair<std::string, int>>{{"35", 1}, {"37", 1}}));
  EXPECT_EQ(p.missed[2][1].fact, "5 x 11 = 55, 11 x 5 = 55");  // 2 wrong of 3
  EXPECT_EQ(p.missed[2][1].asked, 3);
  EXPECT_EQ(p.missed[2][1].typed, (std::vector<std::pair<std::string, int>>{{"56", 2}}));
  EXPECT_EQ(p.missed[2][2].fact, "4 x 13 = 52, 13 x 4 = 52");  // 1 of 1, numeric ties
  EXPECT_EQ(p.missed[2][3].fact, "10 x 10 = 100");
  EXPECT_EQ(p.missed[2][4].fact, "36 : 3 = 12, 36 : 12 = 3");  // 1 wrong of 2
  ASSERT_EQ(p.missed[3].size(), 2u);
  EXPECT_EQ(p.missed[3][0].family.op, 'x');
  EXPECT_EQ(p.missed[3][1].family.op, ':');
  ASSERT_EQ(p.most_missed.size(), 3u);
  EXPECT_EQ(p.most_missed[0].fact, "3 x 12 = 36, 12 x 3 = 36");      // 2 of 2 before 2 of 2 at
  EXPECT_EQ(p.most_missed[1].fact, "3 x 100 = 300, 100 x 3 = 300");  // level 3: numeric
  EXPECT_EQ(p.most_missed[2].fact, "300 : 3 = 100, 300 : 100 = 3");
}

TEST(Figures, TheGridCountsEveryLevelBySpeedAndKnowsTheCellsNoLevelAsks) {
  kbreport::Judging judging;
  judging.fluent_seconds = 3;
  ReportBuilder b({}, judging);
  b.add(answer("Ani", kT1, 1, 2, 'x', 3, true, 2.9));   // fluent
  b.add(answer("Ani", kT1, 1, 6, ':', 2, true, 3.0));   // 2 x 3, fluent at the threshold
  b.add(answer("Ani", kT1, 1, 6, ':', 3, true, 3.1));   // 3 x 2: slow
  b.add(answer("Ani", kT2, 2, 7, 'x', 8, true, 5.0));   // level 2 fills the grid too
  b.add(answer("Ani", kT2, 2, 7, 'x', 8, false, 1.0));  // half wrong: wrong
  b.add(answer("Ani", kT2, 2, 6, 'x', 7, true, 4.0));
  b.add(answer("Ani", kT2, 2, 6, 'x', 7, true, 1.0));  // one fluent of two: not most, slow
  Report r = b.finish();
  const PupilFigures& p = r.pupils[0];
  using kbreport::CellState;
  EXPECT_EQ(kbreport::cell_state(p.grid[2][3], true), CellState::kFluent);
  EXPECT_EQ(kbreport::cell_state(p.grid[3][2], true), CellState::kSlow);
  EXPECT_EQ(kbreport::cell_state(p.grid[7][8], true), CellState::kWrong);
  EXPECT_EQ(kbreport::cell_state(p.grid[6][7], true), CellState::kSlow);
  EXPECT_EQ(p.fluent, 3);
  EXPECT_EQ(p.timed, 7);
  // Level 1 asks products up to 9, level 2 factors from 3 and products from 10: 2 x 5 .. 2 x 9
  // and 5 x 2 .. 9 x 2 no level asks; 3 x 3 only level 1; 6 x 7 only level 2.
  int none = 0;
  for (int a = 1; a <= 9; ++a)
    for (int c = 1; c <= 9; ++c) none += kbreport::grid_cell_levels(a, c) == 0;
  EXPECT_EQ(none, 10);
  EXPECT_EQ(kbreport::grid_cell_levels(2, 5), 0u);
  EXPECT_EQ(kbreport::grid_cell_levels(3, 3), 1u << 1);
  EXPECT_EQ(kbreport::grid_cell_levels(6, 7), 1u << 2);
  EXPECT_EQ(kbreport::cell_state({}, false), CellState::kCannotAsk);
  EXPECT_EQ(kbreport::cell_state({}, true), CellState::kNotAsked);
  // The page marks each cell by its state.
  std::string html = kbreport::render_html(r, {});
  EXPECT_NE(html.find("data-keadaan=\"lambat\" data-sel=\"3x2\""), std::string::npos);
  EXPECT_NE(html.find("data-keadaan=\"tidak\" data-sel=\"2x5\""), std::string::npos);
  EXPECT_NE(html.find("data-keadaan=\"belum\" data-sel=\"4x2\""), std::string::npos);
}

TEST(Figures, WhoNeedsHelpAndWhatTheClassMisses) {
  ReportBuilder b;
  // Ani: 9 of 10 right and fluent. Budi: all right, all slow. Citra: 7 of 10, fluent.
  for (int i = 0; i < 10; ++i) {
    b.add(answer("Ani", kT1, 1, 2, 'x', 3, i != 0, 1.0, "5"));
    b.add(answer("Budi", kT1, 1, 2, 'x', 4, true, 6.0));
    b.add(answer("Citra", kT1, 1, 8, ':', 2, i >= 3, 1.0, "3"));
  }
  Report r = b.finish();
  EXPECT_FALSE(pupil(r, "Ani").needs_help);
  EXPECT_TRUE(pupil(r, "Budi").needs_help);
  EXPECT_EQ(pupil(r, "Budi").help_reason, "lancar 0%");
  EXPECT_TRUE(pupil(r, "Citra").needs_help);
  EXPECT_EQ(pupil(r, "Citra").help_reason, "benar 70%");
  ASSERT_EQ(r.class_missed.size(), 2u);
  EXPECT_EQ(r.class_missed[0].fact, "8 : 2 = 4, 8 : 4 = 2");
  EXPECT_EQ(r.class_missed[0].wrong, 3);
  EXPECT_EQ(r.class_missed[1].fact, "2 x 3 = 6, 3 x 2 = 6");
  // Budi's facts to practise: right but slow.
  ASSERT_EQ(pupil(r, "Budi").practise.size(), 1u);
  EXPECT_EQ(pupil(r, "Budi").practise[0].slow, 10);
}

TEST(Figures, ACertificatePerLevelFromItsBestFinishedRun) {
  ReportBuilder b;
  b.add(level("Ani", kT1, 1, 10, 10, 9, 10));
  b.add(level("Ani", kT2, 1, 20, 20, 18, 10));       // 90 % as well, more questions: this one
  b.add(level("Ani", kT3, 1, 10, 4, 4, 10, "esc"));  // all right, but left with Esc
  b.add(level("Ani", kT1 + std::string(), 3, 10, 10, 2, 10, "berhenti"));
  b.add(level("Ani", "2026-12-04T09:00:00+07:00", 2, 10, 10, 3, 10));
  Report r = b.finish();
  const PupilFigures& p = r.pupils[0];
  // Level 2's only finished run has 3 of 10 right: under the bar of 80 %, no certificate.
  ASSERT_EQ(p.certificates.size(), 1u);
  EXPECT_EQ(p.certificates[0].tingkat, 1);
  EXPECT_EQ(p.certificates[0].mulai, kT2);
  EXPECT_EQ(p.certificates[0].questions, 20);
  EXPECT_EQ(p.certificates[0].right, 18);
}

TEST(Figures, TheCertificatesBarAndTheOperationsOfItsRun) {
  struct Case {
    int bar, right;
    bool division;
    std::size_t certificates;
    const char* kind;
  };
  for (const Case& c : {Case{80, 8, false, 1, "A x B = ?"}, Case{80, 7, true, 0, ""},
                        Case{80, 10, true, 1, "A x B = ? dan A : B = ?"},
                        Case{30, 3, false, 1, "A x B = ?"}, Case{100, 9, false, 0, ""}}) {
    kbreport::Judging judging;
    judging.certificate_percent = c.bar;
    ReportBuilder b({}, judging);
    b.add(level("Ani", kT1, 1, 10, 10, c.right, 10));
    b.add(answer("Ani", kT1, 1, 2, 'x', 3, true));
    if (c.division) b.add(answer("Ani", kT1, 1, 6, ':', 3, true));
    Report r = b.finish();
    const PupilFigures& p = r.pupils[0];
    ASSERT_EQ(p.certificates.size(), c.certificates) << c.bar << " " << c.right;
    if (!c.certificates) continue;
    EXPECT_EQ(kbreport::kind_text(1, p.certificates[0].multiplication, p.certificates[0].division),
              c.kind);
    std::string html = kbreport::render_html(r, {});
    EXPECT_NE(html.find(std::string("Jenis pertanyaan</th><td>") + c.kind + "</td>"),
              std::string::npos);
  }
}

TEST(Figures, FilterByPupilAndLocalDate) {
  kbreport::Filter f;
  f.from = "2026-12-02";
  f.to = "2026-12-02";
  ReportBuilder b(f);
  b.add(level("Ani", kT1, 1, 10, 10, 9, 10));
  b.add(level("Ani", kT2, 1, 10, 10, 8, 10));
  b.add(level("Budi", "2026-12-02T23:59:59+07:00", 1, 10, 10, 7, 10));
  b.add(answer("Budi", kT3, 1, 2, 'x', 2, true));
  Report r = b.finish();
  ASSERT_EQ(r.pupils.size(), 2u);
  EXPECT_EQ(pupil(r, "Ani").runs.size(), 1u);
  EXPECT_EQ(pupil(r, "Ani").right, 8);
  EXPECT_EQ(pupil(r, "Budi").answered, 10);
  EXPECT_EQ(r.rows_filtered_out, 2u);

  kbreport::Filter one;
  one.one_pupil = true;
  one.pupil = "";  // the runs made without a name
  ReportBuilder c(one);
  c.add(level("", kT1, 1, 10, 10, 9, 10));
  c.add(level("Ani", kT1, 1, 10, 10, 9, 10));
  Report s = c.finish();
  ASSERT_EQ(s.pupils.size(), 1u);
  EXPECT_EQ(s.pupils[0].name, "");

  // The name matches whatever its case, spacing or normal form; no match lists the names.
  for (const char* asked : {"nguyễn  văn an", " NGUYE\xCC\x82\xCC\x83N Va\xCC\x86N AN"}) {
    kbreport::Filter viet;
    viet.one_pupil = true;
    viet.pupil = asked;
    ReportBuilder d(viet);
    d.add(level("Nguy\xE1\xBB\x85n V\xC4\x83n An", kT1, 1, 10, 10, 9, 10));
    d.add(level("Ani", kT1, 1, 10, 10, 9, 10));
    Report v = d.finish();
    ASSERT_EQ(v.pupils.size(), 1u) << asked;
    EXPECT_TRUE(v.other_names == std::vector<std::string>{"Ani"});
  }
  kbreport::Filter none;
  none.one_pupil = true;
  none.pupil = "Budi";
  ReportBuilder e(none);
  e.add(level("Citra", kT1, 1, 10, 10, 9, 10));
  e.add(level("Ani", kT1, 1, 10, 10, 9, 10));
  Report n = e.finish();
  EXPECT_TRUE(n.pupils.empty());
  EXPECT_EQ(n.other_names, (std::vector<std::string>{"Ani", "Citra"}));
  EXPECT_NE(kbreport::render_summary(n).find("Nama dalam catatan:\n  Ani\n  Citra\n"),
            std::string::npos);
}

TEST(Figures, PupilsByNameWhateverTheCaseNumbersByValueTheNamelessLast) {
  ReportBuilder b;
  for (const char* name : {"", "budi", "Ani", "Citra", "ani", "Murid 10", "Murid 9", "Murid 09b"})
    b.add(level(name, kT1, 1, 10, 10, 9, 10));
  Report r = b.finish();
  std::vector<std::string> names;
  for (auto& p : r.pupils) names.push_back(p.name);
  // "Ani" and "ani" are one pupil (pupil_key), shown as the spelling of most rows (a tie: the
  // first in code order).
  EXPECT_EQ(names, (std::vector<std::string>{"Ani", "budi", "Citra", "Murid 9", "Murid 09b",
                                             "Murid 10", ""}));
}

TEST(Figures, SharesInWholePerCentRoundedHalfUp) {
  // No questions at all gives 0 instead of a division by zero.
  EXPECT_EQ(kbreport::percent(0, 0), 0);
  EXPECT_EQ(kbreport::percent(2, 3), 67);
  EXPECT_EQ(kbreport::percent(1, 3), 33);
  // 12.5 goes up to 13. By the same rule 199 of 200, which is 99.5, shows as 100, so 100 % on the
  // page does not prove that every answer was right.
  EXPECT_EQ(kbreport::percent(1, 8), 13);
  EXPECT_EQ(kbreport::percent(199, 200), 100);
  EXPECT_EQ(kbreport::percent(10, 10), 100);
}

TEST(Texts, DatesAndDurationsInIndonesian) {
  EXPECT_EQ(kbreport::indonesian_date("2026-12-25T09:30:05+07:00"), "25 Desember 2026");
  // A bare date is accepted as well as a full time, and the day loses its leading zero.
  EXPECT_EQ(kbreport::indonesian_date("2026-08-01"), "1 Agustus 2026");
  EXPECT_EQ(kbreport::duration_text(45), "45 detik");
  // The fraction is dropped from 200.4, leaving 3 x 60 + 20. From an hour up the text gives hours
  // and minutes: 3900 is 3600 + 5 x 60.
  EXPECT_EQ(kbreport::duration_text(200.4), "3 menit 20 detik");
  EXPECT_EQ(kbreport::duration_text(3900), "1 jam 5 menit");
}

// The search resumes one character after each match, so overlapping matches count too: "aa" is
// found twice in "aaa". The text looked for must not be empty, as that would match at every
// position.
std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(Page, HostileNamesStayText) {
  const std::vector<std::string> hostile = {"<script>alert(1)</script>",
                                            "\"><img src=x onerror=alert(1)>", "a&b<c",
                                            "' onmouseover='x", "</style><b>"};
  ReportBuilder b;
  for (const std::string& name : hostile) {
    b.add(level(name, kT1, 1, 10, 10, 9, 10));
    b.add(answer(name, kT1, 1, 3, 'x', 3, false));
  }
  std::string html = kbreport::render_html(b.finish(), {"2026-12-25", "/tmp/<x>"});
  EXPECT_EQ(count(html, "<script"), 1u);  // the page's own sorting script
  EXPECT_EQ(count(html, "<img"), 0u);
  EXPECT_EQ(count(html, "<b>"), 0u);
  EXPECT_EQ(count(html, "</style>"), 1u);
  EXPECT_EQ(count(html, "onmouseover='"), 0u);
  EXPECT_NE(html.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
  EXPECT_NE(html.find("&quot;&gt;&lt;img src=x onerror=alert(1)&gt;"), std::string::npos);
  EXPECT_NE(html.find("a&amp;b&lt;c"), std::string::npos);
  EXPECT_NE(html.find("/tmp/&lt;x&gt;"), std::string::npos);
  // Each name: who needs help (its one answer was wrong), the class table (twice: its sort key
  // and its text), its section (twice), its certificate (twice).
  EXPECT_EQ(count(html, "a&amp;b&lt;c"), 7u);
}

TEST(Page, SaysWhenTheRecordIsEmptyMissingOrDamaged) {
  {
    // Neither read function is called, which is how the builder comes to report a file as not
    // found. An empty text passed to read_level_file, as in the next block, is reported as an
    // empty file instead.
    ReportBuilder b;
    std::string html = kbreport::render_html(b.finish(), {});
    EXPECT_NE(html.find("catatan-tingkat.csv</code> tidak ditemukan"), std::string::npos);
    EXPECT_NE(html.find("Belum ada hasil latihan"), std::string::npos);
    EXPECT_EQ(html.find("Ringkasan kelas"), std::string::npos);
  }
  {
    ReportBuilder b;
    b.read_level_file("");
    // The header after the byte order mark has only two columns, so the file as a whole is
    // reported as unreadable and its row is not counted as a damaged one.
    b.read_answer_file(
        "\xEF\xBB\xBF"
        "waktu,mulai\r\nrusak\r\n");
    std::string html = kbreport::render_html(b.finish(), {});
    EXPECT_NE(html.find("catatan-tingkat.csv</code> kosong"), std::string::npos);
    EXPECT_NE(html.find("catatan-jawaban.csv</code> tidak bisa dibaca"), std::string::npos);
  }
  {
    ReportBuilder b;
    // One good row, then one that stops after four fields and one that stops after three. Only the
    // two short rows count as damaged, and the page and the summary must give the same number.
    b.read_level_file(
        "mulai,murid,tingkat,jenis,susunan,jumlah_soal,dijawab,benar,nilai,detik,akhir\r\n"
        "2026-12-25T09:30:05+07:00,Ani,1,1,2,10,10,9,2,95.5,selesai\r\n"
        "2026-12-25T09:30:05+07:00,Ani,1,1\r\n2026-12-25T09:30:05+07:00,Ani,9\r\n");
    Report r = b.finish();
    EXPECT_EQ(r.level_file.damaged, 2u);
    std::string html = kbreport::render_html(r, {});
    EXPECT_NE(html.find("catatan-tingkat.csv</code>: 2 baris rusak dilewati"), std::string::npos);
    EXPECT_NE(kbreport::render_summary(r).find("catatan-tingkat.csv: 2 baris rusak dilewati"),
              std::string::npos);
  }
}

TEST(Page, NoCertificateWithoutAName) {
  ReportBuilder b;
  b.add(level("", kT1, 1, 10, 10, 10, 10));
  b.add(level("Ani", kT1, 1, 10, 10, 10, 10));
  std::string html = kbreport::render_html(b.finish(), {});
  // Both pupils have the same perfect run, so only the empty name can explain why there is one
  // certificate for two pupil sections.
  EXPECT_EQ(count(html, "<section class=\"sertifikat\""), 1u);
  EXPECT_EQ(count(html, "<section class=\"murid\""), 2u);
}

// The command in-process.
namespace fs = std::filesystem;

// Binary mode keeps the byte order mark and the CRLF line ends, which the exact comparisons below
// need. A file that can't be opened reads as an empty string.
std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Outcome {
  int status;
  std::string out, err;
};

// Runs the command inside the test process, so environment variables set by a test reach it. The
// arguments leave out the program's name.
Outcome laporan(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  int status = kbreport::laporan_main(args, out, err);
  return {status, out.str(), err.str()};
}

// name becomes part of the test's name through the lambda below, so it may hold only letters,
// digits and underscores. message is a fragment to be found on the error stream, not the whole
// text.
struct UsageCase {
  const char* name;
  std::vector<std::string> args;
  const char* message;
};

class CommandLine : public ::testing::TestWithParam<UsageCase> {};

TEST_P(CommandLine, WrongUseIsStatus2WithAMessage) {
  Outcome r = laporan(GetParam().args);
  EXPECT_EQ(r.status, kbreport::kExitUsage);
  EXPECT_NE(r.err.find(GetParam().message), std::string::npos) << r.err;
  EXPECT_TRUE(r.out.empty());
}

// The cases cover both ways of giving a value, "--from X" and "--to=X". 25-12-2026 fails on its
// form, while 2026-02-30 has the right form but is no day of the calendar.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLine,
    ::testing::Values(
        UsageCase{"unknown", {"--colour"}, "pilihan tidak dikenal: --colour"},
        UsageCase{"no_value", {"--record"}, "--record perlu nilai"},
        UsageCase{"bad_date", {"--from", "25-12-2026"}, "tanggal salah untuk --from"},
        UsageCase{"no_such_day", {"--to=2026-02-30"}, "tanggal salah untuk --to"},
        UsageCase{"reversed", {"--from", "2026-12-25", "--to", "2026-12-01"}, "jatuh sesudah"},
        UsageCase{"empty_output", {"-o", ""}, "nama berkas laporan kosong"}),
    [](const auto& info) { return info.param.name; });

TEST(Command, HelpAndVersion) {
  Outcome h = laporan({"--help"});
  EXPECT_EQ(h.status, 0);
  EXPECT_NE(h.out.find("Pemakaian: kalibagi-laporan"), std::string::npos);
  Outcome v = laporan({"--version"});
  EXPECT_EQ(v.status, 0);
  // KB_TEST_VERSION must be a string literal, because it is joined to its neighbours at compile
  // time.
  EXPECT_EQ(v.out, "kalibagi-laporan " KB_TEST_VERSION "\n");
}

TEST(Command, WritesTheReportAndLeavesTheRecordAlone) {
  kbtest::TempDir dir;
  fs::create_directory(dir / "rec");
  // The last row breaks off in the middle of its time, as a write that was cut short would leave
  // it. It must be skipped and counted while the two rows before it are still used.
  const std::string levels =
      "\xEF\xBB\xBFmulai,murid,tingkat,jenis,susunan,jumlah_soal,dijawab,benar,nilai,detik,akhir\r\n"
      "2026-12-25T09:30:05+07:00,Ani,1,1,2,10,10,9,2,95.5,selesai\r\n"
      "2026-12-26T09:30:05+07:00,Budi,2,1,2,10,10,5,4,95.5,selesai\r\n2026-12-25T09:3";
  dir.write("rec/catatan-tingkat.csv", levels);
  chmod((dir / "rec/catatan-tingkat.csv").c_str(), 0400);  // read-only: it is only read
  struct stat before {};
  stat((dir / "rec/catatan-tingkat.csv").c_str(), &before);

  const fs::path out = dir / "laporan.html";
  Outcome r = laporan({"--record", (dir / "rec").string(), "-o", out.string()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.err.empty()) << r.err;
  EXPECT_NE(r.out.find("Ani"), std::string::npos);
  // Ani has 9 of 10 right and Budi 5 of 10, which gives the 90 % and 50 % looked for here.
  EXPECT_NE(r.out.find("90 %"), std::string::npos);
  EXPECT_NE(r.out.find("50 %"), std::string::npos);
  EXPECT_NE(r.out.find("catatan-tingkat.csv: 1 baris rusak dilewati"), std::string::npos);
  // An absent answer file is mentioned in the summary but is no failure: the status is still 0 and
  // the error stream stays empty.
  EXPECT_NE(r.out.find("catatan-jawaban.csv tidak ada"), std::string::npos);
  std::string html = slurp(out);
  EXPECT_EQ(html.rfind("<!DOCTYPE html>", 0), 0u);
  // The page names pupils and their results: readable by the user alone, as the record is.
  struct stat page {};
  stat(out.c_str(), &page);
  // The mask takes the permission bits of the group and of others, and none of them may be set.
  EXPECT_EQ(page.st_mode & 077, 0u);
  EXPECT_NE(html.find(">Budi</a>"), std::string::npos);

  EXPECT_EQ(slurp(dir / "rec/catatan-tingkat.csv"), levels);
  struct stat after {};
  stat((dir / "rec/catatan-tingkat.csv").c_str(), &after);
  // Comparing the time down to the nanosecond also catches a rewrite with identical bytes, which
  // the comparison of contents above would let through.
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  // No temporary or lock file may be left in the record folder. With a single entry expected, the
  // unspecified order of the directory listing doesn't matter.
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir / "rec")) names.push_back(e.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{"catatan-tingkat.csv"});

  // One pupil only, and the page on standard output (the summary then on standard error).
  Outcome one = laporan({"--record=" + (dir / "rec").string(), "--pupil", "Budi", "-o", "-"});
  EXPECT_EQ(one.status, 0);
  EXPECT_EQ(one.out.rfind("<!DOCTYPE html>", 0), 0u);
  EXPECT_EQ(one.out.find(">Ani</a>"), std::string::npos);
  EXPECT_NE(one.err.find("Budi"), std::string::npos);

  // A filter that admits nothing still makes a page, which says so.
  Outcome none = laporan(
      {"--record", (dir / "rec").string(), "--from", "2027-01-01", "-o", out.string()});
  EXPECT_EQ(none.status, 0);
  EXPECT_NE(none.out.find("yang cocok dengan pilihan"), std::string::npos);
  // out already holds the page of the first run, so this also shows that an existing report is
  // replaced.
  EXPECT_NE(slurp(out).find("Tidak ada latihan yang cocok"), std::string::npos);
}

TEST(Command, FailuresAreStatus1AndWriteNothing) {
  kbtest::TempDir dir;
  Outcome missing = laporan({"--record", (dir / "none").string(), "-o", (dir / "l.html").string()});
  EXPECT_EQ(missing.status, kbreport::kExitFailed);
  EXPECT_NE(missing.err.find("folder catatan tidak ada"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir / "l.html"));

  // The folder exists now, and an empty one is accepted as a record, so the failure that follows
  // can come only from the output path.
  fs::create_directory(dir / "rec");
  Outcome unwritable = laporan(
      {"--record", (dir / "rec").string(), "-o", (dir / "no/such/dir/l.html").string()});
  EXPECT_EQ(unwritable.status, kbreport::kExitFailed);
  EXPECT_NE(unwritable.err.find("laporan gagal ditulis"), std::string::npos);

  // A directory where a record file should be is refused, not read.
  fs::create_directory(dir / "rec/catatan-jawaban.csv");
  Outcome odd = laporan({"--record", (dir / "rec").string(), "-o", (dir / "l.html").string()});
  EXPECT_EQ(odd.status, kbreport::kExitFailed);
  EXPECT_NE(odd.err.find("bukan berkas biasa"), std::string::npos);
  // The refusal comes before the page is created, so a failed run leaves no half-made report.
  EXPECT_FALSE(fs::exists(dir / "l.html"));
}

}  // namespace

namespace {

TEST(Command, TheDayOfTheReportFromSourceDateEpoch) {
  kbtest::TempDir dir;
  fs::create_directory(dir / "rec");
  const char* old = getenv("SOURCE_DATE_EPOCH");
  std::string saved = old ? old : "";
  setenv("SOURCE_DATE_EPOCH", "1798156800", 1);  // 2026-12-25 00:00:00 UTC
  Outcome r = laporan({"--record", (dir / "rec").string(), "-o", "-"});
  // Restored before the checks, so a failed one can't leave the fixed day behind for later tests.
  if (old) setenv("SOURCE_DATE_EPOCH", saved.c_str(), 1);
  else unsetenv("SOURCE_DATE_EPOCH");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("Dibuat 25 Desember 2026."), std::string::npos);
}

}  // namespace

namespace {

// The web page's entry: the same page as the command makes from the same files.
TEST(Entry, ReportHtmlFromTheTextsIsTheCommandsPage) {
  kbtest::TempDir dir;
  fs::create_directory(dir / "rec");
  // The level row has an empty nilai and ends with "esc" after 1 of 10 questions, and its one
  // answer is the row in the other text, joined to it by the same mulai and murid.
  const std::string levels =
      "\xEF\xBB\xBFmulai,murid,tingkat,jenis,susunan,jumlah_soal,dijawab,benar,nilai,detik,akhir\r\n"
      "2026-12-25T09:30:05+07:00,Ani,1,1,2,10,1,1,,5.0,esc\r\n";
  const std::string answers =
      "waktu,mulai,murid,tingkat,jenis,susunan,no,soal,jawaban_benar,jawaban,benar,detik,a,op,b,"
      "c,ditanya\r\n2026-12-25T09:30:09+07:00,2026-12-25T09:30:05+07:00,Ani,1,1,2,1,3 x 3 = ?,9,"
      "9,ya,3.5,3,x,3,9,c\r\n";
  dir.write("rec/catatan-tingkat.csv", levels);
  dir.write("rec/catatan-jawaban.csv", answers);
  // Fixes the command's day to the one put in made_on below; otherwise the two pages would differ
  // in the date they were made.
  setenv("SOURCE_DATE_EPOCH", "1798156800", 1);
  Outcome r = laporan({"--record", (dir / "rec").string(), "-o", "-"});
  unsetenv("SOURCE_DATE_EPOCH");
  kbreport::ReportOptions options;
  options.made_on = "2026-12-25";
  // Must be the same text as given to --record, because the page shows it and the comparison is
  // byte for byte.
  options.source = (dir / "rec").string();
  EXPECT_EQ(kbreport::report_html(levels, answers, options), r.out);
  // With "-o -" the page takes standard output, so the command's summary is found on the error
  // stream.
  EXPECT_EQ(kbreport::report_summary(levels, answers, options), r.err);

  // The flag, not the empty text, says that there is no answer file; an empty text with the flag
  // left on would stand for a file that exists but is empty.
  options.have_answers = false;
  EXPECT_NE(
      kbreport::report_html(levels, "", options).find("catatan-jawaban.csv</code> tidak ditemukan"),
      std::string::npos);
}

}  // namespace

// ---- Several sources: devices, copies, the page's ZIP files, the earlier place -------------

namespace {

const std::string kLevelsHeaderOld =
    "mulai,murid,tingkat,jenis,susunan,jumlah_soal,dijawab,benar,nilai,detik,akhir\r\n";
const std::string kLevelsHeader = kLevelsHeaderOld.substr(0, kLevelsHeaderOld.size() - 2) +
                                  ",perangkat,nama_perangkat\r\n";

// A level row of the current columns on `device` (empty: a row of the earlier columns).
std::string level_line(const std::string& murid, const std::string& mulai, int benar,
                       const std::string& device) {
  std::string row = mulai + "," + murid + ",1,1,2,10,10," + std::to_string(benar) +
                    ",1,30.0,selesai";
  return device.empty() ? row + "\r\n" : row + "," + device + ",PC " + device + "\r\n";
}

// The figures a teacher reads, per pupil: name, runs, answered, right.
std::vector<std::string> figures(const Report& r) {
  std::vector<std::string> out;
  for (const PupilFigures& p : r.pupils)
    out.push_back(p.name + " " + std::to_string(p.runs.size()) + " " + std::to_string(p.answered) +
                  " " + std::to_string(p.right));
  return out;
}

// A ZIP archive of entries stored (method 0) or deflated (8), as the page's "Kirim ke guru" makes.
std::string zip_of(const std::vector<std::pair<std::string, std::string>>& entries, bool deflate);

}  // namespace

TEST(Sources, SpellingsOfOnePupilDevicesAndRowsThatComeTwice) {
  kbreport::ReportOptions options;
  // Three devices; "Siti", "siti " and "SITI" are one pupil, shown as most rows spell her.
  const kbreport::RecordSource a{
      "a", kLevelsHeader + level_line("Siti", kT1, 9, "pc1") + level_line("Siti", kT2, 8, "pc1"),
      std::nullopt};
  const kbreport::RecordSource b{"b", kLevelsHeader + level_line("siti ", kT1, 7, "pc2"), {}};
  const kbreport::RecordSource c{
      "c", kLevelsHeader + level_line("SITI", kT3, 6, "pc3") + level_line("Budi", kT3, 5, "pc3"),
      std::nullopt};
  const Report once = kbreport::report_of_sources({a, b, c}, options);
  EXPECT_EQ(figures(once), (std::vector<std::string>{"Budi 1 10 5", "Siti 4 40 30"}));
  ASSERT_EQ(once.devices.size(), 3u);
  EXPECT_EQ(once.devices[0].label, "PC pc1");
  EXPECT_EQ(once.devices[0].rows, 2u);
  EXPECT_EQ(once.duplicate_rows, 0u);
  // The same level start on two devices is two runs (pc1 and pc2 at kT1 above); the same files
  // given again, or a device's file imported again with a row more, change no figure but that row.
  const Report twice = kbreport::report_of_sources({a, b, c, c, a, b}, options);
  EXPECT_EQ(figures(twice), figures(once));
  EXPECT_EQ(twice.duplicate_rows, 5u);
  kbreport::RecordSource grown = a;
  *grown.levels_csv += level_line("Siti", kT3, 10, "pc1");
  EXPECT_EQ(figures(kbreport::report_of_sources({a, b, c, grown}, options)),
            (std::vector<std::string>{"Budi 1 10 5", "Siti 5 50 40"}));
  // The page says which sources and devices it read.
  const std::string html = kbreport::report_html_of_sources({a, b, c}, options);
  for (const char* shown : {"<code>a</code>", "<code>c</code>", "PC pc2 <code>pc2</code>"})
    EXPECT_NE(html.find(shown), std::string::npos) << shown;
}

TEST(Sources, RowsOfTheEarlierColumnsReadBesideTheNewOnes) {
  // A file without the device's columns, and one where the earlier rows go on under a header of
  // the new columns: every row read, the earlier rows of no device.
  const kbreport::RecordSource old{"lama", kLevelsHeaderOld + level_line("Ani", kT1, 9, ""), {}};
  const kbreport::RecordSource mixed{
      "baru", kLevelsHeader + level_line("Ani", kT2, 8, "") + level_line("Ani", kT3, 7, "pc1"), {}};
  const Report r = kbreport::report_of_sources({old, mixed}, {});
  EXPECT_EQ(figures(r), (std::vector<std::string>{"Ani 3 30 24"}));
  EXPECT_EQ(r.level_file.damaged, 0u);
  ASSERT_EQ(r.devices.size(), 2u);
  EXPECT_EQ(r.devices[0].id, "pc1");
  EXPECT_EQ(r.devices[1].id, "");
  EXPECT_EQ(r.devices[1].rows, 2u);
}

TEST(Command, ReadsFoldersFilesAndThePagesZipFilesTogether) {
  kbtest::TempDir dir;
  // A class folder of two devices, a file of a third, and two pupils' ZIP files from the page
  // (one stored, one deflated), one of them also copied into the class folder.
  for (const char* folder : {"kelas/perangkat-pc1", "kelas/perangkat-pc2", "lain"})
    fs::create_directories(dir / folder);
  dir.write("kelas/perangkat-pc1/catatan-tingkat.csv",
            kLevelsHeader + level_line("Ani", kT1, 9, "pc1"));
  dir.write("kelas/perangkat-pc2/catatan-tingkat.csv",
            kLevelsHeader + level_line("Budi", kT1, 8, "pc2"));
  dir.write("lain/catatan-tingkat.csv", kLevelsHeader + level_line("ani", kT2, 7, "pc3"));
  const std::string answers =
      "waktu,mulai,murid,tingkat,jenis,susunan,no,soal,jawaban_benar,jawaban,benar,detik,a,op,b,"
      "c,ditanya,perangkat,nama_perangkat\r\n" +
      std::string(kT3) + "," + kT3 + ",Citra,1,1,1,1,3 x 4 = ?,12,12,ya,2.0,3,x,4,12,c,web1,HP\r\n";
  const std::string stored = zip_of(
      {{"catatan-tingkat.csv", kLevelsHeader + level_line("Citra", kT3, 6, "web1")},
       {"catatan-jawaban.csv", answers}},
      false);
  const std::string deflated = zip_of(
      {{"Dewi/catatan-tingkat.csv", kLevelsHeader + level_line("Dewi", kT3, 5, "web2")}}, true);
  dir.write("Citra-2026-12-03.zip", stored);
  dir.write("kelas/Citra-2026-12-03.zip", stored);
  dir.write("Dewi.ZIP", deflated);
  const fs::path out = dir / "laporan.html";
  Outcome r = laporan({"-o", out.string(), "--record", (dir / "kelas").string(),
                       (dir / "lain" / "catatan-tingkat.csv").string(),
                       (dir / "Citra-2026-12-03.zip").string(), (dir / "Dewi.ZIP").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* line : {"Ani ", "Budi ", "Citra ", "Dewi ", "5 perangkat", "2 baris ganda"})
    EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
  EXPECT_EQ(r.out.find("ani "), std::string::npos) << r.out;
  std::ifstream page(out);
  const std::string html((std::istreambuf_iterator<char>(page)), std::istreambuf_iterator<char>());
  EXPECT_NE(html.find("Citra-2026-12-03.zip</code>"), std::string::npos);
  // What is no record is refused with its name: another file, a damaged archive, nothing there.
  dir.write("catatan.txt", "mulai\r\n");
  dir.write("rusak.zip", stored.substr(0, stored.size() / 2));
  for (const char* bad : {"catatan.txt", "rusak.zip", "tidak-ada"}) {
    Outcome b = laporan({"-o", out.string(), (dir / bad).string()});
    EXPECT_EQ(b.status, kbreport::kExitFailed) << bad;
    EXPECT_NE(b.err.find(bad), std::string::npos) << b.err;
  }
}

TEST(Command, TheDefaultRecordAndTheEarlierPlaceAreReadTogether) {
  kbtest::TempDir dir;
  // The window's folder per device under kalibagi-catatan, and an earlier version's two files in
  // kalibagi (the data files' folder of a ~/.local install, which holds other things too).
  for (const char* folder : {"data/kalibagi-catatan/perangkat-pc1", "data/kalibagi/sub"})
    fs::create_directories(dir / folder);
  dir.write("data/kalibagi-catatan/perangkat-pc1/catatan-tingkat.csv",
            kLevelsHeader + level_line("Ani", kT2, 9, "pc1"));
  dir.write("data/kalibagi/catatan-tingkat.csv", kLevelsHeaderOld + level_line("Ani", kT1, 8, ""));
  dir.write("data/kalibagi/sub/catatan-tingkat.csv",
            kLevelsHeaderOld + level_line("X", kT1, 8, ""));
  const char* saved = std::getenv("XDG_DATA_HOME");
  const std::string keep = saved ? saved : "";
  setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
  Outcome r = laporan({"-o", (dir / "laporan.html").string()});
  if (saved) setenv("XDG_DATA_HOME", keep.c_str(), 1);
  else unsetenv("XDG_DATA_HOME");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Ani "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  2 "), std::string::npos) << "both runs of Ani\n" << r.out;
  EXPECT_EQ(r.out.find("X "), std::string::npos) << "only the earlier folder's own files\n"
                                                 << r.out;
}

namespace {

void put16(std::string& s, uint32_t v) {
  s.push_back(static_cast<char>(v & 0xff));
  s.push_back(static_cast<char>(v >> 8 & 0xff));
}
void put32(std::string& s, uint32_t v) {
  put16(s, v & 0xffff);
  put16(s, v >> 16);
}

// Deflate with fixed Huffman codes, literals only (RFC 1951 3.2.6): small, and enough for a
// reader that must inflate any valid stream.
std::string deflate_literals(const std::string& in) {
  std::string out;
  uint32_t bits = 0;
  int count = 0;
  auto put = [&](uint32_t value, int n) {  // LSB first
    bits |= value << count;
    count += n;
    while (count >= 8) {
      out.push_back(static_cast<char>(bits & 0xff));
      bits >>= 8;
      count -= 8;
    }
  };
  auto code = [&](uint32_t c, int n) {  // Huffman codes go MSB first
    uint32_t r = 0;
    for (int i = 0; i < n; ++i) r |= ((c >> i) & 1) << (n - 1 - i);
    put(r, n);
  };
  put(1, 1);  // final block
  put(1, 2);  // fixed codes
  for (unsigned char ch : in) {
    if (ch < 144) code(0x30 + ch, 8);
    else code(0x190 + (ch - 144), 9);
  }
  code(0, 7);  // end of block
  if (count) out.push_back(static_cast<char>(bits & 0xff));
  return out;
}

uint32_t crc32_of(const std::string& s) {
  uint32_t crc = 0xffffffff;
  for (unsigned char ch : s) {
    crc ^= ch;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320 & (0 - (crc & 1)));
  }
  return ~crc;
}

std::string zip_of(const std::vector<std::pair<std::string, std::string>>& entries, bool deflate) {
  std::string file, central;
  for (const auto& entry : entries) {
    const std::string& name = entry.first;
    const std::string& text = entry.second;
    const std::string data = deflate ? deflate_literals(text) : text;
    const uint32_t offset = static_cast<uint32_t>(file.size());
    auto header = [&](std::string& s, bool local) {
      put32(s, local ? 0x04034b50 : 0x02014b50);
      if (!local) put16(s, 20);
      put16(s, 20);
      put16(s, 0);
      put16(s, deflate ? 8 : 0);
      put32(s, 0);
      put32(s, crc32_of(text));
      put32(s, static_cast<uint32_t>(data.size()));
      put32(s, static_cast<uint32_t>(text.size()));
      put16(s, static_cast<uint32_t>(name.size()));
      put16(s, 0);
      if (!local) {
        put16(s, 0);
        put16(s, 0);
        put16(s, 0);
        put32(s, 0);
        put32(s, offset);
      }
      s += name;
    };
    header(file, true);
    file += data;
    header(central, false);
  }
  const uint32_t at = static_cast<uint32_t>(file.size());
  file += central;
  put32(file, 0x06054b50);
  put16(file, 0);
  put16(file, 0);
  put16(file, static_cast<uint32_t>(entries.size()));
  put16(file, static_cast<uint32_t>(entries.size()));
  put32(file, static_cast<uint32_t>(central.size()));
  put32(file, at);
  put16(file, 0);
  return file;
}

}  // namespace
