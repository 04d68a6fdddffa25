// The few calls of the host system the virtual disk makes beyond std::filesystem, for POSIX
// and for Windows (wide-character paths there, so that any user name works).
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
// Puts what was written to `stream` (already flushed) on the disk: fsync, FlushFileBuffers.
bool sync_file(std::FILE* stream);
// This process's id, and whether a process of that id may still run (true when unsure).
long process_id();
bool process_may_run(long pid);
// Makes one directory, private to the user where the system has modes (0700); true when it
// was made or is there already.
bool make_private_directory_here(const std::filesystem::path& dir);

}  // namespace kbpc::host
