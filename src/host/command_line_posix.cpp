// The command line on POSIX systems (see command_line.h).
#ifndef _WIN32
#include "host/command_line.h"

namespace kbhost {

std::vector<std::string> program_arguments(int argc, char** argv) {
  if (argc < 1) return {};
  return {argv + 1, argv + argc};
}

}  // namespace kbhost

#endif  // _WIN32
