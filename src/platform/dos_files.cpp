/*
 * Hands out the address of a heap-allocated record as the program's file handle and accepts it
 * back only while that address is still in the list. Lookups compare addresses and never
 * dereference the caller's pointer, so a stale one is harmless to pass.
 */
#include "platform/dos_files.h"

#include <algorithm>

namespace kbpc {

DosFile* DosFiles::open(const std::string& name, const std::string& mode) {
  std::unique_ptr<DosDisk::File> opened = disk_.open(name, mode);
  if (!opened) return nullptr;
  auto handle = std::make_unique<DosFile>();
  handle->file = std::move(opened);
  DosFile* raw = handle.get();
  // The list may move its owning pointers as it grows, but not the records they own, so handles
  // given out earlier stay valid.
  open_.push_back(std::move(handle));
  return raw;
}

std::vector<std::unique_ptr<DosFile>>::iterator DosFiles::find(DosFile* handle) {
  return std::find_if(open_.begin(), open_.end(),
                      [handle](const std::unique_ptr<DosFile>& f) { return f.get() == handle; });
}

DosDisk::File* DosFiles::file(DosFile* handle) {
  auto it = find(handle);
  return it == open_.end() ? nullptr : (*it)->file.get();
}

int DosFiles::close(DosFile* handle) {
  auto it = find(handle);
  if (it == open_.end()) return -1;
  bool ok = (*it)->file->close();
  // The handle goes even when the close failed, so a retry with it gets -1.
  open_.erase(it);
  return ok ? 0 : -1;
}

void DosFiles::close_all(bool keep) {
  for (auto& file : open_) {
    if (!file->file) continue;
    if (keep) {
      file->file->close();
    } else {
      file->file->abandon();
    }
  }
  open_.clear();
}

}  // namespace kbpc
