// The figures of the teacher's report, gathered from the record's rows: per pupil the runs, the
// answers and the share right, the level-1 fact grid, the questions missed at levels 2-4 and the
// certificates; then the report as one self-contained HTML page and as a short text summary.
// The same code serves the native kalibagi-laporan and the web page.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "record/record_csv.h"

namespace kbreport {

// Which rows the report takes: one pupil (empty: all), and the local dates of the level's start,
// "YYYY-MM-DD", both ends included (empty: no bound).
struct Filter {
  bool one_pupil = false;
  std::string pupil;
  std::string from, to;

  bool admits(std::string_view murid, std::string_view mulai) const;
};

struct Tally {
  int right = 0;
  int wrong = 0;
  int asked() const { return right + wrong; }
};

// One level run, joined from its level row (if it was written) and its answer rows by the
// pupil's name and the start time.
struct RunFigures {
  std::string mulai;
  int64_t start = 0;
  int tingkat = 0, jenis = 0, susunan = 0;
  // Answers and right answers: from the answer rows; a run without any takes its level row's.
  int dijawab = 0, benar = 0;
  double seconds = 0;  // the level row's time, else the sum of its answers' times
  bool has_level_row = false;
  int jumlah_soal = 0, nilai = 0;
  std::string akhir;
};

struct MissedFact {
  std::string fact;  // "12 x 3 = 36", the question whichever place was asked
  int wrong = 0;
  int asked = 0;
};

struct Certificate {
  std::string mulai;
  int tingkat = 0, jenis = 0, susunan = 0;
  int jumlah_soal = 0, benar = 0;
};

struct PupilFigures {
  std::string name;              // "" for runs made without a name
  std::vector<RunFigures> runs;  // in order of their start
  int dijawab = 0, benar = 0;
  double seconds = 0;
  std::array<int, 5> runs_at_level{};  // [tingkat], index 0 unused
  // Level 1: [a][b] counts the fact a x b. A division a : b = c stands for the multiplication
  // b x c = a, so it counts in row b (the divisor), column c (the quotient).
  std::array<std::array<Tally, 10>, 10> grid{};
  std::array<std::vector<MissedFact>, 5> missed;  // [tingkat], levels 2-4: most missed first
  std::vector<MissedFact> most_missed;            // all levels, the three most missed
  std::vector<Certificate> certificates;          // per level: its best run that reached its end
  const RunFigures* last_run() const { return runs.empty() ? nullptr : &runs.back(); }
};

struct Report {
  Filter filter;
  std::vector<PupilFigures> pupils;  // by name, the nameless last
  kbrecord::ReadCounts level_file, answer_file;
  bool level_file_found = false, answer_file_found = false;
  std::size_t rows_filtered_out = 0;
};

// Gathers the figures row by row (the rows of both files in any order), then makes the report.
class ReportBuilder {
 public:
  explicit ReportBuilder(Filter filter = {});
  void read_level_file(std::string_view text);
  void read_answer_file(std::string_view text);
  void add(const kbrecord::LevelRow& row);
  void add(const kbrecord::AnswerRow& row);
  Report finish();

 private:
  struct Run {
    RunFigures f;
    int answer_rows = 0, answer_right = 0;
    double answer_seconds = 0;
    bool has_answers = false;
  };
  struct Pupil {
    std::vector<Run> runs;
    std::unordered_map<std::string, std::size_t> run_at;  // by mulai
    std::array<std::array<Tally, 10>, 10> grid{};
    std::array<std::unordered_map<std::string, Tally>, 5> facts;
  };
  Run& run_of(const std::string& murid, const std::string& mulai, Pupil*& pupil);

  Report report_;
  std::unordered_map<std::string, Pupil> pupils_;
  std::string key_;
};

// Share right in whole per cent, rounded half up; 0 for no answers.
int percent(int right, int answered);

struct HtmlOptions {
  std::string made_on;  // the date the report is made, "YYYY-MM-DD" (shown on the page)
  std::string source;   // where the record was read, shown on the page ("" for none)
};

// The report as one self-contained HTML page.
std::string render_html(const Report& report, const HtmlOptions& options);

// The report of the record's two files as their texts (either may be empty: a file not
// there), the same page kalibagi-laporan writes; for the web page, which keeps the rows itself.
struct ReportOptions {
  Filter filter;
  std::string made_on;  // as in HtmlOptions
  std::string source;
  bool have_levels = true, have_answers = true;  // false: that file is not there at all
};
std::string report_html(std::string_view levels_csv, std::string_view answers_csv,
                        const ReportOptions& options);
// The summary of the same report (render_summary).
std::string report_summary(std::string_view levels_csv, std::string_view answers_csv,
                           const ReportOptions& options);

// The short summary for a terminal: per pupil the runs, levels, answers and share right.
std::string render_summary(const Report& report);

// "25 Desember 2026" for "2026-12-25..." (the text itself when it is no date).
std::string indonesian_date(std::string_view iso);
// "1 jam 5 menit", "3 menit 20 detik", "45 detik".
std::string duration_text(double seconds);
const char* level_name(int tingkat);   // "Satuan (0-9)" ...
const char* kind_name(int jenis);      // "A x B = ?" ...
const char* layout_name(int susunan);  // "Menurun" ...

}  // namespace kbreport
