// The host system's identity on POSIX systems (see system.h).
#include "host/system.h"

#ifndef _WIN32

namespace kbhost {

System host_system() { return System::kPosix; }

bool open_page(const std::filesystem::path&) { return false; }

}  // namespace kbhost

#endif  // _WIN32
