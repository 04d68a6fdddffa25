#include "record/record_directory.h"

#include <cstdlib>

#include "platform/host_files.h"

namespace kbrecord {

std::filesystem::path default_record_directory(
    const std::function<const char*(const char*)>& getenv) {
#ifdef _WIN32
  // Beside CONFIG.INI: %APPDATA%\Kalibagi, or the folder of a portable copy.
  (void)getenv;
  return kbpc::host::user_folder().value_or(std::filesystem::path());
#else
  const char* data = getenv("XDG_DATA_HOME");
  if (data && *data && std::filesystem::path(data).is_absolute())
    return std::filesystem::path(data) / "kalibagi";
  const char* home = getenv("HOME");
  if (home && *home && std::filesystem::path(home).is_absolute()) {
    return std::filesystem::path(home) / ".local" / "share" / "kalibagi";
  }
  return {};
#endif
}

std::filesystem::path default_record_directory() {
  return default_record_directory(
      [](const char* name) -> const char* { return std::getenv(name); });
}

}  // namespace kbrecord
