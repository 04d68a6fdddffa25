// A file that an output of a run is streamed into (the trace, the sound): created whole, written
// in order, and closed with one answer to whether everything reached the disk.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

namespace kbfront {

class OutputFile {
 public:
  // Creates the file (or empties it). False with "cannot create PATH" in `error`.
  bool open(const std::filesystem::path& path, std::string& error);
  bool is_open() const { return file_ != nullptr; }
  // False once a write failed (later writes are dropped; close reports it).
  bool good() const { return file_ != nullptr && !failed_; }
  void write(const void* bytes, size_t size);
  // Writes over the bytes at `offset` (a header completed at the end).
  void write_at(uint64_t offset, const void* bytes, size_t size);
  // Closes the file. False with "cannot write PATH" when anything failed, or with `not_open`
  // when no file was open.
  bool close(std::string& error, const char* not_open);

 private:
  struct Close {
    void operator()(FILE* file) const { std::fclose(file); }
  };
  std::unique_ptr<FILE, Close> file_;
  std::filesystem::path path_;
  bool failed_ = false;
};

}  // namespace kbfront
