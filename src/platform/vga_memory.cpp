// Video memory as the CPU sees it at segment A000h: chain-4, odd/even and planar addressing, the
// latches, read modes 0 and 1 and write modes 0-3 (through the graphics controller's set/reset,
// data rotate, logical operation and bit mask), and the string operations done in bulk with
// exactly the effect of the byte-wise accesses they stand for.
#include <algorithm>
#include <cstring>

#include "platform/vga.h"
#include "platform/vga_internal.h"

namespace kbpc {

using namespace vga;

namespace {

// Write modes (graphics mode register, bits 0-1).
enum WriteMode : int {
  kWriteData = 0,     // the rotated CPU byte (or set/reset where enabled), then the logical op
  kWriteLatches = 1,  // the latches as they are
  kWriteColour = 2,   // CPU bit p spread over plane p's byte
  kWriteSetReset = 3  // set/reset, under a bit mask ANDed with the rotated CPU byte
};

uint8_t rotate_right(uint8_t v, int n) {
  n &= 7;
  return n == 0 ? v : static_cast<uint8_t>((v >> n) | (v << (8 - n)));
}

uint8_t logical_op(uint8_t data, uint8_t latch, int function) {
  switch (function) {
    case 1: return data & latch;
    case 2: return data | latch;
    case 3: return data ^ latch;
    default: return data;
  }
}

uint8_t all_or_none(bool bit) { return bit ? 0xFF : 0x00; }

// Copies count bytes of one plane, ascending, offsets wrapping at 64 KB: a later byte may read
// what an earlier one wrote, exactly as a byte-wise copy does.
void copy_ascending(uint8_t* plane, uint32_t destination, uint32_t source, uint32_t count) {
  destination &= kPlaneMask;
  source &= kPlaneMask;
  const bool no_wrap = destination + count <= Vga::kPlaneSize && source + count <= Vga::kPlaneSize;
  if (no_wrap && (destination <= source || destination >= source + count)) {
    std::memmove(plane + destination, plane + source, count);
    return;
  }
  for (uint32_t i = 0; i < count; ++i) {
    plane[(destination + i) & kPlaneMask] = plane[(source + i) & kPlaneMask];
  }
}

void fill_wrapping(uint8_t* plane, uint32_t offset, uint8_t value, uint32_t count) {
  count = std::min<uint32_t>(count, Vga::kPlaneSize);
  offset &= kPlaneMask;
  const uint32_t first = std::min<uint32_t>(count, Vga::kPlaneSize - offset);
  std::memset(plane + offset, value, first);
  std::memset(plane, value, count - first);
}

// The run when every write stores the latch byte instead of the CPU byte.
void store_latch_run(uint8_t* d, const uint8_t* s, uint32_t count, int step, bool skip_zero,
                     uint8_t latch) {
  if (!skip_zero) {
    std::memset(d, latch, count);
    return;
  }
  for (uint32_t i = 0; i < count; ++i) {
    if (s[static_cast<size_t>(i) * step] != 0) d[i] = latch;
  }
}

// Rows that follow each other without a gap are one run (when it fits in a plane).
bool rows_are_one_run(uint32_t count, uint32_t rows, uint16_t pitch) {
  return pitch == count && rows > 1 && uint64_t{count} * rows <= Vga::kPlaneSize;
}

}  // namespace

// ---- Single accesses ------------------------------------------------------------------------

bool Vga::plain_write() const {
  return !chained() && (seq_[seq::kMemoryMode] & seq::kSequential) &&
         (gc_[gc::kGraphicsMode] & gc::kWriteMode) == kWriteData &&
         (gc_[gc::kEnableSetReset] & 0x0F) == 0 && gc_[gc::kDataRotate] == 0 &&
         gc_[gc::kBitMask] == 0xFF;
}

bool Vga::latch_write() const {
  return !chained() && (seq_[seq::kMemoryMode] & seq::kSequential) &&
         ((gc_[gc::kGraphicsMode] & gc::kWriteMode) == kWriteLatches || gc_[gc::kBitMask] == 0);
}

void Vga::load_latches(uint16_t plane_offset) {
  for (int p = 0; p < 4; ++p) latch_[p] = planes_[p][plane_offset];
}

void Vga::write_planes(uint16_t plane_offset, uint8_t value, uint8_t plane_enable) {
  const int mode = gc_[gc::kGraphicsMode] & gc::kWriteMode;
  const int function = (gc_[gc::kDataRotate] >> gc::kFunctionShift) & 3;
  const uint8_t rotated = rotate_right(value, gc_[gc::kDataRotate] & gc::kRotateCount);
  uint8_t mask = gc_[gc::kBitMask];
  if (mode == kWriteSetReset) mask &= rotated;
  for (int p = 0; p < 4; ++p) {
    if (!(plane_enable & (1 << p))) continue;
    uint8_t& byte = planes_[p][plane_offset];
    if (mode == kWriteLatches) {
      byte = latch_[p];
      continue;
    }
    const bool set_reset = gc_[gc::kSetReset] & (1 << p);
    uint8_t data = rotated;
    if (mode == kWriteColour) {
      data = all_or_none(value & (1 << p));
    } else if (mode == kWriteSetReset || (gc_[gc::kEnableSetReset] & (1 << p))) {
      data = all_or_none(set_reset);
    }
    data = logical_op(data, latch_[p], function);
    byte = static_cast<uint8_t>((data & mask) | (latch_[p] & ~mask));
  }
}

uint8_t Vga::mem_read(uint16_t offset) {
  if (chained()) {
    const uint16_t a = offset & 0xFFFC;
    load_latches(a);
    return planes_[offset & 3][a];
  }
  uint16_t a = offset;
  int plane = gc_[gc::kReadMapSelect] & 3;
  if (!(seq_[seq::kMemoryMode] & seq::kSequential)) {
    // Odd/even: the low address bit picks plane 0/1 (or 2/3).
    a = offset & 0xFFFE;
    plane = (plane & 2) | (offset & 1);
  }
  load_latches(a);
  if (gc_[gc::kGraphicsMode] & gc::kReadMode1) {
    // Read mode 1: bits whose colour matches the colour compare register, in the planes that
    // colour don't care selects.
    uint8_t differ = 0;
    for (int p = 0; p < 4; ++p) {
      if (!(gc_[gc::kColourDontCare] & (1 << p))) continue;
      differ |= latch_[p] ^ all_or_none(gc_[gc::kColourCompare] & (1 << p));
    }
    return static_cast<uint8_t>(~differ);
  }
  return latch_[plane];
}

void Vga::mem_write(uint16_t offset, uint8_t value) {
  changed = true;
  uint8_t enable = seq_[seq::kMapMask] & seq::kPlanes;
  uint16_t a = offset;
  if (chained()) {
    enable &= static_cast<uint8_t>(1 << (offset & 3));
    a = offset & 0xFFFC;
  } else if (!(seq_[seq::kMemoryMode] & seq::kSequential)) {
    enable &= (offset & 1) ? 0x0A : 0x05;
    a = offset & 0xFFFE;
  }
  if (enable) write_planes(a, value, enable);
}

// ---- String operations ----------------------------------------------------------------------
// Done in bulk plane by plane when every write is a plain store of the CPU byte or a store of
// the latches (plain_write, latch_write); otherwise byte by byte through mem_write.

template <typename Run>
void Vga::for_each_plane_row(uint16_t offset, uint32_t rows, uint16_t pitch, const Run& run) {
  const uint8_t enable = seq_[seq::kMapMask] & seq::kPlanes;
  for (int p = 0; p < 4; ++p) {
    if (!(enable & (1 << p))) continue;
    uint8_t* plane = planes_[p].data();
    uint16_t a = offset;
    for (uint32_t r = 0; r < rows; ++r, a = static_cast<uint16_t>(a + pitch)) run(p, plane, a, r);
  }
}

void Vga::mem_fill_rows(uint16_t offset, uint8_t value, uint32_t count, uint32_t rows,
                        uint16_t pitch) {
  if (count == 0 || rows == 0) return;
  changed = true;
  if (rows_are_one_run(count, rows, pitch)) {
    count *= rows;
    rows = 1;
  }
  const bool plain = plain_write();
  if (plain || latch_write()) {
    for_each_plane_row(offset, rows, pitch, [&](int p, uint8_t* plane, uint16_t a, uint32_t) {
      fill_wrapping(plane, a, plain ? value : latch_[p], count);
    });
    return;
  }
  uint16_t a = offset;
  for (uint32_t r = 0; r < rows; ++r, a = static_cast<uint16_t>(a + pitch)) {
    for (uint32_t i = 0; i < count; ++i) mem_write(static_cast<uint16_t>(a + i), value);
  }
}

void Vga::mem_fill_words(uint16_t offset, uint16_t value, uint32_t count) {
  if (count == 0) return;
  const uint8_t low = value & 0xFF;
  const uint8_t high = value >> 8;
  if (low == high || latch_write()) {
    mem_fill(offset, low, std::min<uint32_t>(count * 2, 0x20000));
    return;
  }
  changed = true;
  if (plain_write()) {
    const uint32_t bytes = count * 2;
    for_each_plane_row(offset, 1, 0, [&](int, uint8_t* plane, uint16_t a, uint32_t) {
      for (uint32_t i = 0; i < bytes; ++i) plane[(a + i) & kPlaneMask] = (i & 1) ? high : low;
    });
    return;
  }
  for (uint32_t i = 0; i < count; ++i) {
    mem_write(static_cast<uint16_t>(offset + 2 * i), low);
    mem_write(static_cast<uint16_t>(offset + 2 * i + 1), high);
  }
}

void Vga::mem_write_rows(uint16_t offset, const uint8_t* source, uint32_t count, int source_step,
                         bool skip_zero, uint32_t rows, size_t source_pitch, uint16_t pitch) {
  if (count == 0 || rows == 0) return;
  changed = true;
  if (rows_are_one_run(count, rows, pitch) && source_pitch == size_t{count} * source_step) {
    count *= rows;  // the rows follow each other in the source too
    rows = 1;
  }
  const bool plain = plain_write();
  if (plain || latch_write()) {
    for_each_plane_row(offset, rows, pitch, [&](int p, uint8_t* plane, uint16_t a, uint32_t r) {
      const uint8_t* s = source + r * source_pitch;
      uint32_t at = a;
      uint32_t left = count;
      while (left > 0) {  // a run up to the end of the plane, then on from its start
        const uint32_t run = std::min<uint32_t>(left, kPlaneSize - at);
        if (plain) {
          store_run(plane + at, s, run, source_step, skip_zero, simd_);
        } else {
          store_latch_run(plane + at, s, run, source_step, skip_zero, latch_[p]);
        }
        s += static_cast<size_t>(run) * source_step;
        left -= run;
        at = 0;
      }
    });
    return;
  }
  uint16_t row_offset = offset;
  const uint8_t* row_source = source;
  for (uint32_t r = 0; r < rows; ++r) {
    for (uint32_t i = 0; i < count; ++i) {
      const uint8_t v = row_source[static_cast<size_t>(i) * source_step];
      if (!skip_zero || v != 0) mem_write(static_cast<uint16_t>(row_offset + i), v);
    }
    row_offset = static_cast<uint16_t>(row_offset + pitch);
    row_source += source_pitch;
  }
}

void Vga::mem_copy_rows(uint16_t destination, uint16_t source, uint32_t count, uint32_t rows,
                        uint16_t pitch) {
  if (count == 0 || rows == 0) return;
  changed = true;
  if (rows_are_one_run(count, rows, pitch)) {
    count *= rows;
    rows = 1;
    pitch = 0;
  }
  if (latch_write()) {
    // Every read loads the four latches and every write stores them: plane bytes move as they are.
    for_each_plane_row(destination, rows, pitch, [&](int, uint8_t* plane, uint16_t d, uint32_t r) {
      copy_ascending(plane, d, static_cast<uint16_t>(source + r * pitch), count);
    });
    load_latches(static_cast<uint16_t>(source + (rows - 1) * pitch + count - 1));
    return;
  }
  for (uint32_t r = 0; r < rows; ++r) {
    const auto d = static_cast<uint16_t>(destination + r * pitch);
    const auto s = static_cast<uint16_t>(source + r * pitch);
    for (uint32_t i = 0; i < count; ++i) {
      const uint8_t v = mem_read(static_cast<uint16_t>(s + i));
      mem_write(static_cast<uint16_t>(d + i), v);
    }
  }
}

}  // namespace kbpc
