// Reading the record's two CSV files (catatan-tingkat.csv, one row per level run, and
// catatan-jawaban.csv, one row per judged answer) into typed rows. The reader takes the files as
// written by any version: a byte-order mark or none, CRLF or LF, columns found by their header
// name (extra ones ignored, a header repeated further down taken again), and a damaged row
// (cut short, a field that does not parse) skipped and counted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kbreport {

// Splits RFC 4180 text into records. Fields are quoted with '"' and a quote inside is doubled;
// a quoted field may hold commas and line breaks. A record that turns out damaged can be
// dropped with resync(), which goes on at the line after the one the record started on, so a
// row cut by a crash inside a quoted field does not swallow the rows after it.
class CsvReader {
 public:
  explicit CsvReader(std::string_view text);
  // Reads the next record into `fields` (reused, so no allocation once warm). False at the end.
  bool next(std::vector<std::string>& fields);
  // True when the record just read broke the quoting rules (a stray quote, no closing quote).
  bool malformed() const { return malformed_; }
  // Drops the record just read: reading goes on at the start of its second line, if it had one.
  void resync();
  // 1-based line of the start of the record just read.
  std::size_t line() const { return line_; }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
  std::size_t start_ = 0;
  std::size_t line_ = 0;
  std::size_t next_line_ = 1;
  bool malformed_ = false;
};

// Seconds since 1970-01-01 UTC of a time as the record writes it, ISO 8601 with seconds and a
// UTC offset ("2026-12-25T09:30:05+07:00", also "Z"). False when `text` is not such a time.
bool parse_iso_time(std::string_view text, int64_t& seconds);

// A pupil's name as stored, with the one leading "'" that guards a spreadsheet taken off again
// (only when the character after it is one of = + - @ TAB CR).
std::string unguard_name(std::string_view field);

struct LevelRow {
  std::string mulai;  // start time as written (joins the answer rows)
  int64_t start = 0;  // the same in seconds since 1970 UTC
  std::string murid;
  int tingkat = 0;      // 1-4
  int jenis = 0;        // 1 result asked, 2 factor asked
  int susunan = 0;      // 1 Menurun, 2 Mendatar
  int jumlah_soal = 0;  // questions of the level
  int dijawab = 0;      // answers judged
  int benar = 0;        // right answers
  int nilai = 0;        // score band 1-4, 0 when the level did not reach its end
  double detik = 0;     // virtual seconds from the level's start to its end
  std::string akhir;    // selesai | esc | berhenti (another word from a later version is kept)
};

struct AnswerRow {
  std::string mulai;
  int64_t start = 0;
  std::string murid;
  int tingkat = 0, jenis = 0, susunan = 0;
  int no = 0;
  std::string soal;  // the question as shown, "7 x ? = 56"
  bool benar = false;
  std::string jawaban;  // the answer typed, as written
  double detik = 0;
  int64_t a = 0, b = 0, c = 0;  // the question is a op b = c
  char op = 'x';                // 'x' or ':'
  char ditanya = 'c';           // 'a', 'b' or 'c'
};

struct ReadCounts {
  std::size_t rows = 0;     // rows taken
  std::size_t damaged = 0;  // rows skipped as damaged
  bool header = false;      // a header with every column needed was found
};

// Reads one file's text, handing each good row to `take`. A text without a usable header
// counts every record as damaged.
ReadCounts read_level_rows(std::string_view text, const std::function<void(const LevelRow&)>& take);
ReadCounts read_answer_rows(std::string_view text,
                            const std::function<void(const AnswerRow&)>& take);

}  // namespace kbreport
