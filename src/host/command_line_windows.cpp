// The command line on Windows (see command_line.h): the wide one the process was started with,
// each argument converted to UTF-8.
#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>

#include "host/command_line.h"
#include "host/host_files.h"

namespace kbhost {

std::vector<std::string> program_arguments(int argc, char** argv) {
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!wide) {
    if (argc < 1) return {};
    return {argv + 1, argv + argc};
  }
  std::vector<std::string> args;
  for (int i = 1; i < count; ++i) args.push_back(utf8_from_path(std::filesystem::path(wide[i])));
  LocalFree(wide);
  return args;
}

}  // namespace kbhost

#endif  // _WIN32
