#include "frontend/install_layout.h"

#ifndef _WIN32
#include <pwd.h>
#include <unistd.h>
#endif

#include <cstdlib>
#include <iterator>
#include <system_error>
#include <vector>

#include "platform/host_files.h"

namespace kbfront {

namespace fs = std::filesystem;

#ifdef _WIN32

// On Windows the data files stand beside the program, installed or unpacked, and the user's
// files are in %APPDATA%\Kalibagi, or beside the program too when a file portable.txt is there
// (a portable copy on a USB stick). Paths are wide throughout: any user name works.

fs::path executable_directory() { return kbpc::host::program_folder(); }

std::optional<fs::path> installed_data_directory(const fs::path& exe_dir) {
  if (exe_dir.empty()) return std::nullopt;
  return exe_dir;
}

std::optional<fs::path> user_config_directory(const Environment&) {
  return kbpc::host::user_folder();
}

#else

fs::path executable_directory() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec || exe.empty()) return {};
  return exe.parent_path();
}

std::optional<fs::path> installed_data_directory(const fs::path& exe_dir) {
  if (exe_dir.empty()) return std::nullopt;
  fs::path data = (exe_dir / KB_DATA_FROM_BINDIR).lexically_normal();
  std::error_code ec;
  if (!fs::is_directory(data, ec)) return std::nullopt;
  return data;
}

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

#endif

std::optional<fs::path> user_config_directory(const char* xdg_config_home, const char* home) {
  if (xdg_config_home && xdg_config_home[0] == '/') return fs::path(xdg_config_home) / "kalibagi";
  if (home && home[0] != '\0') return fs::path(home) / ".config" / "kalibagi";
  return std::nullopt;
}

namespace {

// `inner` is `outer` or lies inside it, once links are followed as far as the paths exist.
bool lies_in(const fs::path& inner, const fs::path& outer) {
  std::error_code ec;
  const fs::path in = fs::weakly_canonical(fs::absolute(inner, ec), ec);
  if (ec) return false;
  const fs::path out = fs::weakly_canonical(fs::absolute(outer, ec), ec);
  if (ec) return false;
  auto i = in.begin();
  for (auto o = out.begin(); o != out.end(); ++o, ++i) {
    if (o->empty() && std::next(o) == out.end()) break;  // a trailing separator
    if (i == in.end() || *i != *o) return false;
  }
  return true;
}

}  // namespace

std::optional<DiskLayers> choose_disk_layers(const std::optional<fs::path>& data_dir,
                                             const std::optional<fs::path>& installed,
                                             const std::optional<fs::path>& user,
                                             std::string& error) {
  const std::optional<fs::path>& data = data_dir ? data_dir : installed;
  if (!data) return DiskLayers{".", "."};
  if (!user) {
#ifdef _WIN32
    error = "no folder to keep the settings in (APPDATA is not known)";
#else
    error = "no home directory to keep the settings in (HOME and XDG_CONFIG_HOME are not set)";
#endif
    return std::nullopt;
  }
#ifdef _WIN32
  // A portable copy keeps the user's files in its own folder: one layer, written.
  std::error_code same_ec;
  if (fs::equivalent(*user, *data, same_ec)) return DiskLayers{*data, *data};
#endif
  // The data directory is never written (installed, it is the package's): a user's directory in
  // it would put CONFIG.INI there.
  if (lies_in(*user, *data)) {
    error = "the directory for the settings, \"" + user->string() +
            "\", lies in the data directory \"" + data->string() +
            "\", which is never written: set XDG_CONFIG_HOME (or HOME) to a place outside it";
    return std::nullopt;
  }
  return DiskLayers{*data, *user};
}

}  // namespace kbfront
