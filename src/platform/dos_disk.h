// The program's current directory as DOS sees it: names are found whatever their case on the
// host disk, only normal files count for a search, and a file written with "wb" gets the
// upper-case name it was asked for only when it is closed complete (it is written beside it and
// then renamed into place), so a crash or a full disk never leaves a half-written file there.
//
// The directory can be two host directories laid over each other: a read-only data directory
// (the installed data files) under a writable user directory (the user's settings). A name is
// looked up in the user directory first, and what is there under that name, whatever its kind,
// hides the data directory's entry; only when the user directory has nothing of that name does
// the data directory answer. Files are written only into the user directory, which is created
// (private to the user, mode 0700) when the first file is written. With one directory both
// layers are that directory and the disk behaves as a single directory. Names may be kept for the
// user directory alone (user_only): the data directory's file of such a name is never read.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/safe_write.h"

namespace kbpc {

// Failures a test can have the disk give for the files the program writes, as a full disk or a
// failing device would: creating the file, a write once `fail_write_after` bytes are written, the
// close (flush, sync and close) and the rename into place.
struct DiskFaults {
  bool fail_create = false;
  std::optional<size_t> fail_write_after;
  bool fail_close = false;
  bool fail_rename = false;
};

class DosDisk {
 public:
  class File {
   public:
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    bool writing() const { return writing_; }
    int get();  // -1 at the end or on an error
    size_t read(void* buffer, size_t bytes);
    int put(int c);  // c, or -1 on an error
    // Finishes the file: a written file is flushed and renamed into place. False on any error,
    // in which case a written file leaves the old file (if any) untouched.
    bool close();
    // Drops a written file without renaming it (the program crashed).
    void abandon();

   private:
    friend class DosDisk;
    File() = default;

    // Hands the bytes put so far to the temporary file.
    bool flush_pending();

    std::FILE* stream_ = nullptr;                       // a file being read
    std::unique_ptr<kbhost::ReplacingFile> replacing_;  // a file being written
    std::string pending_;                               // bytes put and not yet handed to it
    bool writing_ = false;
    bool failed_ = false;
    DiskFaults faults_;
    size_t written_ = 0;
    std::optional<std::filesystem::path> replaced_;  // an old file under another case
  };

  explicit DosDisk(const std::filesystem::path& directory);
  DosDisk(std::filesystem::path data_directory, std::filesystem::path user_directory);

  void set_faults(const DiskFaults& faults) { faults_ = faults; }
  // Plain names (any case) that only the user directory answers for, as if the data directory
  // had no such file.
  void set_user_only(std::vector<std::string> names);

  // Find first with attribute 0: a normal file of that name exists.
  bool find_first(const std::string& name) const;
  // "rb" (or "r") and "wb" (or "w"); nullptr when the file cannot be opened or the mode is
  // not one of these. A file is written through the safe writer (host/safe_write.h): a new
  // temporary file beside it that nothing planted there can redirect, renamed into place on
  // close. Opening for writing first removes what earlier runs that were killed while writing
  // that name left beside it (temporary files no living writer holds locked).
  std::unique_ptr<File> open(const std::string& name, const std::string& mode) const;

  // The host path of a DOS name, matched case-insensitively component by component, in the
  // user directory or else in the data directory; nullopt when it is in neither or the name is
  // not a plain relative name.
  std::optional<std::filesystem::path> resolve(const std::string& name) const;

  const std::filesystem::path& data_directory() const { return data_directory_; }
  // Where files are written.
  const std::filesystem::path& user_directory() const { return user_directory_; }

 private:
  // Splits a DOS name into components ('\\' or '/'); false for absolute names, drive letters,
  // "." and "..".
  static bool split(const std::string& name, std::vector<std::string>& parts);
  static std::optional<std::filesystem::path> find_in(const std::filesystem::path& dir,
                                                      const std::string& part);
  static std::optional<std::filesystem::path> resolve_in(const std::filesystem::path& dir,
                                                         const std::vector<std::string>& parts);
  // The user directory's folder for the folders of a name about to be written: found whatever
  // its case, or made there when only the data directory has it; nullopt when neither has it.
  std::optional<std::filesystem::path> writable_folder(const std::vector<std::string>& parts) const;

  std::filesystem::path data_directory_;
  std::filesystem::path user_directory_;
  std::vector<std::string> user_only_;  // upper case
  DiskFaults faults_;
};

}  // namespace kbpc
