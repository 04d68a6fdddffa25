// The record's CSV files read back as a spreadsheet would: RFC 4180 fields, CRLF rows, the
// byte-order mark noted and left out.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace kbrecordtest {

// Turns a file's bytes into a header and rows in one pass over the characters, holding only the
// field, the row and whether a quote is open. read_csv chains read_bytes and parse_csv and adds
// the test's expectations; parse_csv alone reports trouble only through well_formed, so the caller
// must look at it.
inline std::string read_bytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Csv {
  bool bom = false;
  std::vector<std::string> header;
  std::vector<std::vector<std::string>> rows;
  bool well_formed = true;  // every row ends in CRLF, quotes balanced
};

inline Csv parse_csv(std::string text) {
  Csv csv;
  if (text.rfind("\xEF\xBB\xBF", 0) == 0) {
    csv.bom = true;
    text.erase(0, 3);
  }
  std::vector<std::vector<std::string>> lines;
  std::vector<std::string> row;
  std::string field;
  bool quoted = false, any = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field += c;
      }
      continue;
    }
    any = true;
    if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      row.push_back(field);
      field.clear();
    } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      row.push_back(field);
      lines.push_back(row);
      row.clear();
      field.clear();
      any = false;
      ++i;
    } else if (c == '\n' || c == '\r') {
      // A break that is not CRLF is dropped and the row goes on: "a\nb" reads as the one field
      // "ab".
      csv.well_formed = false;
    } else {
      field += c;
    }
  }
  // A last row without its CRLF leaves `any` set; that row is left out of rows, not kept in part.
  if (quoted || any) csv.well_formed = false;
  if (!lines.empty()) {
    csv.header = lines.front();
    csv.rows.assign(lines.begin() + 1, lines.end());
  }
  return csv;
}

// A missing file fails the test without stopping it: the caller gets no header and no rows, so
// sizes need an ASSERT before indexing.
inline Csv read_csv(const std::filesystem::path& file) {
  EXPECT_TRUE(std::filesystem::exists(file)) << file;
  Csv csv = parse_csv(read_bytes(file));
  EXPECT_TRUE(csv.well_formed) << file;
  return csv;
}

}  // namespace kbrecordtest
