// Pieces the Mode X library's files share: the VGA ports and registers it drives and the
// plane-mask tables of partly covered byte columns.
#pragma once

#include <cstdint>

#include "gfx/modex.h"
#include "platform/pc.h"

namespace modex_detail {

constexpr uint16_t kAttributePort = 0x3C0;
constexpr uint16_t kMiscOutputPort = 0x3C2;
constexpr uint16_t kSequencerPort = 0x3C4;
constexpr uint16_t kDacReadIndexPort = 0x3C7;
constexpr uint16_t kDacWriteIndexPort = 0x3C8;
constexpr uint16_t kDacDataPort = 0x3C9;
constexpr uint16_t kGraphicsPort = 0x3CE;
constexpr uint16_t kCrtcPort = 0x3D4;
constexpr uint16_t kInputStatusPort = 0x3DA;
constexpr uint8_t kRetraceBit = 0x08;

constexpr uint8_t kMapMask = 0x02;
constexpr uint8_t kReadMapSelect = 0x04;
constexpr uint8_t kBitMask = 0x08;

// Planes from x mod 4 to 3 (left end of a span) and from 0 to x mod 4 (right end).
constexpr uint8_t kLeftEdgeMask[4] = {0x0F, 0x0E, 0x0C, 0x08};
constexpr uint8_t kRightEdgeMask[4] = {0x01, 0x03, 0x07, 0x0F};

inline void set_map_mask(uint8_t planes) {
  port_out16(kSequencerPort, static_cast<uint16_t>(kMapMask | (planes << 8)));
}
inline void set_bit_mask(uint8_t mask) {
  port_out16(kGraphicsPort, static_cast<uint16_t>(kBitMask | (mask << 8)));
}

// Bytes of one page in one plane (a page can be all 64 KB, which page_size cannot hold).
inline uint32_t page_bytes() { return uint32_t{modex.bytes_per_row} * modex.virtual_height; }

// Plane offset of pixel (x, y) of the page at base.
inline uint16_t pixel_offset(uint16_t base, int x, int y) {
  return static_cast<uint16_t>(base + static_cast<uint16_t>(y) * modex.bytes_per_row +
                               (static_cast<uint16_t>(x) >> 2));
}

}  // namespace modex_detail
