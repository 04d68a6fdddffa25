#include "frontend/install_layout.h"

#include <cstdlib>
#include <iterator>
#include <system_error>
#include <vector>

#include "host/host_files.h"
#include "host/user_folders.h"
#include "record/device.h"
#include "record/record_directory.h"
#include "record/schema.h"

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
  // Nor is the installed prefix itself (XDG_CONFIG_HOME=P would put CONFIG.INI in P/kalibagi).
  if (!data_dir && installed) {
    std::error_code ec;
    const std::optional<fs::path> prefix = installed_prefix(*installed);
    if (prefix && fs::equivalent(user->parent_path(), *prefix, ec)) {
      error = "folder pengaturan \"" + kbhost::utf8_from_path(*user) +
              "\" berada di dalam folder pemasangan \"" + kbhost::utf8_from_path(*prefix) +
              "\", yang tidak pernah ditulis: atur XDG_CONFIG_HOME (atau HOME) ke tempat di luarnya";
      return std::nullopt;
    }
  }
  DiskLayers layers{*data, *user, {}};
  if (kbhost::settings_only_in_settings_folder()) layers.user_only_files = {kSettingsFile};
  return layers;
}

std::optional<fs::path> installed_prefix(const fs::path& installed) {
  fs::path dir = installed.lexically_normal();
  if (!dir.has_filename()) dir = dir.parent_path();
  if (dir.filename() != "kalibagi" || dir.parent_path().filename() != "share") return std::nullopt;
  return dir.parent_path().parent_path();
}

std::optional<RecordPlace> prepare_record_place(const fs::path& record_dir, bool named,
                                                const std::string& device_id,
                                                const std::optional<fs::path>& installed,
                                                const fs::path& data_base, std::string& notice,
                                                std::string& error) {
  fs::path dir = record_dir;
  std::error_code ec;
  // A folder named through a symbolic link is the folder it names (links inside stay refused).
  if (named && fs::is_symlink(fs::symlink_status(dir, ec))) {
    const fs::path target = fs::canonical(dir, ec);
    if (!ec) dir = target;
  }
  const std::string shown = kbhost::utf8_from_path(record_dir);
  // A portable copy keeps its record in its own folder (beside the data files) by design.
  if (installed && !kbhost::portable_copy()) {
    if (lies_in(dir, *installed)) {
      error =
          "folder catatan \"" + shown + "\" berada di dalam folder data \"" +
          kbhost::utf8_from_path(*installed) +
          "\", yang tidak pernah ditulis: sebut folder lain dengan --record, atau atur XDG_DATA_HOME";
      return std::nullopt;
    }
    const std::optional<fs::path> prefix = installed_prefix(*installed);
    if (!named && prefix && !data_base.empty() && fs::equivalent(data_base, *prefix, ec)) {
      error = "folder catatan \"" + shown + "\" berada di dalam folder pemasangan \"" +
              kbhost::utf8_from_path(*prefix) +
              "\", yang tidak pernah ditulis: atur XDG_DATA_HOME ke tempat di luarnya";
      return std::nullopt;
    }
  }
  RecordPlace place;
  place.group_may_read = named && kbhost::shared_by_mode(dir);
  if (!named && !kbhost::claim_own(dir, false, notice, error)) return std::nullopt;
  place.folder = device_id.empty() ? dir : kbrecord::device_record_directory(dir, device_id);
  if (place.folder != dir && !kbhost::claim_own(place.folder, place.group_may_read, notice, error))
    return std::nullopt;
  for (std::string_view file : kbrecord::kFiles) {
    if (!kbhost::claim_own(place.folder / fs::path(std::string(file)), place.group_may_read, notice,
                           error))
      return std::nullopt;
  }
  return place;
}

}  // namespace kbfront
