#include "recorder/recorder.h"

#include <algorithm>

#include "host/host_files.h"
#include "host/safe_write.h"

namespace kbrecord {

namespace fs = std::filesystem;

std::error_code DirectoryRecordSink::append(std::string_view file, std::string_view row,
                                            std::string_view header) {
  if (directory_.empty()) return std::make_error_code(std::errc::no_such_file_or_directory);
  if (!directory_made_) {
    if (std::error_code ec = kbhost::make_private_directory(directory_)) return ec;
    directory_made_ = true;
    if (group_may_read_) {
      std::error_code ignored;
      fs::permissions(directory_, fs::perms::group_read | fs::perms::group_exec,
                      fs::perm_options::add, ignored);
    }
  }
  const fs::path path = directory_ / fs::path(std::string(file));
  const std::error_code ec = kbhost::append_whole(path, row,
                                                  std::string(kBom) + std::string(header));
  if (!ec && group_may_read_ && std::find(opened_.begin(), opened_.end(), file) == opened_.end()) {
    opened_.emplace_back(file);
    std::error_code ignored;
    if (fs::is_regular_file(fs::symlink_status(path, ignored))) {
      fs::permissions(path, fs::perms::group_read, fs::perm_options::add, ignored);
    }
  }
  return ec;
}

std::string DirectoryRecordSink::place(std::string_view file) const {
  if (directory_.empty()) return "(tidak ada folder catatan)";
  return kbhost::utf8_from_path(directory_ / fs::path(std::string(file)));
}

}  // namespace kbrecord
