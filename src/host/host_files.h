// Host file calls beyond std::filesystem that differ between systems. On Windows a path is wide,
// so that any user name works; the text of a command line or of the environment is UTF-8 (the
// programs read their arguments as such), so a path is made from it and told in it through these
// calls, never through std::filesystem::path's narrow conversions (the ANSI code page there).
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace kbhost {

// std::fopen of a path (_wfopen on Windows).
std::FILE* open_file(const std::filesystem::path& path, const char* mode);

// The path named by UTF-8 text: an argument, an environment variable. On POSIX systems the bytes
// are the name; on Windows they are decoded to the wide name (a byte that is not UTF-8 stands
// for U+FFFD).
std::filesystem::path path_from_utf8(std::string_view text);

// A path's name as UTF-8 text, for messages and pages (the inverse of path_from_utf8).
std::string utf8_from_path(const std::filesystem::path& path);

}  // namespace kbhost
