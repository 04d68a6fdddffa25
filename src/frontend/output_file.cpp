#include "frontend/output_file.h"

#include "host/host_files.h"

namespace kbfront {

bool OutputFile::open(const std::filesystem::path& path, std::string& error) {
  file_.reset();
  path_ = path;
  failed_ = false;
  // Binary: the bytes are the file's on every system (a trace's lines end in LF alone).
  file_.reset(kbhost::open_file(path, "wb"));
  if (!file_) {
    error = kbhost::utf8_from_path(path) + " tidak dapat dibuat";
    return false;
  }
  return true;
}

void OutputFile::write(const void* bytes, size_t size) {
  if (!good() || size == 0) return;
  if (std::fwrite(bytes, 1, size, file_.get()) != size) failed_ = true;
}

void OutputFile::write_at(uint64_t offset, const void* bytes, size_t size) {
  if (!good()) return;
  if (std::fseek(file_.get(), static_cast<long>(offset), SEEK_SET) != 0) {
    failed_ = true;
    return;
  }
  write(bytes, size);
}

bool OutputFile::close(std::string& error, const char* not_open) {
  if (!file_) {
    error = not_open;
    return false;
  }
  if (std::fclose(file_.release()) != 0) failed_ = true;
  if (failed_) {
    error = kbhost::utf8_from_path(path_) + " tidak dapat ditulis";
    return false;
  }
  return true;
}

}  // namespace kbfront
