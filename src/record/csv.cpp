#include "record/csv.h"

#include <algorithm>
#include <cstring>

namespace kbrecord {

namespace {

bool guarded_start(std::string_view text) {
  const std::size_t first = text.find_first_not_of('\'');
  return first != std::string_view::npos &&
         kFormulaStarters.find(text[first]) != std::string_view::npos;
}

}  // namespace

bool begins_with_guard(std::string_view text) {
  return text.size() >= 2 && text[0] == '\'' && guarded_start(text.substr(1));
}

std::string csv_field(std::string_view text) {
  const bool formula = guarded_start(text);
  const bool quote = formula || text.find_first_of(",\"\r\n") != std::string_view::npos;
  if (!quote) return std::string(text);
  std::string out = "\"";
  if (formula) out += '\'';
  for (char c : text) {
    out += c;
    if (c == '"') out += '"';
  }
  out += '"';
  return out;
}

std::string csv_row(const std::vector<std::string>& fields) {
  std::string row;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) row += ',';
    row += csv_field(fields[i]);
  }
  row += "\r\n";
  return row;
}

std::string unguard_field(std::string_view field, bool quoted) {
  if (quoted && begins_with_guard(field)) field.remove_prefix(1);
  return std::string(field);
}

namespace {

// Appends no more than one byte past kMaxFieldBytes: enough to know the field is too long.
void append_bounded(std::string& field, const char* bytes, std::size_t size) {
  const std::size_t room = field.size() > kMaxFieldBytes ? 0 : kMaxFieldBytes + 1 - field.size();
  field.append(bytes, size < room ? size : room);
}

}  // namespace

CsvReader::CsvReader(std::string_view text, bool unguard) : text_(text), unguard_(unguard) {
  if (text_.substr(0, kBom.size()) == kBom) pos_ = kBom.size();
}

bool CsvReader::next(std::vector<std::string>& fields) {
  malformed_ = false;
  too_large_ = false;
  if (pos_ >= text_.size()) return false;
  start_ = pos_;
  line_ = next_line_;
  std::size_t used = 0;
  auto new_field = [&]() -> std::string& {
    if (used == fields.size()) fields.emplace_back();
    std::string& f = fields[used++];
    f.clear();
    return f;
  };
  const std::size_t n = text_.size();
  const char* s = text_.data();
  for (;;) {
    std::string& field = new_field();
    const bool quoted = pos_ < n && s[pos_] == '"';
    if (quoted) {
      ++pos_;
      for (;;) {
        const void* q = std::memchr(s + pos_, '"', n - pos_);
        if (!q) {  // no closing quote: the rest of the text is this field
          append_bounded(field, s + pos_, n - pos_);
          pos_ = n;
          malformed_ = true;
          break;
        }
        std::size_t at = static_cast<std::size_t>(static_cast<const char*>(q) - s);
        append_bounded(field, s + pos_, at - pos_);
        pos_ = at + 1;
        if (pos_ < n && s[pos_] == '"') {
          field.push_back('"');
          ++pos_;
          continue;
        }
        break;
      }
      if (unguard_ && begins_with_guard(field)) field.erase(0, 1);
    }
    // Unquoted text, or what follows a closing quote (which should be nothing).
    std::size_t end = pos_;
    while (end < n && s[end] != ',' && s[end] != '\n' && s[end] != '\r') ++end;
    if (end > pos_) {
      if (quoted || std::memchr(s + pos_, '"', end - pos_)) malformed_ = true;
      append_bounded(field, s + pos_, end - pos_);
    }
    pos_ = end;
    if (field.size() > kMaxFieldBytes || used > kMaxRecordFields) {
      // Past the bounds: the rest of the line is skipped, not kept.
      too_large_ = malformed_ = true;
      const void* eol = std::memchr(s + pos_, '\n', n - pos_);
      pos_ = eol ? static_cast<std::size_t>(static_cast<const char*>(eol) - s) + 1 : n;
      break;
    }
    if (pos_ < n && s[pos_] == ',') {
      ++pos_;
      continue;
    }
    if (pos_ < n && s[pos_] == '\r') ++pos_;
    if (pos_ < n && s[pos_] == '\n') ++pos_;
    break;
  }
  fields.resize(used);
  next_line_ = line_ + static_cast<std::size_t>(std::count(s + start_, s + pos_, '\n'));
  if (pos_ == n && pos_ > start_ && s[pos_ - 1] != '\n') ++next_line_;
  return true;
}

void CsvReader::resync() {
  std::size_t eol = text_.find('\n', start_);
  if (eol == std::string_view::npos || eol + 1 >= pos_) return;
  pos_ = eol + 1;
  next_line_ = line_ + 1;
}

}  // namespace kbrecord
