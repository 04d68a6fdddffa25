// Where the program and the user's own files are on this computer. POSIX systems follow the XDG
// base directories: the settings (CONFIG.INI, the class list murid.txt, the device's perangkat.txt)
// in $XDG_CONFIG_HOME/kalibagi (default ~/.config/kalibagi), the record in
// $XDG_DATA_HOME/kalibagi-catatan (default ~/.local/share/kalibagi-catatan). Windows keeps both in %APPDATA%\Kalibagi (the roaming
// application data the shell names), or in the program's own folder when a file portable.txt
// stands there (a portable copy on a USB stick). Paths are wide on Windows: any user name works.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace kbhost {

// The environment variable of a name, or null (std::getenv in the programs). Windows reads no
// variables through it: the shell names the folders there.
using Environment = std::function<const char*(const char*)>;

// The folder of the running program; empty when the system does not say.
std::filesystem::path program_folder();

// True when the program is a portable copy that keeps the user's files in its own folder
// (Windows, portable.txt beside the program); never on POSIX systems.
bool portable_copy();

// The XDG rule for the settings: $XDG_CONFIG_HOME/kalibagi when that is an absolute path (a
// relative one is to be ignored), else HOME/.config/kalibagi; nullopt when there is no home
// either. Either argument may be null.
std::optional<std::filesystem::path> user_config_directory(const char* xdg_config_home,
                                                           const char* home);
// The folder of the user's settings: on POSIX the rule above from the environment, with the
// password database's home when HOME is not set; on Windows %APPDATA%\Kalibagi or the portable
// copy's folder. Nullopt when none is known.
std::optional<std::filesystem::path> user_config_directory(const Environment& env);

// The folder of the user's record: on POSIX $XDG_DATA_HOME/kalibagi-catatan, or
// HOME/.local/share/kalibagi-catatan (each only when absolute); on Windows the folder catatan in
// the settings' folder. Never the folder of the program's data files, whatever the prefix (an
// install into ~/.local puts those in ~/.local/share/kalibagi). Empty when none is known.
std::filesystem::path user_data_directory(const Environment& env);
// Where versions before the per-device record kept it: $XDG_DATA_HOME/kalibagi (POSIX), the
// settings' folder (Windows). Only read from now on. Empty when none is known.
std::filesystem::path earlier_data_directory(const Environment& env);
// The base folder the record's folder is named in: $XDG_DATA_HOME (or HOME/.local/share) on
// POSIX, the settings' folder on Windows; for the check that it is not the installed prefix.
std::filesystem::path user_data_base(const Environment& env);

// Makes a folder or file of the user's record the user's own before it is written, when it is
// there: refused (a message in `error`, false) when another user owns it; the permissions others
// have removed when they have any (`group_may_read`: the group keeps read and, on a folder, search:
// a class folder shared with the teacher), told in `notice`. Missing is fine. On Windows nothing
// (the user's profile is the user's alone).
bool claim_own(const std::filesystem::path& path, bool group_may_read, std::string& notice,
               std::string& error);
// True when the folder is open to its group or others (a class folder shared by design).
bool shared_by_mode(const std::filesystem::path& dir);

// Why user_config_directory found none, for a message.
std::string no_settings_folder_reason();

// True when a CONFIG.INI beside the data files is not the user's setting once the settings are
// kept elsewhere. On Windows the data files stand in the program's folder, which holds the
// settings only for a portable copy: with portable.txt removed, a CONFIG.INI left there is the
// old copy's and is not read (%APPDATA%\Kalibagi holds them all). Elsewhere the data folder is
// the package's (which holds none) or one given, and is read whole.
bool settings_only_in_settings_folder();

}  // namespace kbhost
