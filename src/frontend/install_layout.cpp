#include "frontend/install_layout.h"

#include <cstdlib>
#include <iterator>
#include <system_error>
#include <vector>

#include "host/user_folders.h"

namespace kbfront {

namespace fs = std::filesystem;

std::optional<fs::path> installed_data_directory(const fs::path& exe_dir) {
  if (exe_dir.empty()) return std::nullopt;
  fs::path data = (exe_dir / KB_DATA_FROM_BINDIR).lexically_normal();
  if (!data.has_filename()) data = data.parent_path();  // the program's own folder
  std::error_code ec;
  if (!fs::is_directory(data, ec)) return std::nullopt;
  return data;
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
  if (!data) return DiskLayers{".", ".", {}};
  if (!user) {
    error = kbhost::no_settings_folder_reason();
    return std::nullopt;
  }
  // A portable copy keeps the user's files in its own folder: one layer, written.
  std::error_code same_ec;
  if (kbhost::portable_copy() && fs::equivalent(*user, *data, same_ec)) {
    return DiskLayers{*data, *data, {}};
  }
  // The data directory is never written (installed, it is the package's): a user's directory in
  // it would put CONFIG.INI there.
  if (lies_in(*user, *data)) {
    error =
        "folder pengaturan \"" + user->string() + "\" berada di dalam folder data \"" +
        data->string() +
        "\", yang tidak pernah ditulisi: isi XDG_CONFIG_HOME (atau HOME) dengan tempat di luarnya";
    return std::nullopt;
  }
  DiskLayers layers{*data, *user, {}};
  if (kbhost::settings_only_in_settings_folder()) layers.user_only_files = {kSettingsFile};
  return layers;
}

}  // namespace kbfront
