#include "host/output.h"

#include "host/host_files.h"
#include "host/safe_write.h"
#include "host/safe_write_host.h"

namespace kbhost {

namespace fs = std::filesystem;

namespace {

bool in_place_kind(fs::file_type type) {
  return type == fs::file_type::character || type == fs::file_type::fifo;
}

OutputPlace refused(OutputRefusal why, std::error_code error = {}) {
  OutputPlace place;
  place.refusal = why;
  place.error = error;
  return place;
}

class ReplacingOutput final : public OutputWriter {
 public:
  explicit ReplacingOutput(std::unique_ptr<ReplacingFile> file) : file_(std::move(file)) {}
  std::error_code write(std::string_view bytes) override { return file_->write(bytes); }
  std::error_code write_at(std::uint64_t offset, std::string_view bytes) override {
    return file_->write_at(offset, bytes);
  }
  std::error_code finish() override { return file_->commit(); }

 private:
  std::unique_ptr<ReplacingFile> file_;
};

class InPlaceOutput final : public OutputWriter {
 public:
  explicit InPlaceOutput(file_host::Handle handle) : handle_(handle) {}
  ~InPlaceOutput() override { file_host::close_handle(handle_); }
  InPlaceOutput(const InPlaceOutput&) = delete;
  InPlaceOutput& operator=(const InPlaceOutput&) = delete;
  std::error_code write(std::string_view bytes) override {
    if (!failed_) failed_ = file_host::write_all(handle_, bytes);
    return failed_;
  }
  std::error_code write_at(std::uint64_t, std::string_view) override { return failed_; }
  std::error_code finish() override {
    file_host::close_handle(handle_);
    handle_ = file_host::kNoHandle;
    return failed_;
  }

 private:
  file_host::Handle handle_;
  std::error_code failed_;
};

}  // namespace

OutputPlace place_output(const fs::path& given) {
  std::error_code error;
  const fs::file_status own = fs::symlink_status(given, error);
  const bool slash = !given.empty() && !given.has_filename();
  if (error && own.type() != fs::file_type::not_found) {
    return refused(OutputRefusal::kUnreadable, error);
  }
  fs::file_status named = own;
  fs::path at = given;
  if (own.type() == fs::file_type::symlink) {
    named = fs::status(given, error);
    if (named.type() == fs::file_type::not_found) return refused(OutputRefusal::kDanglingLink);
    if (error) return refused(OutputRefusal::kUnreadable, error);
    if (named.type() == fs::file_type::regular) {
      // The file the link names is replaced; the link stays a link to it.
      at = fs::canonical(given, error);
      if (error) return refused(OutputRefusal::kUnreadable, error);
    }
  }
  OutputPlace place;
  place.path = at;
  switch (named.type()) {
    case fs::file_type::not_found:
      if (slash) return refused(OutputRefusal::kTrailingSlash);
      [[fallthrough]];
    case fs::file_type::regular:
      if (slash) return refused(OutputRefusal::kTrailingSlash);
      place.way = OutputWay::kReplace;
      return place;
    case fs::file_type::directory: return refused(OutputRefusal::kDirectory);
    default:
      if (in_place_kind(named.type())) {
        place.way = OutputWay::kInPlace;
        place.path = given;
        return place;
      }
      return refused(OutputRefusal::kNotAFile);
  }
}

std::string refusal_text(const OutputPlace& place) {
  switch (place.refusal) {
    case OutputRefusal::kNone: return {};
    case OutputRefusal::kDirectory: return "berupa folder";
    case OutputRefusal::kTrailingSlash: return "berakhir dengan garis miring: sebut nama berkas";
    case OutputRefusal::kNotAFile:
      return "bukan berkas, perangkat karakter atau FIFO (dibiarkan apa adanya)";
    case OutputRefusal::kDanglingLink: return "tautan simbolik yang tidak menunjuk apa pun";
    case OutputRefusal::kUnreadable: return place.error.message();
  }
  return {};
}

std::unique_ptr<OutputWriter> OutputWriter::open(const OutputPlace& place, std::error_code& error) {
  error.clear();
  switch (place.way) {
    case OutputWay::kReplace: {
      std::unique_ptr<ReplacingFile> file = ReplacingFile::begin(place.path, error);
      if (!file) return nullptr;
      return std::make_unique<ReplacingOutput>(std::move(file));
    }
    case OutputWay::kInPlace: {
      const file_host::Handle handle = file_host::open_in_place(place.path, error);
      if (handle == file_host::kNoHandle) return nullptr;
      return std::make_unique<InPlaceOutput>(handle);
    }
    case OutputWay::kRefused: break;
  }
  error = std::make_error_code(std::errc::invalid_argument);
  return nullptr;
}

std::error_code write_output(const OutputPlace& place, std::string_view bytes) {
  std::error_code error;
  std::unique_ptr<OutputWriter> writer = OutputWriter::open(place, error);
  if (!writer) return error;
  error = writer->write(bytes);
  const std::error_code finished = writer->finish();
  return error ? error : finished;
}

}  // namespace kbhost
