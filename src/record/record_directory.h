// Where the record's files are kept by default, for the program that writes them and the report
// that reads them.
#pragma once

#include <filesystem>
#include <functional>

namespace kbrecord {

// $XDG_DATA_HOME/kalibagi, else ~/.local/share/kalibagi (relative XDG paths are ignored, as the
// XDG rules say); empty when neither can be had. On Windows the user's folder beside CONFIG.INI:
// %APPDATA%\Kalibagi, or the folder of a portable copy. `getenv` reads the environment.
std::filesystem::path default_record_directory(
    const std::function<const char*(const char*)>& getenv);
// The same from this process's environment.
std::filesystem::path default_record_directory();

}  // namespace kbrecord
