#include "host/user_folders.h"

#include "host/host_files.h"

namespace kbhost {

std::optional<std::filesystem::path> user_config_directory(const char* xdg_config_home,
                                                           const char* home) {
  if (xdg_config_home && xdg_config_home[0] == '/') {
    return path_from_utf8(xdg_config_home) / "kalibagi";
  }
  if (home && home[0] != '\0') return path_from_utf8(home) / ".config" / "kalibagi";
  return std::nullopt;
}

}  // namespace kbhost
