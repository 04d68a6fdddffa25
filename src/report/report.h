// The figures of the teacher's report, gathered from the record's rows: per pupil the runs, the
// answers and the share right, the level-1 fact grid, the questions missed at levels 2-4 and the
// certificates; then the report as one self-contained HTML page and as a short text summary.
// The same code serves the native kalibagi-laporan and the web page.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "report/facts.h"
#include "record/record_csv.h"

namespace kbreport {

// Which rows the report takes: one pupil (empty: all), and the local dates of the level's start,
// "YYYY-MM-DD", both ends included (empty: no bound). The pupil matches as pupil_key() does
// (whatever the case, spacing or Unicode normal form of the name).
struct Filter {
  bool one_pupil = false;
  std::string pupil;
  std::string from, to;

  bool admits(std::string_view murid, std::string_view mulai) const;
};

// How the figures judge: the fluency threshold in seconds, and the share right in per cent a
// finished run needs for a certificate.
struct Judging {
  double fluent_seconds = kDefaultFluentSeconds;
  int certificate_percent = kDefaultCertificatePercent;
};

struct Tally {
  int right = 0;
  int wrong = 0;
  int asked() const { return right + wrong; }
};

// Answers by speed: right within the threshold (fluent), right but slower, wrong.
struct SpeedTally {
  int fluent = 0, slow = 0, wrong = 0;
  int right() const { return fluent + slow; }
  int asked() const { return fluent + slow + wrong; }
};

// What a cell of the grid says, from its answers: half of them or more wrong: kWrong; else more
// than half fluent: kFluent; else kSlow. kNotAsked where a level could ask it, kCannotAsk where
// none can.
enum class CellState { kCannotAsk, kNotAsked, kFluent, kSlow, kWrong };
CellState cell_state(const SpeedTally& t, bool askable);

// One level run, joined from its level row (if it was written) and its answer rows by the
// pupil's name and the start time.
struct RunFigures {
  std::string mulai;
  int64_t start = 0;
  int tingkat = 0, jenis = 0, susunan = 0;
  // Answers and right answers: from the answer rows; a run without any takes its level row's.
  int answered = 0, right = 0;
  int fluent = 0;  // right within the threshold (answer rows only)
  bool has_multiplication = false, has_division = false;  // from its answer rows
  double seconds = 0;  // the level row's time, else the sum of its answers' times
  bool has_level_row = false;
  int jumlah_soal = 0, nilai = 0;
  std::string akhir;
  int level_right = 0;  // the level row's right answers
  // The share the result screen showed: right of the level's questions (unanswered ones are
  // not right), from the level row; a run without one: its answers.
  int questions() const { return has_level_row && jumlah_soal > 0 ? jumlah_soal : answered; }
  int screen_right() const { return has_level_row ? level_right : right; }
};

// A fact family a pupil (or the class) answered wrong, with the wrong answers typed.
struct MissedFact {
  Family family;
  std::string fact;  // family_text(family)
  int wrong = 0;
  int slow = 0;  // right but slower than the threshold
  int asked = 0;
  int pupils = 1;                                  // for the class: the pupils who missed it
  std::vector<std::pair<std::string, int>> typed;  // each wrong answer typed, how often
};

struct Certificate {
  std::string mulai;
  int tingkat = 0, jenis = 0, susunan = 0;
  int questions = 0, right = 0;
  bool multiplication = true, division = false;
};

struct PupilFigures {
  std::string name;              // "" for runs made without a name
  std::vector<RunFigures> runs;  // in order of their start
  int answered = 0, right = 0;
  int timed = 0, fluent = 0;  // answers with a time of their own (answer rows), fluent among them
  double seconds = 0;
  std::array<int, 5> runs_at_level{};  // [tingkat], index 0 unused
  // The times-table grid over every level that asks its facts: [row][column], 1-9 (see facts.h).
  std::array<std::array<SpeedTally, kGridSize + 1>, kGridSize + 1> grid{};
  // [tingkat]: the families missed, multiplications and divisions apart, most missed first
  // (more wrong answers, a larger share wrong, then in numeric order).
  std::array<std::vector<MissedFact>, 5> missed;
  std::vector<MissedFact> most_missed;    // all levels together, the three most missed
  std::vector<MissedFact> practise;       // the five to practise next: most missed, then slowest
  std::vector<Certificate> certificates;  // per level: its best run that reached its end
  bool needs_help = false;
  std::string help_reason;  // why, for the page ("" when not)
  const RunFigures* last_run() const { return runs.empty() ? nullptr : &runs.back(); }
};

// Who needs help: a pupil with answers whose share right is under kHelpRightPercent or whose
// share of fluent answers (of those with a time) is under kHelpFluentPercent.
constexpr int kHelpRightPercent = 80;
constexpr int kHelpFluentPercent = 50;

// A device whose rows the report took (the rows' perangkat; "" for rows of the earlier columns).
struct DeviceSeen {
  std::string id;
  std::string label;  // the label its rows give most often
  std::size_t rows = 0;
};

struct Report {
  Filter filter;
  Judging judging;
  std::vector<PupilFigures> pupils;      // by name, the nameless last
  std::vector<MissedFact> class_missed;  // the families most missed across the class (five)
  std::vector<std::string> other_names;  // with a pupil filter: the other names the record holds
  bool pupil_in_record = false;          // with a pupil filter: some row had the name
  kbrecord::ReadCounts level_file, answer_file;
  bool level_file_found = false, answer_file_found = false;
  std::size_t rows_filtered_out = 0;
  // The rows that came more than once (the same file given twice, a device's files imported
  // again), counted once: a row is the same row when every column the record writes is the same
  // (the device, the level's start, the pupil as spelled, the question's number, the time of the
  // answer and all the figures).
  std::size_t duplicate_rows = 0;
  std::vector<std::string> sources;  // the files and folders read, as named, in order
  std::vector<DeviceSeen> devices;   // by label, then id
};

// Gathers the figures row by row (the rows of both files in any order), then makes the report.
class ReportBuilder {
 public:
  explicit ReportBuilder(Filter filter = {}, Judging judging = {});
  void read_level_file(std::string_view text);
  void read_answer_file(std::string_view text);
  // Names a source the following files come from, for the page's list.
  void add_source(std::string name);
  // The files' rows are taken once each, however often they come (Report::duplicate_rows);
  // add() takes a row as it is.
  void add(const kbrecord::LevelRow& row);
  void add(const kbrecord::AnswerRow& row);
  Report finish();

 private:
  struct Run {
    RunFigures f;
    int answer_rows = 0, answer_right = 0, answer_fluent = 0;
    double answer_seconds = 0;
    bool has_answers = false;
  };
  struct FactCount {
    SpeedTally t;
    std::vector<std::pair<std::string, int>> typed;
  };
  struct Pupil {
    std::unordered_map<std::string, int> spellings;  // the names as typed, rows of each
    std::vector<Run> runs;
    std::unordered_map<std::string, std::size_t> run_at;  // by device and mulai
    std::array<std::array<SpeedTally, kGridSize + 1>, kGridSize + 1> grid{};
    std::array<std::unordered_map<Family, FactCount, FamilyHash>, 5> facts;
  };
  bool admits(const std::string& murid, std::string_view mulai);
  Run& run_of(const std::string& murid, const std::string& device, const std::string& mulai,
              Pupil*& pupil);
  // The pupil's key (kbrecord::pupil_key) of a name, worked out once per run of rows of it.
  const std::string& key_of(const std::string& murid);
  // False for a row of the files already taken (counted as a duplicate); otherwise notes it.
  bool first_time(uint64_t a, uint64_t b);
  void count_device(const std::string& device, const std::string& label);

  Report report_;
  std::unordered_map<std::string, Pupil> pupils_;
  std::string pupil_key_;   // of the filter's pupil
  std::string last_murid_;  // the last name the filter was asked about, and its answer
  bool last_match_ = false, last_asked_ = false;
  std::unordered_map<std::string, bool> names_seen_;  // with a pupil filter: every name met
  std::string key_murid_, key_;                       // key_of's last name and its key
  bool key_asked_ = false;
  struct IdentityHash {
    std::size_t operator()(const std::pair<uint64_t, uint64_t>& id) const {
      return static_cast<std::size_t>(id.first);
    }
  };
  std::unordered_set<std::pair<uint64_t, uint64_t>, IdentityHash> seen_;  // rows' identities
  struct DeviceCount {
    std::size_t rows = 0;
    std::unordered_map<std::string, std::size_t> labels;
  };
  std::unordered_map<std::string, DeviceCount> devices_;
};

// Share right in whole per cent, rounded half up; 0 for no answers.
int percent(int right, int answered);

struct HtmlOptions {
  std::string made_on;  // the date the report is made, "YYYY-MM-DD" (shown on the page)
  std::string source;   // where the record was read, shown on the page ("" for none)
  // The page for a pupil's parents instead of the class's: per pupil one A4 page of figures,
  // the chart, the five facts to practise next and a line to sign (then the certificates).
  bool parent_page = false;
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
  Judging judging;
};
std::string report_html(std::string_view levels_csv, std::string_view answers_csv,
                        const ReportOptions& options);
// The summary of the same report (render_summary).
std::string report_summary(std::string_view levels_csv, std::string_view answers_csv,
                           const ReportOptions& options);

// One source of a report of several: a device's folder, a file the web page shared, a browser's
// own record. `name` is shown on the page; either file may be absent.
struct RecordSource {
  std::string name;
  std::optional<std::string> levels_csv;   // catatan-tingkat.csv's text
  std::optional<std::string> answers_csv;  // catatan-jawaban.csv's text
};
// The report of all the sources merged (rows that come twice counted once, pupils matched by
// pupil_key and shown under their most used spelling), the same page kalibagi-laporan writes of
// several folders; `options.source` and have_* are not used (the page lists the sources).
Report report_of_sources(const std::vector<RecordSource>& sources, const ReportOptions& options);
std::string report_html_of_sources(const std::vector<RecordSource>& sources,
                                   const ReportOptions& options);
std::string report_summary_of_sources(const std::vector<RecordSource>& sources,
                                      const ReportOptions& options);

// The short summary for a terminal: per pupil the runs, levels, answers and share right.
std::string render_summary(const Report& report);

// "25 Desember 2026" for "2026-12-25..." (the text itself when it is no date).
std::string indonesian_date(std::string_view iso);
// "25 Desember 2026, 09.30" for "2026-12-25T09:30:05+07:00" (the local time as written).
std::string indonesian_date_time(std::string_view iso);
// "A x B = ?", or "A x B = ? dan A : B = ?" for a run that held both operations.
std::string kind_text(int jenis, bool multiplication, bool division);
// "1 jam 5 menit", "3 menit 20 detik", "45 detik".
std::string duration_text(double seconds);
const char* level_name(int tingkat);   // "Satuan (0-9)" ...
const char* kind_name(int jenis);      // "A x B = ?" ...
const char* layout_name(int susunan);  // "Menurun" ...

}  // namespace kbreport
