// The runs of the native front ends from their options: the record in a directory on disk.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "frontend/headless.h"
#include "record/pupils.h"
#include "recorder/recorder.h"
#include "frontend/run_composition.h"
#include "frontend/install_layout.h"
#include "frontend/window_options.h"
#include "host/host_files.h"

namespace kbfront {

std::optional<RunParts> headless_run_parts(const HeadlessOptions& options, std::string& error) {
  RunParts parts;
  parts.pupil = options.pupil;
  // The class list of --class-list: its names offered by the picker before the drill.
  if (!options.class_list.empty() && !options.pupil) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(options.class_list, ec)) {
      error = "--class-list: \"" + kbhost::utf8_from_path(options.class_list) +
              "\" tidak dapat dibaca";
      return std::nullopt;
    }
    parts.class_list =
        kbrecord::load_class_list(options.class_list).value_or(std::vector<std::string>{});
  }
  // The record only with --record DIR, in the virtual PC's own time (the same for the same run);
  // with --device, in that device's folder of DIR.
  if (!options.record_dir.empty() && !options.no_record) {
    const std::optional<std::filesystem::path> installed = options.data_dir.empty()
                                                               ? std::nullopt
                                                               : std::optional(options.data_dir);
    std::optional<RecordPlace> place = prepare_record_place(
        options.record_dir, true, options.device_id, installed, {}, parts.notice, error);
    if (!place) return std::nullopt;
    parts.sink = std::make_unique<kbrecord::DirectoryRecordSink>(place->folder,
                                                                 place->group_may_read);
    parts.device = {options.device_id, options.device_id.empty() ? "" : options.device_label};
  }
  parts.clock = kbrecord::virtual_record_clock(options.clock_seconds);
  return parts;
}

RunParts window_run_parts(const WindowStart& start) {
  RunParts parts;
  parts.pupil = start.options.pupil;
  parts.class_list = start.class_list;
  // The window runs in real time: the rows give the local time.
  if (!start.record_dir.empty()) {
    parts.sink = std::make_unique<kbrecord::DirectoryRecordSink>(start.record_dir,
                                                                 start.record_group_read);
    parts.device = start.device;
  }
  parts.clock = kbrecord::local_record_clock();
  return parts;
}

}  // namespace kbfront
