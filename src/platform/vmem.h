// String operations on the video memory window at A000h, the bulk counterparts of pc.h's
// vmem_read / vmem_write: rep stosb, rep stosw, rep movsb from ordinary memory and within video
// memory, the strided store loops of the picture blits, the same repeated down rows, and the
// string port operations (rep outsb / insb) for the DAC. Each has exactly the effect of the
// byte-wise accesses it stands for (map mask, bit mask, latches, write mode); offsets wrap at
// 64 KB, so no call can reach outside the four planes.
#pragma once

#include <cstdint>

#include "platform/pc.h"
#include "platform/vga.h"

// The VGA of the machine that is current on this thread (defined by the machine beside
// vmem_read). Should it give nullptr, every operation below goes byte by byte through pc.h.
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

// The row forms: the operation repeated for rows rows, each pitch bytes of video memory (and
// source_pitch bytes of the source) after the one before, as a loop around the string
// instruction does.
inline void vmem_stosb_rows(uint16_t offset, uint8_t value, uint32_t count, uint32_t rows,
                            uint16_t pitch) {
  if (Vga* vga = vmem_device()) return vga->mem_fill_rows(offset, value, count, rows, pitch);
  for (uint32_t r = 0; r < rows; ++r) {
    vmem_stosb(static_cast<uint16_t>(offset + r * pitch), value, count);
  }
}

inline void vmem_store_strided_rows(uint16_t offset, const uint8_t* source, int step,
                                    uint32_t count, bool skip_zero, uint32_t rows,
                                    size_t source_pitch, uint16_t pitch) {
  if (Vga* vga = vmem_device()) {
    return vga->mem_write_rows(offset, source, count, step, skip_zero, rows, source_pitch, pitch);
  }
  for (uint32_t r = 0; r < rows; ++r) {
    vmem_store_strided(static_cast<uint16_t>(offset + r * pitch), source + r * source_pitch, step,
                       count, skip_zero);
  }
}

inline void vmem_movsb_rows(uint16_t destination, uint16_t source, uint32_t count, uint32_t rows,
                            uint16_t pitch) {
  if (Vga* vga = vmem_device()) return vga->mem_copy_rows(destination, source, count, rows, pitch);
  for (uint32_t r = 0; r < rows; ++r) {
    vmem_movsb(static_cast<uint16_t>(destination + r * pitch),
               static_cast<uint16_t>(source + r * pitch), count);
  }
}

// rep outsb / rep insb on one port; those of the VGA (3C0h-3CFh, 3D4h, 3D5h) go in one block.
inline bool vmem_is_vga_port(uint16_t port) {
  return (port >= 0x3C0 && port <= 0x3CF) || port == 0x3D4 || port == 0x3D5;
}

inline void port_outsb(uint16_t port, const uint8_t* data, uint32_t count) {
  Vga* vga = vmem_is_vga_port(port) ? vmem_device() : nullptr;
  if (vga) return vga->port_write_block(port, data, count);
  for (uint32_t i = 0; i < count; ++i) port_out(port, data[i]);
}

inline void port_insb(uint16_t port, uint8_t* data, uint32_t count) {
  Vga* vga = vmem_is_vga_port(port) ? vmem_device() : nullptr;
  if (vga) return vga->port_read_block(port, data, count);
  for (uint32_t i = 0; i < count; ++i) data[i] = port_in(port);
}
