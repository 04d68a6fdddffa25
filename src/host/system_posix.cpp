// The host system's identity on POSIX systems (see system.h).
#ifndef _WIN32
#include "host/system.h"

namespace kbhost {

System host_system() { return System::kPosix; }

bool open_page(const std::filesystem::path&) { return false; }

}  // namespace kbhost

#endif  // _WIN32
