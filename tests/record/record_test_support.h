// The record's CSV files read back as a spreadsheet would: RFC 4180 fields, CRLF rows, the
// byte-order mark noted and left out.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "recorder/recorder.h"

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

// A record sink that keeps the rows as the files would hold them (a new file: byte-order mark
// and header first); fails as told.
struct MemorySink final : kbrecord::RecordSink {
  std::map<std::string, std::string, std::less<>> files;
  std::error_code error;

  std::error_code append(std::string_view file, std::string_view row,
                         std::string_view header) override {
    if (error) return error;
    std::string& text = files[std::string(file)];
    if (text.empty()) text = "\xEF\xBB\xBF" + std::string(header);
    text += row;
    return {};
  }
  std::string place(std::string_view file) const override { return "/rec/" + std::string(file); }

  // The rows of a file without its header.
  std::vector<std::string> rows(std::string_view name) {
    std::vector<std::string> out;
    const std::string& text = files[std::string(name)];
    size_t at = text.find("\r\n");
    while (at != std::string::npos && at + 2 < text.size()) {
      const size_t end = text.find("\r\n", at + 2);
      out.push_back(text.substr(at + 2, end - at - 2));
      at = end;
    }
    return out;
  }
};

}  // namespace kbrecordtest
