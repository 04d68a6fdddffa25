#include "record/record_output.h"

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "record/csv.h"
#include "record/schema.h"

namespace kbrecord {

namespace fs = std::filesystem;

namespace {

// The line names the first `needed` columns (those every version of the file has).
template <typename Columns>
bool names_all(const std::vector<std::string>& fields, const Columns& columns, std::size_t needed) {
  return std::all_of(columns.begin(), columns.begin() + static_cast<std::ptrdiff_t>(needed),
                     [&](std::string_view name) {
                       return std::find(fields.begin(), fields.end(), name) != fields.end();
                     });
}

}  // namespace

bool is_record_header_line(std::string_view line) {
  line = line.substr(0, line.find_first_of("\r\n"));
  CsvReader reader(line);
  std::vector<std::string> fields;
  if (!reader.next(fields)) return false;
  return names_all(fields, kLevelColumns, kLevelColumnsNeeded) ||
         names_all(fields, kAnswerColumns, kAnswerColumnsNeeded);
}

bool is_record_file(const fs::path& file, const fs::path& record_dir) {
  std::error_code error;
  if (!record_dir.empty()) {
    for (std::string_view name : kFiles) {
      if (fs::equivalent(file, record_dir / name, error)) return true;
    }
  }
  if (!fs::is_regular_file(file, error)) return false;
  std::ifstream in(file, std::ios::binary);
  std::string head(4096, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<std::size_t>(in.gcount()));
  return is_record_header_line(head);
}

}  // namespace kbrecord
