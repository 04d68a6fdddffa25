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

std::string computer_name() {
  wchar_t name[MAX_COMPUTERNAME_LENGTH + 1];
  DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
  if (!GetComputerNameW(name, &size) || size == 0) return {};
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, name, static_cast<int>(size), nullptr, 0,
                                        nullptr, nullptr);
  std::string text(static_cast<std::size_t>(bytes > 0 ? bytes : 0), '\0');
  if (bytes > 0) {
    WideCharToMultiByte(CP_UTF8, 0, name, static_cast<int>(size), text.data(), bytes, nullptr,
                        nullptr);
  }
  return text;
}

}  // namespace kbhost

#endif  // _WIN32
