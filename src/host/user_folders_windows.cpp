// The user's folders on Windows (see user_folders.h).
#ifdef _WIN32

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <system_error>

#include "host/user_folders.h"

namespace kbhost {

namespace fs = std::filesystem;

namespace {

// The folder of the user's own files: the program's folder in portable mode, else
// %APPDATA%\Kalibagi; nullopt when neither is known.
std::optional<fs::path> user_folder() {
  const fs::path program = program_folder();
  if (portable_copy()) return program;
  PWSTR folder = nullptr;
  std::optional<fs::path> found;
  if (SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &folder) == S_OK && folder) {
    found = fs::path(folder) / "Kalibagi";
  }
  CoTaskMemFree(folder);
  if (found) return found;
  const wchar_t* appdata = _wgetenv(L"APPDATA");
  if (appdata && appdata[0] != L'\0') return fs::path(appdata) / "Kalibagi";
  return std::nullopt;
}

}  // namespace

fs::path program_folder() {
  std::wstring name(MAX_PATH, L'\0');
  while (true) {
    const DWORD size = static_cast<DWORD>(name.size());
    const DWORD n = GetModuleFileNameW(nullptr, name.data(), size);
    if (n == 0) return {};
    if (n < size) {
      name.resize(n);
      break;
    }
    name.resize(name.size() * 2);  // cut short: a longer path
  }
  return fs::path(name).parent_path();
}

bool portable_copy() {
  const fs::path program = program_folder();
  std::error_code ec;
  return !program.empty() && fs::is_regular_file(program / "portable.txt", ec);
}

std::optional<fs::path> user_config_directory(const Environment&) { return user_folder(); }

fs::path user_data_base(const Environment&) { return user_folder().value_or(fs::path()); }

// A folder of its own in the user's folder: a portable copy's folder holds the data files too.
fs::path user_data_directory(const Environment& env) {
  const fs::path base = user_data_base(env);
  return base.empty() ? base : base / "catatan";
}

fs::path earlier_data_directory(const Environment& env) { return user_data_base(env); }

bool claim_own(const fs::path&, bool, std::string&, std::string&) { return true; }

bool shared_by_mode(const fs::path&) { return false; }

std::string no_settings_folder_reason() {
  return "tidak ada folder untuk menyimpan pengaturan (APPDATA tidak diketahui)";
}

bool settings_only_in_settings_folder() { return !portable_copy(); }

}  // namespace kbhost

#endif  // _WIN32
