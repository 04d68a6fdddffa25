// The program's current directory as DOS sees it: names are found whatever their case on the
// host disk, only normal files count for a search, and a file written with "wb" gets the
// upper-case name it was asked for only when it is closed complete (it is written beside it and
// then renamed into place), so a crash or a full disk never leaves a half-written file there.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kbpc {

class DosDisk {
 public:
  class File {
   public:
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    bool writing() const { return writing_; }
    int get();                                     // -1 at the end or on an error
    size_t read(void* buffer, size_t bytes);
    int put(int c);                                // c, or -1 on an error
    // Finishes the file: a written file is flushed and renamed into place. False on any error,
    // in which case a written file leaves the old file (if any) untouched.
    bool close();
    // Drops a written file without renaming it (the program crashed).
    void abandon();

   private:
    friend class DosDisk;
    File() = default;

    std::FILE* stream_ = nullptr;
    bool writing_ = false;
    bool failed_ = false;
    std::filesystem::path temp_path_;
    std::filesystem::path final_path_;
    std::optional<std::filesystem::path> replaced_;  // an old file under another case
  };

  explicit DosDisk(std::filesystem::path directory);

  // Find first with attribute 0: a normal file of that name exists.
  bool find_first(const std::string& name) const;
  // "rb" (or "r") and "wb" (or "w"); nullptr when the file cannot be opened or the mode is
  // not one of these.
  std::unique_ptr<File> open(const std::string& name, const std::string& mode) const;

  // The host path of a DOS name, matched case-insensitively component by component; nullopt
  // when it is not there or the name is not a plain relative name.
  std::optional<std::filesystem::path> resolve(const std::string& name) const;

  const std::filesystem::path& directory() const { return directory_; }

 private:
  // Splits a DOS name into components ('\\' or '/'); false for absolute names, drive letters,
  // "." and "..".
  static bool split(const std::string& name, std::vector<std::string>& parts);
  static std::optional<std::filesystem::path> find_in(const std::filesystem::path& dir,
                                                      const std::string& part);

  std::filesystem::path directory_;
};

}  // namespace kbpc
