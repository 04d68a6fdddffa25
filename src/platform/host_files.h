// Host file calls beyond std::filesystem that differ between POSIX and Windows (wide-character
// paths there, so that any user name works).
#pragma once

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

namespace kbpc::host {

// std::fopen of a path (_wfopen on Windows, where a path is wide). Inline, so that code without
// the virtual PC can use it too.
inline std::FILE* open_file(const std::filesystem::path& path, const char* mode) {
#ifdef _WIN32
  const std::wstring wide_mode(mode, mode + std::char_traits<char>::length(mode));
  return _wfopen(path.c_str(), wide_mode.c_str());
#else
  return std::fopen(path.c_str(), mode);
#endif
}

#ifdef _WIN32
// The folder of the running program (empty when Windows does not say).
std::filesystem::path program_folder();
// True when a file portable.txt stands in the program's folder: a portable copy (a USB stick),
// which keeps the user's files beside itself.
bool portable_mode(const std::filesystem::path& program_folder);
// The folder of the user's own files (CONFIG.INI, the record): the program's folder in
// portable mode, else %APPDATA%\Kalibagi (the roaming application data the shell names);
// nullopt when neither is known.
std::optional<std::filesystem::path> user_folder();
#endif

}  // namespace kbpc::host
