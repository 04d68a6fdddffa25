// Host file calls on Windows (see host_files.h): wide names, converted from and to UTF-8 by
// Windows' own tables.
#ifdef _WIN32
#include <windows.h>

#include <climits>

#include "host/host_files.h"

namespace kbhost {

std::FILE* open_file(const std::filesystem::path& path, const char* mode) {
  const std::wstring wide_mode(mode, mode + std::char_traits<char>::length(mode));
  return _wfopen(path.c_str(), wide_mode.c_str());
}

std::filesystem::path path_from_utf8(std::string_view text) {
  if (text.empty() || text.size() > INT_MAX) return {};
  const int length = static_cast<int>(text.size());
  const int wide_length = MultiByteToWideChar(CP_UTF8, 0, text.data(), length, nullptr, 0);
  if (wide_length <= 0) return {};
  std::wstring wide(static_cast<size_t>(wide_length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), length, wide.data(), wide_length);
  return std::filesystem::path(wide);
}

std::string utf8_from_path(const std::filesystem::path& path) {
  const std::wstring& wide = path.native();
  if (wide.empty() || wide.size() > INT_MAX) return {};
  const int length = static_cast<int>(wide.size());
  const int utf8_length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, nullptr, 0, nullptr,
                                              nullptr);
  if (utf8_length <= 0) return {};
  std::string text(static_cast<size_t>(utf8_length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, text.data(), utf8_length, nullptr, nullptr);
  return text;
}

}  // namespace kbhost

#endif  // _WIN32
