// Host file calls beyond std::filesystem that differ between POSIX and Windows (wide-character
// paths there, so that any user name works).
#pragma once

#include <cstdio>
#include <filesystem>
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

}  // namespace kbpc::host
