#include "recorder/recorder.h"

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
  }
  return kbhost::append_whole(directory_ / fs::path(std::string(file)), row,
                              std::string(kBom) + std::string(header));
}

std::string DirectoryRecordSink::place(std::string_view file) const {
  if (directory_.empty()) return "(tidak ada folder catatan)";
  return kbhost::utf8_from_path(directory_ / fs::path(std::string(file)));
}

}  // namespace kbrecord
