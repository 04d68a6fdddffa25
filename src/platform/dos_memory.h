// DOS far memory: blocks counted in 16-byte paragraphs against a limit, so that a test can make
// an allocation fail. New memory is zeroed, so that a run never depends on what the host left.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>

namespace kbpc {

class DosMemory {
 public:
  explicit DosMemory(uint32_t limit_bytes) : limit_(limit_bytes) {}
  ~DosMemory();
  DosMemory(const DosMemory&) = delete;
  DosMemory& operator=(const DosMemory&) = delete;

  void* allocate(uint32_t bytes);             // nullptr when it does not fit
  void* resize(void* block, uint32_t bytes);  // nullptr (block kept) on failure
  bool release(void* block);                  // false for a pointer that is not a block

  uint32_t used_bytes() const { return used_; }
  uint32_t limit_bytes() const { return limit_; }
  size_t blocks() const { return blocks_.size(); }
  // The size the program asked for, 0 for an unknown block.
  uint32_t block_size(const void* block) const;

  static uint32_t paragraphs_bytes(uint32_t bytes) { return (bytes + 15u) & ~15u; }

 private:
  uint32_t limit_;
  uint32_t used_ = 0;
  std::unordered_map<void*, uint32_t> blocks_;  // block -> bytes asked for
};

}  // namespace kbpc
