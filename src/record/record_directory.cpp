#include "record/record_directory.h"

#include <cstdlib>
#include <string>

#include "host/host_files.h"
#include "host/user_folders.h"
#include "record/schema.h"

namespace kbrecord {

namespace {

const char* process_env(const char* name) { return std::getenv(name); }

}  // namespace

std::filesystem::path default_record_directory(
    const std::function<const char*(const char*)>& getenv) {
  return kbhost::user_data_directory(getenv);
}

std::filesystem::path default_record_directory() { return default_record_directory(process_env); }

std::filesystem::path earlier_record_directory(
    const std::function<const char*(const char*)>& getenv) {
  return kbhost::earlier_data_directory(getenv);
}

std::filesystem::path earlier_record_directory() { return earlier_record_directory(process_env); }

std::filesystem::path device_record_directory(const std::filesystem::path& record_dir,
                                              std::string_view device_id) {
  return record_dir /
         kbhost::path_from_utf8(std::string(kDeviceFolderPrefix) + std::string(device_id));
}

}  // namespace kbrecord
