// A file that an output of a run is streamed into (the trace, the sound): a regular file or a new
// name replaced whole when it is closed (host/output.h), a device or a FIFO written as it goes;
// written in order, and closed with one answer to whether everything was written.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "host/output.h"

namespace kbfront {

class OutputFile {
 public:
  // Opens the output (a refused place, a folder say, is an error). False with "cannot create
  // PATH: WHY" in `error`.
  bool open(const std::filesystem::path& path, std::string& error);
  bool is_open() const { return writer_ != nullptr; }
  // False once a write failed (later writes are dropped; close reports it).
  bool good() const { return writer_ != nullptr && !failed_; }
  void write(const void* bytes, size_t size);
  // Writes over the bytes at `offset` (a header completed at the end; not on a FIFO or device).
  void write_at(uint64_t offset, const void* bytes, size_t size);
  // Closes the file, a replaced one put in place. False with "cannot write PATH: WHY" when
  // anything failed, or with `not_open` when no file was open.
  bool close(std::string& error, const char* not_open);

 private:
  std::unique_ptr<kbhost::OutputWriter> writer_;
  std::filesystem::path path_;
  std::error_code failed_;
};

// Why an output of the run cannot go to `path` ("" when it can): a place refused, or a file of
// the record (of `record_dir`, or any file with the record's header).
std::string output_refusal(const std::filesystem::path& path,
                           const std::filesystem::path& record_dir);

// A whole output at once (a picture, the text dump). False with "cannot write PATH: WHY".
bool write_whole_output(const std::filesystem::path& path, std::string_view bytes,
                        std::string& error);

}  // namespace kbfront
