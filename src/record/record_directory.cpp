#include "record/record_directory.h"

#include <cstdlib>

#include "host/user_folders.h"

namespace kbrecord {

std::filesystem::path default_record_directory(
    const std::function<const char*(const char*)>& getenv) {
  return kbhost::user_data_directory(getenv);
}

std::filesystem::path default_record_directory() {
  return default_record_directory(
      [](const char* name) -> const char* { return std::getenv(name); });
}

}  // namespace kbrecord
