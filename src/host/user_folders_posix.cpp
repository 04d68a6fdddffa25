// The user's folders on POSIX systems (see user_folders.h).
#ifndef _WIN32
#include <pwd.h>
#include <unistd.h>

#include <system_error>
#include <vector>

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

fs::path user_data_directory(const Environment& env) {
  const char* data = env("XDG_DATA_HOME");
  if (data && *data && fs::path(data).is_absolute()) return path_from_utf8(data) / "kalibagi";
  const char* home = env("HOME");
  if (home && *home && fs::path(home).is_absolute()) {
    return path_from_utf8(home) / ".local" / "share" / "kalibagi";
  }
  return {};
}

std::string no_settings_folder_reason() {
  return "tidak ada folder rumah untuk menyimpan pengaturan (HOME dan XDG_CONFIG_HOME tidak diisi)";
}

bool settings_only_in_settings_folder() { return false; }

}  // namespace kbhost

#endif  // _WIN32
