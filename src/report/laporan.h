// kalibagi-laporan: reads the record's CSV files, writes the report page and prints a short
// summary. The whole command is this function, so that its tests run it in-process.
#pragma once

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace kbreport {

// Exit statuses.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;  // the record could not be read or the report not written
constexpr int kExitUsage = 2;   // a wrong command line

// Runs the command with `args` (without the program's name). The report goes to its file (or
// to `out` for "-o -"), the summary and messages to `out` and `err`. The page replaces its file
// whole (kbhost::write_file_replacing: never half written, readable by the user alone).
int laporan_main(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace kbreport
