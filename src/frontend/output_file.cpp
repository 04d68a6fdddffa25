#include "frontend/output_file.h"

#include "host/error_text.h"
#include "host/host_files.h"
#include "record/record_output.h"

namespace kbfront {

bool OutputFile::open(const std::filesystem::path& path, std::string& error) {
  writer_.reset();
  path_ = path;
  failed_.clear();
  const kbhost::OutputPlace place = kbhost::place_output(path);
  if (place.way == kbhost::OutputWay::kRefused) {
    error = kbhost::utf8_from_path(path) + " " + kbhost::refusal_text(place);
    return false;
  }
  std::error_code why;
  writer_ = kbhost::OutputWriter::open(place, why);
  if (!writer_) {
    error = kbhost::utf8_from_path(path) + " tidak dapat dibuat: " + kbhost::error_text(why);
    return false;
  }
  return true;
}

void OutputFile::write(const void* bytes, size_t size) {
  if (!good() || size == 0) return;
  failed_ = writer_->write(std::string_view(static_cast<const char*>(bytes), size));
}

void OutputFile::write_at(uint64_t offset, const void* bytes, size_t size) {
  if (!good()) return;
  failed_ = writer_->write_at(offset, std::string_view(static_cast<const char*>(bytes), size));
}

bool OutputFile::close(std::string& error, const char* not_open) {
  if (!writer_) {
    error = not_open;
    return false;
  }
  const std::error_code finished = writer_->finish();
  writer_.reset();
  if (!failed_) failed_ = finished;
  if (failed_) {
    error = kbhost::utf8_from_path(path_) + " tidak dapat ditulis: " + kbhost::error_text(failed_);
    return false;
  }
  return true;
}

std::string output_refusal(const std::filesystem::path& path,
                           const std::filesystem::path& record_dir) {
  const kbhost::OutputPlace place = kbhost::place_output(path);
  if (place.way == kbhost::OutputWay::kRefused) {
    return kbhost::utf8_from_path(path) + " " + kbhost::refusal_text(place);
  }
  if (place.way == kbhost::OutputWay::kReplace && kbrecord::is_record_file(place.path, record_dir))
    return kbhost::utf8_from_path(path) + " adalah berkas catatan: tidak ditimpa oleh keluaran";
  return {};
}

bool write_whole_output(const std::filesystem::path& path, std::string_view bytes,
                        std::string& error) {
  OutputFile file;
  if (!file.open(path, error)) return false;
  file.write(bytes.data(), bytes.size());
  return file.close(error, "");
}

}  // namespace kbfront
