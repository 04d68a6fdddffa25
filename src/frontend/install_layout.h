// Where a run's disk lives. Run from a build tree, the program's directory is the current one (or
// the one given), as one layer. Installed in P/bin, its data files are in P/share/kalibagi (on
// Windows beside the program) and the user's own files (CONFIG.INI) in the settings folder of
// host/user_folders.h, by default ~/.config/kalibagi, so nothing is ever written under P.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "host/user_folders.h"

namespace kbfront {

using kbhost::Environment;

// The program's settings file on its disk.
inline constexpr const char* kSettingsFile = "CONFIG.INI";

struct DiskLayers {
  std::filesystem::path data;  // read-only data files
  std::filesystem::path user;  // read first, and the only place written
  // The names only the user layer answers for (MachineConfig::user_only_files): the settings
  // file where the data layer's copy is not the user's (kbhost::settings_only_in_settings_folder).
  std::vector<std::string> user_only_files;
};

// The data directory of a program installed with its executable in `exe_dir`, found by the
// installed layout's relative path (../share/kalibagi; on Windows the program's own folder);
// nullopt when it is not there, as in a build tree, where the data files sit beside the
// executable.
std::optional<std::filesystem::path> installed_data_directory(const std::filesystem::path& exe_dir);

// The disk of a run: `data_dir` (given on the command line) or else the installed data
// directory, under the user's directory; when neither is there, the current directory alone, as
// a build tree runs. A portable copy (kbhost::portable_copy) whose user directory is its data
// directory is that one layer. Nullopt with a message when the user's directory cannot be named
// or lies in the data directory (links followed), which is never written.
std::optional<DiskLayers> choose_disk_layers(const std::optional<std::filesystem::path>& data_dir,
                                             const std::optional<std::filesystem::path>& installed,
                                             const std::optional<std::filesystem::path>& user,
                                             std::string& error);

// The folder a run's record goes to, checked before the run.
struct RecordPlace {
  std::filesystem::path folder;  // where the two files are written
  bool group_may_read = false;   // in a class folder shared by design: the teacher's group reads
};

// The record's place from `record_dir`: `named` when the user named it (--record: a class folder
// that may be shared by design, group-writable and another user's, which is not checked; a
// symbolic link to a folder stands for that folder), else the default folder, which is made the
// user's alone. With a device id the files go to its own folder in it (DIR/perangkat-ID), else
// into DIR. The device's folder and files, and the default folder, are claimed as the user's
// (kbhost::claim_own: refused when another user owns them, made private otherwise, told in
// `notice`). Never inside the installed data folder `installed`, nor straight in its prefix (an
// XDG_DATA_HOME of the prefix itself, `data_base`): nullopt with a message then.
std::optional<RecordPlace> prepare_record_place(
    const std::filesystem::path& record_dir, bool named, const std::string& device_id,
    const std::optional<std::filesystem::path>& installed, const std::filesystem::path& data_base,
    std::string& notice, std::string& error);

// The prefix of an installed data folder P/share/kalibagi: P; nullopt for another layout.
std::optional<std::filesystem::path> installed_prefix(const std::filesystem::path& installed);

}  // namespace kbfront
