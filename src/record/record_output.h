// Outputs never replace the record: whether a file an output is about to replace is one of the
// record's files (by any name that reaches it), so that the report or a run can refuse it.
#pragma once

#include <filesystem>
#include <string_view>

namespace kbrecord {

// The line names every column of the level file or of the answer file (a byte-order mark, the
// order and further columns aside).
bool is_record_header_line(std::string_view line);

// `file` is one of the two files of `record_dir` (empty for none), the same file by any name, or
// a regular file whose first line is one of the record's headers.
bool is_record_file(const std::filesystem::path& file, const std::filesystem::path& record_dir);

}  // namespace kbrecord
