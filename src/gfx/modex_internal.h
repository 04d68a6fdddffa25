// Pieces the Mode X library's files share: the plane-mask tables of partly covered byte columns
// and the register writes they all make (the VGA's ports and registers are in vga_registers.h,
// through pc.h).
#pragma once

#include <cstdint>

#include "gfx/modex.h"
#include "platform/pc.h"

namespace modex_detail {

// Planes from x mod 4 to 3 (left end of a span) and from 0 to x mod 4 (right end).
constexpr uint8_t kLeftEdgeMask[4] = {0x0F, 0x0E, 0x0C, 0x08};
constexpr uint8_t kRightEdgeMask[4] = {0x01, 0x03, 0x07, 0x0F};

// A 16-bit OUT to an index port: the register's index, then its value.
inline void set_register(uint16_t index_port, uint8_t index, uint8_t value) {
  port_out16(index_port, static_cast<uint16_t>(index | (value << 8)));
}
inline void set_map_mask(uint8_t planes) {
  set_register(vga::port::kSeqIndex, vga::seq::kMapMask, planes);
}
inline void set_bit_mask(uint8_t mask) {
  set_register(vga::port::kGcIndex, vga::gc::kBitMask, mask);
}

// Bytes of one page in one plane (a page can be all 64 KB, which page_size cannot hold).
inline uint32_t page_bytes() { return uint32_t{modex.bytes_per_row} * modex.virtual_height; }

// Plane offset of pixel (x, y) of the page at base.
inline uint16_t pixel_offset(uint16_t base, int x, int y) {
  return static_cast<uint16_t>(base + static_cast<uint16_t>(y) * modex.bytes_per_row +
                               (static_cast<uint16_t>(x) >> 2));
}

}  // namespace modex_detail
