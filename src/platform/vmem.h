// String operations on the video memory window at A000h, the bulk counterparts of pc.h's
// vmem_read / vmem_write: rep stosb, rep stosw, rep movsb from ordinary memory and within video
// memory, and the strided store loops of the picture blits. Each has exactly the effect of the
// byte-wise accesses it stands for (map mask, bit mask, latches, write mode); offsets wrap at
// 64 KB, so no call can reach outside the four planes.
#pragma once

#include <cstdint>

#include "platform/pc.h"
#include "platform/vga.h"

// The VGA of the machine that is current on this thread; nullptr when that machine does not
// offer direct access, in which case every operation below goes byte by byte through pc.h.
Vga* vmem_device();

// rep stosb: count bytes of value from offset.
inline void vmem_stosb(uint16_t offset, uint8_t value, uint32_t count) {
  if (Vga* vga = vmem_device()) return vga->mem_fill(offset, value, count);
  for (uint32_t i = 0; i < count; ++i) vmem_write(static_cast<uint16_t>(offset + i), value);
}

// rep stosw: count words, low byte first.
inline void vmem_stosw(uint16_t offset, uint16_t value, uint32_t count) {
  if (Vga* vga = vmem_device()) return vga->mem_fill_words(offset, value, count);
  for (uint32_t i = 0; i < count; ++i) {
    vmem_write(static_cast<uint16_t>(offset + 2 * i), static_cast<uint8_t>(value));
    vmem_write(static_cast<uint16_t>(offset + 2 * i + 1), static_cast<uint8_t>(value >> 8));
  }
}

// rep movsb from ordinary memory: count bytes of source to consecutive offsets.
inline void vmem_movsb_from(uint16_t offset, const uint8_t* source, uint32_t count) {
  if (Vga* vga = vmem_device()) return vga->mem_write_from(offset, source, count);
  for (uint32_t i = 0; i < count; ++i) vmem_write(static_cast<uint16_t>(offset + i), source[i]);
}

// A lodsb / add si / stosb loop: count bytes taken every step-th byte of source, written to
// consecutive offsets. With skip_zero a source byte of 0 is passed over unwritten.
inline void vmem_store_strided(uint16_t offset, const uint8_t* source, int step, uint32_t count,
                               bool skip_zero) {
  if (Vga* vga = vmem_device()) return vga->mem_write_from(offset, source, count, step, skip_zero);
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t v = source[static_cast<size_t>(i) * step];
    if (!skip_zero || v != 0) vmem_write(static_cast<uint16_t>(offset + i), v);
  }
}

// rep movsb within video memory, ascending: each byte a read (loading the latches) then a write.
inline void vmem_movsb(uint16_t destination, uint16_t source, uint32_t count) {
  if (Vga* vga = vmem_device()) return vga->mem_copy(destination, source, count);
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t v = vmem_read(static_cast<uint16_t>(source + i));
    vmem_write(static_cast<uint16_t>(destination + i), v);
  }
}
