/*
 * Works out, on Windows only, where the user's own files live. A marker file beside the program
 * decides first, then the shell's roaming folder, then the APPDATA variable, and the result is
 * empty if all of these fail.
 */
#include "platform/host_files.h"

#ifdef _WIN32

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <system_error>

namespace kbpc::host {

namespace fs = std::filesystem;

fs::path program_folder() {
  std::wstring name(MAX_PATH, L'\0');
  while (true) {
    const DWORD size = static_cast<DWORD>(name.size());
    const DWORD n = GetModuleFileNameW(nullptr, name.data(), size);
    if (n == 0) return {};
    // A result equal to the buffer size means the path was cut short, so the buffer doubles (260,
    // then 520) until the length is smaller.
    if (n < size) {
      name.resize(n);
      break;
    }
    name.resize(name.size() * 2);  // cut short: a longer path
  }
  return fs::path(name).parent_path();
}

bool portable_mode(const fs::path& program_folder) {
  std::error_code ec;
  // With the error code passed in, a failed lookup counts as not portable instead of throwing.
  return !program_folder.empty() && fs::is_regular_file(program_folder / "portable.txt", ec);
}

std::optional<fs::path> user_folder() {
  const fs::path program = program_folder();
  if (portable_mode(program)) return program;
  PWSTR folder = nullptr;
  std::optional<fs::path> found;
  if (SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &folder) == S_OK && folder) {
    found = fs::path(folder) / "Kalibagi";
  }
  // Freed on failure too; a null pointer is allowed here.
  CoTaskMemFree(folder);
  if (found) return found;
  const wchar_t* appdata = _wgetenv(L"APPDATA");
  if (appdata && appdata[0] != L'\0') return fs::path(appdata) / "Kalibagi";
  return std::nullopt;
}

}  // namespace kbpc::host

#endif  // _WIN32
