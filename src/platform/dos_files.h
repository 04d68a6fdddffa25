// The program's open files: the handles DOS gave it, over the files of the disk. Handles are
// checked, so a stale or foreign handle fails instead of reaching freed memory.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/dos_disk.h"

struct DosFile {
  std::unique_ptr<kbpc::DosDisk::File> file;
};

namespace kbpc {

class DosFiles {
 public:
  explicit DosFiles(const DosDisk& disk) : disk_(disk) {}
  // Files still open when the machine goes are abandoned: what they were writing replaces nothing.
  ~DosFiles() { close_all(false); }
  DosFiles(const DosFiles&) = delete;
  DosFiles& operator=(const DosFiles&) = delete;

  // nullptr when the file cannot be opened.
  DosFile* open(const std::string& name, const std::string& mode);
  // The open file of a handle; nullptr for a handle that is not open.
  DosDisk::File* file(DosFile* handle);
  // 0, or -1 for a handle that is not open or a file that could not be written.
  int close(DosFile* handle);
  // The program ended: its exit closes every open file in the order they were opened (keep), or
  // it crashed and they are abandoned.
  void close_all(bool keep);

 private:
  std::vector<std::unique_ptr<DosFile>>::iterator find(DosFile* handle);

  const DosDisk& disk_;
  std::vector<std::unique_ptr<DosFile>> open_;  // in the order opened
};

}  // namespace kbpc
