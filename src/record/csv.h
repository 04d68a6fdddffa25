// The record's CSV (RFC 4180): the field writer with its guard against spreadsheet formulas, the
// guard's inverse, and the reader that splits a file's text into records.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kbrecord {

// The characters a field may not begin with as written, lest a spreadsheet take it for a formula.
inline constexpr std::string_view kFormulaStarters = "=+-@\t\r";
// What the record's files begin with: UTF-8's byte-order mark.
inline constexpr std::string_view kBom = "\xEF\xBB\xBF";

// One field: quoted with '"' doubled when it holds , " CR or LF; a field that begins with one of
// kFormulaStarters, or with apostrophes and then one, gets a leading ' (the guard) and is quoted,
// so that no spreadsheet takes it for a formula and a name that begins with ' is told apart.
std::string csv_field(std::string_view text);
// The text begins with the guard: a ' before what csv_field guards.
bool begins_with_guard(std::string_view text);
// The fields joined with commas, ending in CRLF.
std::string csv_row(const std::vector<std::string>& fields);
// A field as read with csv_field's guard taken off again: the one leading ' of a quoted field
// when apostrophes and one of kFormulaStarters follow it. An unquoted field is never guarded.
std::string unguard_field(std::string_view field, bool quoted = true);

// Splits RFC 4180 text into records. Fields are quoted with '"' and a quote inside is doubled;
// a quoted field may hold commas and line breaks. A record that turns out damaged can be
// dropped with resync(), which goes on at the line after the one the record started on, so a
// row cut by a crash inside a quoted field does not swallow the rows after it.
// The reader's bounds on one record, so that a damaged file (a line of a million commas, a quote
// never closed) costs little more memory than its text: a record past them is skipped whole (to
// the end of its line) and told by too_large().
inline constexpr std::size_t kMaxFieldBytes = 64 * 1024;
inline constexpr std::size_t kMaxRecordFields = 1024;

class CsvReader {
 public:
  // With `unguard`, each quoted field comes with csv_field's guard taken off (unguard_field).
  explicit CsvReader(std::string_view text, bool unguard = false);
  // Reads the next record into `fields` (reused, so no allocation once warm). False at the end.
  bool next(std::vector<std::string>& fields);
  // True when the record just read broke the quoting rules (a stray quote, no closing quote).
  bool malformed() const { return malformed_; }
  // True when the record just read went past kMaxFieldBytes or kMaxRecordFields: its fields are
  // not all there, and reading goes on at the line after the one it went past them on.
  bool too_large() const { return too_large_; }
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
  bool too_large_ = false;
  bool unguard_ = false;
};

}  // namespace kbrecord
