// Host file calls on POSIX systems (see host_files.h): a name is its bytes.
#ifndef _WIN32
#include "host/host_files.h"

namespace kbhost {

std::FILE* open_file(const std::filesystem::path& path, const char* mode) {
  return std::fopen(path.c_str(), mode);
}

std::filesystem::path path_from_utf8(std::string_view text) {
  return std::filesystem::path(std::string(text));
}

std::string utf8_from_path(const std::filesystem::path& path) { return path.string(); }

}  // namespace kbhost

#endif  // _WIN32
