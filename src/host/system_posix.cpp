// The host system's identity on POSIX systems (see system.h).
#ifndef _WIN32
#include <unistd.h>

#include <array>

#include "host/system.h"

namespace kbhost {

System host_system() { return System::kPosix; }

bool open_page(const std::filesystem::path&) { return false; }

std::string computer_name() {
  std::array<char, 256> name{};
  if (gethostname(name.data(), name.size() - 1) != 0) return {};
  return name.data();
}

}  // namespace kbhost

#endif  // _WIN32
