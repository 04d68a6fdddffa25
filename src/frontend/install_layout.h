// Where a run's disk lives. Run from a build tree, the program's directory is the current one (or
// the one given), as one layer. Installed in P/bin, its data files are in P/share/kalibagi and
// the user's own files (CONFIG.INI) in $XDG_CONFIG_HOME/kalibagi, by default
// ~/.config/kalibagi, so nothing is ever written under P.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace kbfront {

struct DiskLayers {
  std::filesystem::path data;  // read-only data files
  std::filesystem::path user;  // read first, and the only place written
};

// The directory of the running executable; empty when the system does not say.
std::filesystem::path executable_directory();

// The data directory of a program installed with its executable in `exe_dir`, found by the
// installed layout's relative path (../share/kalibagi); nullopt when it is not there, as in a
// build tree, where the data files sit beside the executable.
std::optional<std::filesystem::path> installed_data_directory(const std::filesystem::path& exe_dir);

// Windows: the data files are beside the program (installed_data_directory gives exe_dir) and
// the user's directory (user_config_directory, which reads no variables there) is
// kbpc::host::user_folder(): %APPDATA%\Kalibagi, or exe_dir when portable.txt stands in it.

// The user's directory for the program: $XDG_CONFIG_HOME/kalibagi when that is an absolute path
// (a relative one is to be ignored), else HOME/.config/kalibagi; nullopt when there is no
// home either. Either argument may be null.
std::optional<std::filesystem::path> user_config_directory(const char* xdg_config_home,
                                                           const char* home);
// The environment variable of a name, or null (std::getenv in the programs).
using Environment = std::function<const char*(const char*)>;
// The same from an environment, with the password database's home when HOME is not set.
std::optional<std::filesystem::path> user_config_directory(const Environment& env);

// The disk of a run: `data_dir` (given on the command line) or else the installed data
// directory, under the user's directory; when neither is there, the current directory alone, as
// a build tree runs. Nullopt with a message when the user's directory cannot be named or lies in
// the data directory (links followed), which is never written.
std::optional<DiskLayers> choose_disk_layers(const std::optional<std::filesystem::path>& data_dir,
                                             const std::optional<std::filesystem::path>& installed,
                                             const std::optional<std::filesystem::path>& user,
                                             std::string& error);

}  // namespace kbfront
