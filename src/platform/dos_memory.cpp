/*
 * Hands out host heap blocks while charging each one, rounded up to 16 bytes, against a fixed
 * limit. The table keeps the size asked for and the rounded charge is worked out again from it, so
 * a 100-byte block adds 112 to the total and later takes 112 off.
 */
#include "platform/dos_memory.h"

#include <cstdlib>
#include <cstring>

namespace kbpc {

DosMemory::~DosMemory() {
  for (auto& [block, size] : blocks_) std::free(block);
}

void* DosMemory::allocate(uint32_t bytes) {
  uint64_t rounded = paragraphs_bytes(bytes);
  // Above 0xFFFFFFF0 the rounding would wrap: 0xFFFFFFF1 + 15 is 0 in 32 bits. The sum with the
  // used total is done in 64 bits, so it cannot wrap past the limit.
  if (bytes > 0xFFFFFFF0u || used_ + rounded > limit_) return nullptr;
  // A zero-byte block is still a block of its own.
  void* block = std::calloc(rounded == 0 ? 16 : rounded, 1);
  if (!block) return nullptr;
  blocks_.emplace(block, bytes);
  used_ += static_cast<uint32_t>(rounded);
  return block;
}

void* DosMemory::resize(void* block, uint32_t bytes) {
  auto it = blocks_.find(block);
  if (it == blocks_.end() || bytes > 0xFFFFFFF0u) return nullptr;
  uint32_t old_rounded = paragraphs_bytes(it->second);
  uint32_t new_rounded = paragraphs_bytes(bytes);
  if (static_cast<uint64_t>(used_) - old_rounded + new_rounded > limit_) return nullptr;
  void* moved = std::realloc(block, new_rounded == 0 ? 16 : new_rounded);
  if (!moved) return nullptr;
  // realloc leaves grown space undefined, so it is zeroed from the old rounded end: going from 10
  // to 20 bytes clears bytes 16 to 31.
  if (new_rounded > old_rounded) {
    std::memset(static_cast<uint8_t*>(moved) + old_rounded, 0, new_rounded - old_rounded);
  }
  // The old entry must go first: if realloc returned the same address, emplace would find the key
  // present and keep the old size.
  blocks_.erase(it);
  blocks_.emplace(moved, bytes);
  used_ = used_ - old_rounded + new_rounded;
  return moved;
}

bool DosMemory::release(void* block) {
  auto it = blocks_.find(block);
  if (it == blocks_.end()) return false;
  used_ -= paragraphs_bytes(it->second);
  std::free(block);
  blocks_.erase(it);
  return true;
}

uint32_t DosMemory::block_size(const void* block) const {
  auto it = blocks_.find(const_cast<void*>(block));
  return it == blocks_.end() ? 0 : it->second;
}

}  // namespace kbpc
