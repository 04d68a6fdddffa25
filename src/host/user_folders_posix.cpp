// The user's folders on POSIX systems (see user_folders.h).
#ifndef _WIN32
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <vector>

#include "host/error_text.h"
#include "host/host_files.h"
#include "host/user_folders.h"

namespace kbhost {

namespace fs = std::filesystem;

fs::path program_folder() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec || exe.empty()) return {};
  return exe.parent_path();
}

bool portable_copy() { return false; }

std::optional<fs::path> user_config_directory(const Environment& env) {
  const char* home = env("HOME");
  if (home && home[0] != '\0') return user_config_directory(env("XDG_CONFIG_HOME"), home);
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found) {
    found = nullptr;
  }
  return user_config_directory(env("XDG_CONFIG_HOME"), found ? found->pw_dir : nullptr);
}

fs::path user_data_base(const Environment& env) {
  const char* data = env("XDG_DATA_HOME");
  if (data && *data && fs::path(data).is_absolute()) return path_from_utf8(data);
  const char* home = env("HOME");
  if (home && *home && fs::path(home).is_absolute()) {
    return path_from_utf8(home) / ".local" / "share";
  }
  return {};
}

// A folder of its own beside the data files' share/kalibagi, never that folder: an install into
// the user's ~/.local has its data files in ~/.local/share/kalibagi, and a teacher who deletes the
// record must not delete the program with it.
fs::path user_data_directory(const Environment& env) {
  const fs::path base = user_data_base(env);
  return base.empty() ? base : base / "kalibagi-catatan";
}

fs::path earlier_data_directory(const Environment& env) {
  const fs::path base = user_data_base(env);
  return base.empty() ? base : base / "kalibagi";
}

bool claim_own(const fs::path& path, bool group_may_read, std::string& notice, std::string& error) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return true;  // not there yet: made the user's own
  const std::string name = utf8_from_path(path);
  if (st.st_uid != geteuid()) {
    error = "\"" + name + "\" milik pengguna lain (uid " + std::to_string(st.st_uid) +
            "), yang dapat membaca catatan murid: catatan tidak disimpan di sana";
    return false;
  }
  if (S_ISLNK(st.st_mode)) return true;  // refused by the writer itself
  const mode_t others = group_may_read ? (S_IWGRP | S_IRWXO) : (S_IRWXG | S_IRWXO);
  if ((st.st_mode & others) == 0) return true;
  if (chmod(path.c_str(), st.st_mode & 07777 & ~others) != 0) {
    error = "\"" + name + "\" dapat dibaca atau ditulis pengguna lain dan tidak dapat dijadikan " +
            "pribadi: " + error_text(std::error_code(errno, std::generic_category()));
    return false;
  }
  notice += "\"" + name + "\" dapat dibaca atau ditulis pengguna lain: kini dijadikan pribadi.\n";
  return true;
}

bool shared_by_mode(const fs::path& dir) {
  struct stat st {};
  return stat(dir.c_str(), &st) == 0 && (st.st_mode & (S_IRWXG | S_IRWXO)) != 0;
}

std::string no_settings_folder_reason() {
  return "tidak ada folder rumah untuk menyimpan pengaturan (HOME dan XDG_CONFIG_HOME tidak diisi)";
}

bool settings_only_in_settings_folder() { return false; }

}  // namespace kbhost

#endif  // _WIN32
