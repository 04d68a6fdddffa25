// The host system's identity on Windows (see system.h).
#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>

#include <system_error>

#include "host/system.h"

namespace kbhost {

System host_system() { return System::kWindows; }

bool open_page(const std::filesystem::path& page) {
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(page, ec);
  return reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, L"open", absolute.c_str(), nullptr,
                                                 nullptr, SW_SHOWNORMAL)) > 32;
}

}  // namespace kbhost

#endif  // _WIN32
