// Where the record's files are kept by default, for the program that writes them and the report
// that reads them, and the folder of one device in a record folder.
#pragma once

#include <filesystem>
#include <functional>
#include <string_view>

namespace kbrecord {

// $XDG_DATA_HOME/kalibagi-catatan, else ~/.local/share/kalibagi-catatan (relative XDG paths are
// ignored, as the XDG rules say); empty when neither can be had. Never the folder of the
// program's data files (share/kalibagi), whatever the prefix. On Windows the folder catatan in
// the user's folder beside CONFIG.INI: %APPDATA%\Kalibagi\catatan, or in a portable copy's
// folder. `getenv` reads the environment.
std::filesystem::path default_record_directory(
    const std::function<const char*(const char*)>& getenv);
// The same from this process's environment.
std::filesystem::path default_record_directory();

// Where earlier versions kept the record ($XDG_DATA_HOME/kalibagi; %APPDATA%\Kalibagi): the
// report still reads the two files found there, so that nothing written before is lost.
std::filesystem::path earlier_record_directory(
    const std::function<const char*(const char*)>& getenv);
std::filesystem::path earlier_record_directory();

// The folder of one device in a record folder: DIR/perangkat-ID. Every device writes its own,
// so that no two devices ever append to one file of a shared folder.
std::filesystem::path device_record_directory(const std::filesystem::path& record_dir,
                                              std::string_view device_id);

}  // namespace kbrecord
