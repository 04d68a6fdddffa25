// The virtual VGA. Registers are kept as written; the display timing, the shown size and the
// memory layout of the shown frame are derived from them whenever asked, so a program that
// reprograms the CRT controller sees the effect a real card would give.
#include "platform/vga.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#define KB_VGA_X86 1
#endif

namespace kbpc {

using namespace vga;

namespace {

constexpr uint32_t kPlaneMask = Vga::kPlaneSize - 1;

// Dot clocks selected by misc output bits 2-3.
constexpr double kDotClock25 = 25175000.0;
constexpr double kDotClock28 = 28322000.0;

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

// Register sets of the two BIOS modes. Pairs are (index, value).
struct RegisterSet {
  uint8_t misc;
  uint8_t seq[5];
  uint8_t crtc[25];
  uint8_t gc[9];
  uint8_t attr_mode;  // 10h
  uint8_t attr_pan;   // 13h
};

// 320 x 200, 256 colours, chain-4 (memory addressed in double words), 400 lines shown twice.
constexpr RegisterSet kMode13 = {
    0x63,
    {0x03, 0x01, 0x0F, 0x00, 0x0E},
    {0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0xBF, 0x1F, 0x00, 0x41, 0x00, 0x00, 0x00,
     0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x40, 0x96, 0xB9, 0xA3, 0xFF},
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x05, 0x0F, 0xFF},
    0x41,
    0x00,
};

// 80 x 25 colour text, 9-dot characters of 16 lines, odd/even addressing.
constexpr RegisterSet kMode3 = {
    0x67,
    {0x03, 0x00, 0x03, 0x00, 0x02},
    {0x5F, 0x4F, 0x50, 0x82, 0x55, 0x81, 0xBF, 0x1F, 0x00, 0x4F, 0x0D, 0x0E, 0x00,
     0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x1F, 0x96, 0xB9, 0xA3, 0xFF},
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x0E, 0x00, 0xFF},
    0x0C,
    0x08,
};

// The 16 colours of the text attribute set (6-bit components), colour 6 being brown.
std::array<uint8_t, 3> text_colour(int i) {
  const uint8_t bright = (i & 8) ? 21 : 0;
  uint8_t r = static_cast<uint8_t>(((i & 4) ? 42 : 0) + bright);
  uint8_t g = static_cast<uint8_t>(((i & 2) ? 42 : 0) + bright);
  uint8_t b = static_cast<uint8_t>(((i & 1) ? 42 : 0) + bright);
  if (i == 6) g = 21;
  return {r, g, b};
}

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

#if defined(KB_VGA_X86)
// Thirty-two pixels from 128 source bytes, every fourth one; FromTop as in store_run below.
template <bool FromTop>
__attribute__((target("avx2"), always_inline)) inline __m256i low_byte_lane(const uint8_t* q) {
  const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q));
  return FromTop ? _mm256_srli_epi32(x, 24) : _mm256_and_si256(x, _mm256_set1_epi32(0xFF));
}

template <bool FromTop>
__attribute__((target("avx2"), always_inline)) inline __m256i gather32(const uint8_t* q) {
  const __m256i bytes = _mm256_packus_epi16(
      _mm256_packus_epi32(low_byte_lane<FromTop>(q), low_byte_lane<FromTop>(q + 32)),
      _mm256_packus_epi32(low_byte_lane<FromTop>(q + 64), low_byte_lane<FromTop>(q + 96)));
  return _mm256_permutevar8x32_epi32(bytes, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
}

template <bool SkipZero>
__attribute__((target("avx2"), always_inline)) inline void put32(uint8_t* out, __m256i v) {
  __m256i* o = reinterpret_cast<__m256i*>(out);
  if (SkipZero) {
    v = _mm256_blendv_epi8(v, _mm256_loadu_si256(o), _mm256_cmpeq_epi8(v, _mm256_setzero_si256()));
  }
  _mm256_storeu_si256(o, v);
}

// The step-4 run of at least 33 bytes, 32 at a time.
template <bool SkipZero>
__attribute__((target("avx2"))) void store_run_step4_avx2(uint8_t* d, const uint8_t* s,
                                                          uint32_t count) {
  uint32_t i = 0;
  for (; i + 64 < count; i += 64) {
    const __m256i a = gather32<false>(s + static_cast<size_t>(i) * 4);
    const __m256i b = gather32<false>(s + static_cast<size_t>(i) * 4 + 128);
    put32<SkipZero>(d + i, a);
    put32<SkipZero>(d + i + 32, b);
  }
  for (; i + 32 < count; i += 32)
    put32<SkipZero>(d + i, gather32<false>(s + static_cast<size_t>(i) * 4));
  const uint32_t last = count - 32;
  put32<SkipZero>(d + last, gather32<true>(s + static_cast<size_t>(last) * 4 - 3));
}

const bool kCpuHasAvx2 = __builtin_cpu_supports("avx2");
// Whether the bulk paths use AVX2 now (tests turn it off through Vga::allow_avx2).
bool g_use_avx2 = kCpuHasAvx2;
#endif

// One run of a string store into one plane: count bytes, every step-th source byte, optionally
// passing over source bytes of 0. The picture case (step 4) is done 32 or 16 bytes at a time.
void store_run(uint8_t* d, const uint8_t* s, uint32_t count, int step, bool skip_zero) {
  uint32_t i = 0;
  if (step == 1 && !skip_zero) {
    std::memcpy(d, s, count);
    return;
  }
#if defined(KB_VGA_X86)
  if (step == 4 && count >= 33 && g_use_avx2) {
    if (skip_zero) {
      store_run_step4_avx2<true>(d, s, count);
    } else {
      store_run_step4_avx2<false>(d, s, count);
    }
    return;
  }
  if (step == 4 && count >= 17) {
    // Sixteen pixels from 64 source bytes. Only bytes up to the last pixel are read: the main
    // loop stops while a full load still ends before it, and the last sixteen pixels are
    // loaded three bytes early, so their pixels sit in the top byte of each double word.
    const auto gather = [](const uint8_t* q, bool from_top) {
      __m128i lane[4];
      for (int k = 0; k < 4; ++k) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 16 * k));
        lane[k] = from_top ? _mm_srli_epi32(x, 24) : _mm_and_si128(x, _mm_set1_epi32(0xFF));
      }
      return _mm_packus_epi16(_mm_packs_epi32(lane[0], lane[1]), _mm_packs_epi32(lane[2], lane[3]));
    };
    const auto put = [skip_zero](uint8_t* out, __m128i v) {
      __m128i* o = reinterpret_cast<__m128i*>(out);
      if (skip_zero) {
        const __m128i keep = _mm_cmpeq_epi8(v, _mm_setzero_si128());
        v = _mm_or_si128(_mm_and_si128(keep, _mm_loadu_si128(o)), _mm_andnot_si128(keep, v));
      }
      _mm_storeu_si128(o, v);
    };
    for (; i + 16 < count; i += 16) put(d + i, gather(s + static_cast<size_t>(i) * 4, false));
    const uint32_t last = count - 16;  // at least 1, so the early load stays inside the source
    put(d + last, gather(s + static_cast<size_t>(last) * 4 - 3, true));
    return;
  }
#endif
  for (; i < count; ++i) {
    const uint8_t v = s[static_cast<size_t>(i) * step];
    if (!skip_zero || v != 0) d[i] = v;
  }
}

// The same run when every write stores the latch byte instead of the CPU byte.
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

// DAC components keep their low six bits. A block of at least one vector ends with a vector
// that overlaps the one before, rather than a byte loop.
#if defined(KB_VGA_X86)
__attribute__((target("avx2"))) void copy_6bit_avx2(uint8_t* d, const uint8_t* s, uint32_t count) {
  const __m256i mask = _mm256_set1_epi8(0x3F);
  const auto move = [&](uint32_t k) __attribute__((target("avx2"))) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + k));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + k), _mm256_and_si256(v, mask));
  };
  uint32_t k = 0;
  for (; k + 32 <= count; k += 32) move(k);
  if (k < count) move(count - 32);
}
#endif

void copy_6bit(uint8_t* d, const uint8_t* s, uint32_t count) {
  uint32_t k = 0;
#if defined(KB_VGA_X86)
  if (g_use_avx2 && count >= 32) return copy_6bit_avx2(d, s, count);
  if (count >= 16) {
    const __m128i mask = _mm_set1_epi8(0x3F);
    const auto move = [&](uint32_t at) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + at));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d + at), _mm_and_si128(v, mask));
    };
    for (; k + 16 <= count; k += 16) move(k);
    if (k < count) move(count - 16);
    return;
  }
#endif
  for (; k < count; ++k) d[k] = s[k] & 0x3F;
}

}  // namespace

bool Vga::allow_avx2(bool allowed) {
#if defined(KB_VGA_X86)
  g_use_avx2 = allowed && kCpuHasAvx2;
  return g_use_avx2;
#else
  (void)allowed;
  return false;
#endif
}

Vga::Vga() {
  for (auto& p : planes_) p.assign(kPlaneSize, 0);
  set_bios_mode(3);
}

// ---- Registers ------------------------------------------------------------------------------

void Vga::crtc_write(uint8_t index, uint8_t value) {
  if (index > crtc::kLineCompare) return;
  if ((crtc_[crtc::kVerticalRetraceEnd] & crtc::kProtect) && index <= crtc::kOverflow) {
    // Protected: of registers 00h-07h only the line-compare bit 8 of the overflow is writable.
    if (index == crtc::kOverflow) {
      uint8_t& overflow = crtc_[crtc::kOverflow];
      overflow = static_cast<uint8_t>((overflow & ~crtc::kOverflowLineCompare8) |
                                      (value & crtc::kOverflowLineCompare8));
    }
    return;
  }
  crtc_[index] = value;
}

void Vga::port_write(uint16_t port, uint8_t value) {
  changed = true;
  switch (port) {
    case port::kAttribute:
    case port::kAttributeRead:
      if (!attr_expect_data_) {
        attr_index_ = value & (attr::kPaletteSource | attr::kIndex);
      } else {
        attr_[attr_index_ & attr::kIndex] = value;
      }
      attr_expect_data_ = !attr_expect_data_;
      break;
    case port::kMiscWrite: misc_ = value; break;
    case port::kSeqIndex: seq_index_ = value & 0x07; break;
    case port::kSeqData: seq_[seq_index_] = value; break;
    case port::kPelMask:
      pel_mask_ = value;
      colour_table_stale_ = true;
      break;
    case port::kDacReadIndex:
      dac_read_index_ = value;
      dac_read_step_ = 0;
      dac_state_ = 3;
      break;
    case port::kDacWriteIndex:
      dac_write_index_ = value;
      dac_write_step_ = 0;
      dac_state_ = 0;
      break;
    case port::kDacData:
      dac_pending_[dac_write_step_] = value & 0x3F;
      if (++dac_write_step_ == 3) {
        dac_[dac_write_index_] = dac_pending_;
        ++dac_write_index_;
        dac_write_step_ = 0;
        colour_table_stale_ = true;
      }
      break;
    case port::kGcIndex: gc_index_ = value & 0x0F; break;
    case port::kGcData: gc_[gc_index_] = value; break;
    case port::kCrtcIndex: crtc_index_ = value & 0x1F; break;
    case port::kCrtcData: crtc_write(crtc_index_, value); break;
    default: break;
  }
}

uint8_t Vga::port_read(uint16_t port) {
  switch (port) {
    case port::kAttribute: return attr_index_;
    case port::kAttributeRead: return attr_[attr_index_ & attr::kIndex];
    case port::kMiscWrite: return 0x00;  // input status 0
    case port::kSeqIndex: return seq_index_;
    case port::kSeqData: return seq_[seq_index_];
    case port::kPelMask: return pel_mask_;
    case port::kDacReadIndex: return dac_state_;
    case port::kDacWriteIndex: return dac_write_index_;
    case port::kDacData: {
      const uint8_t v = dac_[dac_read_index_][dac_read_step_];
      if (++dac_read_step_ == 3) {
        ++dac_read_index_;
        dac_read_step_ = 0;
      }
      return v;
    }
    case port::kFeatureRead: return 0x00;  // feature control
    case port::kMiscRead: return misc_;
    case port::kGcIndex: return gc_index_;
    case port::kGcData: return gc_[gc_index_];
    case port::kCrtcIndex: return crtc_index_;
    case port::kCrtcData: return crtc_[crtc_index_];
    default: return 0xFF;
  }
}

uint8_t Vga::read_input_status(bool in_retrace) {
  attr_expect_data_ = false;
  // Bit 3: vertical retrace; bit 0: display disabled (true during the retrace as well).
  return in_retrace ? 0x09 : 0x00;
}

std::array<uint8_t, 3> Vga::dac_colour(int index) const { return dac_[index & 0xFF]; }
uint8_t Vga::sequencer_reg(int index) const { return seq_[index & 7]; }
uint8_t Vga::graphics_reg(int index) const { return gc_[index & 0x0F]; }
uint8_t Vga::crtc_reg(int index) const { return crtc_[index & 0x1F]; }
uint8_t Vga::attribute_reg(int index) const { return attr_[index & attr::kIndex]; }
uint8_t Vga::misc_output() const { return misc_; }

// ---- Video memory ---------------------------------------------------------------------------

bool Vga::plain_write() const {
  return !chained() && (seq_[seq::kMemoryMode] & seq::kSequential) &&
         (gc_[gc::kGraphicsMode] & gc::kWriteMode) == 0 && (gc_[gc::kEnableSetReset] & 0x0F) == 0 &&
         gc_[gc::kDataRotate] == 0 && gc_[gc::kBitMask] == 0xFF;
}

bool Vga::latch_write() const {
  return !chained() && (seq_[seq::kMemoryMode] & seq::kSequential) &&
         ((gc_[gc::kGraphicsMode] & gc::kWriteMode) == 1 || gc_[gc::kBitMask] == 0);
}

void Vga::load_latches(uint16_t plane_offset) {
  for (int p = 0; p < 4; ++p) latch_[p] = planes_[p][plane_offset];
}

void Vga::write_planes(uint16_t plane_offset, uint8_t value, uint8_t plane_enable) {
  const int mode = gc_[gc::kGraphicsMode] & gc::kWriteMode;
  const int function = (gc_[gc::kDataRotate] >> gc::kFunctionShift) & 3;
  uint8_t mask = gc_[gc::kBitMask];
  const uint8_t rotated = rotate_right(value, gc_[gc::kDataRotate] & gc::kRotateCount);
  if (mode == 3) mask &= rotated;
  for (int p = 0; p < 4; ++p) {
    if (!(plane_enable & (1 << p))) continue;
    uint8_t data;
    switch (mode) {
      case 1: planes_[p][plane_offset] = latch_[p]; continue;
      case 2: data = (value & (1 << p)) ? 0xFF : 0x00; break;
      case 3: data = (gc_[gc::kSetReset] & (1 << p)) ? 0xFF : 0x00; break;
      default:
        data = (gc_[gc::kEnableSetReset] & (1 << p))
                   ? ((gc_[gc::kSetReset] & (1 << p)) ? 0xFF : 0x00)
                   : rotated;
        break;
    }
    data = logical_op(data, latch_[p], function);
    planes_[p][plane_offset] = static_cast<uint8_t>((data & mask) | (latch_[p] & ~mask));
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
  if (!(seq_[seq::kMemoryMode] &
        seq::kSequential)) {  // odd/even: the low address bit picks plane 0/1 (or 2/3)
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
      const uint8_t want = (gc_[gc::kColourCompare] & (1 << p)) ? 0xFF : 0x00;
      differ |= latch_[p] ^ want;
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

void Vga::mem_fill_rows(uint16_t offset, uint8_t value, uint32_t count, uint32_t rows,
                        uint16_t pitch) {
  if (count == 0 || rows == 0) return;
  changed = true;
  if (pitch == count && rows > 1 && uint64_t{count} * rows <= kPlaneSize) {
    count *= rows;  // rows that follow each other are one run
    rows = 1;
  }
  const bool plain = plain_write();
  if (plain || latch_write()) {
    const uint8_t enable = seq_[seq::kMapMask] & seq::kPlanes;
    for (int p = 0; p < 4; ++p) {
      if (!(enable & (1 << p))) continue;
      const uint8_t v = plain ? value : latch_[p];
      uint16_t a = offset;
      for (uint32_t r = 0; r < rows; ++r, a = static_cast<uint16_t>(a + pitch)) {
        fill_wrapping(planes_[p].data(), a, v, count);
      }
    }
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
    const uint8_t enable = seq_[seq::kMapMask] & seq::kPlanes;
    const uint32_t bytes = count * 2;
    for (int p = 0; p < 4; ++p) {
      if (!(enable & (1 << p))) continue;
      uint8_t* plane = planes_[p].data();
      for (uint32_t i = 0; i < bytes; ++i) plane[(offset + i) & kPlaneMask] = (i & 1) ? high : low;
    }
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
  if (pitch == count && source_pitch == size_t{count} * source_step && rows > 1 &&
      uint64_t{count} * rows <= kPlaneSize) {
    count *= rows;  // rows that follow each other in both places are one run
    rows = 1;
  }
  const bool plain = plain_write();
  if (plain || latch_write()) {
    const uint8_t enable = seq_[seq::kMapMask] & seq::kPlanes;
    for (int p = 0; p < 4; ++p) {
      if (!(enable & (1 << p))) continue;
      uint8_t* plane = planes_[p].data();
      uint16_t row_offset = offset;
      const uint8_t* row_source = source;
      for (uint32_t r = 0; r < rows; ++r) {
        uint32_t a = row_offset;
        const uint8_t* s = row_source;
        uint32_t left = count;
        while (left > 0) {
          const uint32_t run = std::min<uint32_t>(left, kPlaneSize - a);
          if (plain) {
            store_run(plane + a, s, run, source_step, skip_zero);
          } else {
            store_latch_run(plane + a, s, run, source_step, skip_zero, latch_[p]);
          }
          s += static_cast<size_t>(run) * source_step;
          left -= run;
          a = 0;
        }
        row_offset = static_cast<uint16_t>(row_offset + pitch);
        row_source += source_pitch;
      }
    }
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
  if (pitch == count && rows > 1 && uint64_t{count} * rows <= kPlaneSize) {
    count *= rows;  // rows that follow each other are one run
    rows = 1;
    pitch = 0;
  }
  if (latch_write()) {
    // Every read loads the four latches and every write stores them: plane bytes move as they are.
    const uint8_t enable = seq_[seq::kMapMask] & seq::kPlanes;
    for (int p = 0; p < 4; ++p) {
      if (!(enable & (1 << p))) continue;
      uint16_t d = destination;
      uint16_t s = source;
      for (uint32_t r = 0; r < rows; ++r) {
        copy_ascending(planes_[p].data(), d, s, count);
        d = static_cast<uint16_t>(d + pitch);
        s = static_cast<uint16_t>(s + pitch);
      }
    }
    load_latches(static_cast<uint16_t>(source + (rows - 1) * pitch + count - 1));
    return;
  }
  for (uint32_t r = 0; r < rows; ++r) {
    const uint16_t d = static_cast<uint16_t>(destination + r * pitch);
    const uint16_t s = static_cast<uint16_t>(source + r * pitch);
    for (uint32_t i = 0; i < count; ++i) {
      const uint8_t v = mem_read(static_cast<uint16_t>(s + i));
      mem_write(static_cast<uint16_t>(d + i), v);
    }
  }
}

void Vga::port_write_block(uint16_t port, const uint8_t* data, uint32_t count) {
  if (count == 0) return;
  if (port == port::kDacData) {
    changed = true;
    colour_table_stale_ = true;
    uint32_t i = 0;
    // Finish a colour begun earlier, then whole colours straight into the table.
    while (i < count && dac_write_step_ != 0) port_write(port, data[i++]);
    while (count - i >= 3) {
      const uint32_t colours = std::min<uint32_t>((count - i) / 3, 256u - dac_write_index_);
      // The table is 768 bytes without gaps, so a run of colours is one run of bytes.
      static_assert(sizeof(dac_) == 256 * 3);
      uint8_t* d = reinterpret_cast<uint8_t*>(dac_.data()) + 3 * dac_write_index_;
      const uint8_t* s = data + i;
      copy_6bit(d, s, colours * 3);
      dac_write_index_ = static_cast<uint8_t>(dac_write_index_ + colours);
      i += colours * 3;
    }
    while (i < count) port_write(port, data[i++]);
    return;
  }
  for (uint32_t i = 0; i < count; ++i) port_write(port, data[i]);
}

void Vga::port_read_block(uint16_t port, uint8_t* data, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) data[i] = port_read(port);
}

// ---- Modes and timing -----------------------------------------------------------------------

void Vga::set_bios_mode(uint8_t mode) {
  const RegisterSet* set = nullptr;
  if (mode == 0x13) set = &kMode13;
  if (mode == 0x03) set = &kMode3;
  if (!set) return;
  changed = true;
  misc_ = set->misc;
  seq_.fill(0);
  for (int i = 0; i < 5; ++i) seq_[i] = set->seq[i];
  crtc_.fill(0);
  for (int i = 0; i < 25; ++i) crtc_[i] = set->crtc[i];
  gc_.fill(0);
  for (int i = 0; i < 9; ++i) gc_[i] = set->gc[i];
  attr_.fill(0);
  for (int i = 0; i < 16; ++i) attr_[attr::kPalette + i] = static_cast<uint8_t>(i);
  attr_[attr::kModeControl] = set->attr_mode;
  attr_[attr::kColourPlaneEnable] = 0x0F;
  attr_[attr::kHorizontalPan] = set->attr_pan;
  attr_index_ = attr::kPaletteSource;
  attr_expect_data_ = false;
  seq_index_ = gc_index_ = crtc_index_ = 0;

  // The DAC: the 16 text colours, a grey ramp, the rest black.
  for (auto& c : dac_) c = {0, 0, 0};
  for (int i = 0; i < 16; ++i) dac_[i] = text_colour(i);
  for (int i = 0; i < 16; ++i) {
    const uint8_t v = static_cast<uint8_t>(i * 63 / 15);
    dac_[16 + i] = {v, v, v};
  }
  pel_mask_ = 0xFF;
  dac_write_index_ = dac_read_index_ = 0;
  dac_write_step_ = dac_read_step_ = 0;
  colour_table_stale_ = true;

  if (mode == 0x13) {
    for (auto& p : planes_) std::fill(p.begin(), p.end(), 0);
  }
  latch_display_start();
}

bool Vga::text_mode() const { return (gc_[gc::kMiscellaneous] & gc::kGraphics) == 0; }

void Vga::latch_display_start() {
  const uint16_t start = static_cast<uint16_t>((crtc_[crtc::kStartAddressHigh] << 8) |
                                               crtc_[crtc::kStartAddressLow]);
  const uint8_t pan = attr_[attr::kHorizontalPan] & attr::kPan;
  if (start != latched_start_ || pan != latched_pan_) changed = true;
  latched_start_ = start;
  latched_pan_ = pan;
}

int Vga::refresh_hz() const {
  const double clock = ((misc_ >> 2) & 3) == 1 ? kDotClock28 : kDotClock25;
  const int char_width = (seq_[seq::kClockingMode] & seq::kDot8) ? 8 : 9;
  const int horizontal_total = (crtc_[crtc::kHorizontalTotal] + 5) * char_width;
  const uint8_t overflow = crtc_[crtc::kOverflow];
  const int vertical_total = (crtc_[crtc::kVerticalTotal] |
                              ((overflow & crtc::kOverflowVerticalTotal8) << 8) |
                              ((overflow & crtc::kOverflowVerticalTotal9) << 4)) +
                             2;
  const double hz = clock / (static_cast<double>(horizontal_total) * vertical_total);
  // A monitor would lose sync on nonsense timings; keep the machine's clock sane instead.
  return std::clamp(static_cast<int>(std::lround(hz)), 1, 1000);
}

int Vga::shown_width() const {
  const int characters = crtc_[crtc::kHorizontalDisplayEnd] + 1;
  if (text_mode()) return characters * ((seq_[seq::kClockingMode] & seq::kDot8) ? 8 : 9);
  return characters * 8 / 2;  // 256 colours: one pixel per two dot clocks
}

int Vga::shown_height() const {
  const uint8_t overflow = crtc_[crtc::kOverflow];
  const int lines = (crtc_[crtc::kVerticalDisplayEnd] |
                     ((overflow & crtc::kOverflowDisplayEnd8) << 7) |
                     ((overflow & crtc::kOverflowDisplayEnd9) << 3)) +
                    1;
  if (text_mode()) return lines;
  int per_row = (crtc_[crtc::kMaxScanLine] & crtc::kScanLines) + 1;
  if (crtc_[crtc::kMaxScanLine] & crtc::kDoubleScan) per_row *= 2;
  return std::max(1, lines / per_row);
}

uint32_t Vga::latched_start() const { return latched_start_; }
uint8_t Vga::latched_pan() const { return latched_pan_; }

// ---- The shown frame ------------------------------------------------------------------------

namespace {

// One row of the unchained 256-colour frame: pixel 4c + p is plane p's byte c through the
// colour table. With AVX-512 VBMI the table is looked up 64 pixels at a time as three byte
// tables (blue, green, red) of 256 entries, each two 128-byte permutes and a blend on bit 7.
// Returns the columns done.
#if defined(KB_VGA_X86)
struct ComponentTables {
  alignas(64) uint8_t c[3][256];  // blue, green, red
};

__attribute__((target("avx512f,avx512bw,avx512vbmi"))) int compose_row_vbmi(
    uint32_t* out, const uint8_t* const a[4], int columns, const ComponentTables& tables) {
  // Byte q = 16j + 4k + i of the shuffled indices is pixel 16k + 4j + i, that is plane i's
  // column 4k + j, loaded at 16i + 4k + j: after the in-lane unpacks below, output vector m
  // lane l then holds pixels 16m + 4l ... 16m + 4l + 3.
  alignas(64) uint8_t order[64];
  for (int q = 0; q < 64; ++q) {
    const int j = q >> 4, k = (q >> 2) & 3, i = q & 3;
    order[q] = static_cast<uint8_t>(16 * i + 4 * k + j);
  }
  const __m512i shuffle = _mm512_load_si512(order);
  const auto part = [&](int n, int h) __attribute__((target("avx512f"))) {
    return _mm512_load_si512(tables.c[n] + 64 * h);
  };
  const __m512i b0 = part(0, 0), b1 = part(0, 1), b2 = part(0, 2), b3 = part(0, 3);
  const __m512i g0 = part(1, 0), g1 = part(1, 1), g2 = part(1, 2), g3 = part(1, 3);
  const __m512i r0 = part(2, 0), r1 = part(2, 1), r2 = part(2, 2), r3 = part(2, 3);
  const __m512i zero = _mm512_setzero_si512();
  const auto load = [](const uint8_t* q) __attribute__((target("avx512f"))) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
  };
  int c = 0;
  for (; c + 16 <= columns; c += 16) {
    __m512i src = _mm512_zextsi128_si512(load(a[0] + c));
    src = _mm512_inserti32x4(src, load(a[1] + c), 1);
    src = _mm512_inserti32x4(src, load(a[2] + c), 2);
    src = _mm512_inserti32x4(src, load(a[3] + c), 3);
    const __m512i idx = _mm512_maskz_permutexvar_epi8(~__mmask64{0}, shuffle, src);
    const __mmask64 upper = _mm512_movepi8_mask(idx);
    const __m512i blue = _mm512_mask_blend_epi8(upper, _mm512_permutex2var_epi8(b0, idx, b1),
                                                _mm512_permutex2var_epi8(b2, idx, b3));
    const __m512i green = _mm512_mask_blend_epi8(upper, _mm512_permutex2var_epi8(g0, idx, g1),
                                                 _mm512_permutex2var_epi8(g2, idx, g3));
    const __m512i red = _mm512_mask_blend_epi8(upper, _mm512_permutex2var_epi8(r0, idx, r1),
                                               _mm512_permutex2var_epi8(r2, idx, r3));
    const __m512i bg_lo = _mm512_unpacklo_epi8(blue, green);
    const __m512i bg_hi = _mm512_unpackhi_epi8(blue, green);
    const __m512i r_lo = _mm512_unpacklo_epi8(red, zero);
    const __m512i r_hi = _mm512_unpackhi_epi8(red, zero);
    uint32_t* o = out + 4 * c;
    _mm512_storeu_si512(o, _mm512_unpacklo_epi16(bg_lo, r_lo));
    _mm512_storeu_si512(o + 16, _mm512_unpackhi_epi16(bg_lo, r_lo));
    _mm512_storeu_si512(o + 32, _mm512_unpacklo_epi16(bg_hi, r_hi));
    _mm512_storeu_si512(o + 48, _mm512_unpackhi_epi16(bg_hi, r_hi));
  }
  return c;
}

const bool kCpuHasVbmi = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                         __builtin_cpu_supports("avx512vbmi");
#endif

}  // namespace

uint32_t Vga::memory_address(uint32_t counter) const {
  if (crtc_[crtc::kUnderlineLocation] & crtc::kDoubleWord) return (counter << 2) & kPlaneMask;
  if (!(crtc_[crtc::kModeControl] & crtc::kByteMode)) {  // word addressing
    const int wrap_bit = (crtc_[crtc::kModeControl] & crtc::kAddressWrap) ? 15 : 13;
    return ((counter << 1) | ((counter >> wrap_bit) & 1)) & kPlaneMask;
  }
  return counter & kPlaneMask;  // byte addressing (the unchained modes)
}

void Vga::refresh_colour_table() const {
  for (int i = 0; i < 256; ++i) {
    const auto& c = dac_[i & pel_mask_];
    colour_table_[i] = (uint32_t{widen_component(c[0])} << 16) |
                       (uint32_t{widen_component(c[1])} << 8) | widen_component(c[2]);
  }
  colour_table_stale_ = false;
}

void Vga::render(std::vector<uint32_t>& rgb) const {
  const int width = shown_width();
  const int height = shown_height();
  rgb.resize(static_cast<size_t>(width) * height);
  const bool blanked = text_mode() || (seq_[seq::kClockingMode] & seq::kScreenOff) ||
                       !(attr_index_ & attr::kPaletteSource);
  if (blanked) {
    std::fill(rgb.begin(), rgb.end(), 0u);
    return;
  }
  if (colour_table_stale_) refresh_colour_table();
  const uint32_t* table = colour_table_.data();
  const int shift = (latched_pan_ >> 1) & 3;  // 256 colours: pan values 0, 2, 4, 6
  const uint32_t row_step = crtc_[crtc::kOffset] * 2u;
  const bool byte_addressing = !(crtc_[crtc::kUnderlineLocation] & crtc::kDoubleWord) &&
                               (crtc_[crtc::kModeControl] & crtc::kByteMode);
  const uint8_t* p0 = planes_[0].data();
  const uint8_t* p1 = planes_[1].data();
  const uint8_t* p2 = planes_[2].data();
  const uint8_t* p3 = planes_[3].data();
#if defined(KB_VGA_X86)
  // Vector composition pays for its table set-up from a row of 64 pixels on.
  const bool use_vbmi = g_use_avx2 && kCpuHasVbmi && byte_addressing && shift == 0 && width >= 64;
  ComponentTables components;
  if (use_vbmi) {
    for (int i = 0; i < 256; ++i) {
      for (int n = 0; n < 3; ++n) components.c[n][i] = static_cast<uint8_t>(table[i] >> (8 * n));
    }
  }
#endif
  for (int y = 0; y < height; ++y) {
    const uint32_t counter = latched_start_ + static_cast<uint32_t>(y) * row_step;
    uint32_t* out = rgb.data() + static_cast<size_t>(y) * width;
    const uint32_t base = counter & kPlaneMask;
    if (byte_addressing && shift == 0 && (width & 3) == 0 && base + width / 4 <= kPlaneSize) {
      const int columns = width / 4;
      const uint8_t* a0 = p0 + base;
      const uint8_t* a1 = p1 + base;
      const uint8_t* a2 = p2 + base;
      const uint8_t* a3 = p3 + base;
      int c = 0;
#if defined(KB_VGA_X86)
      if (use_vbmi) {
        const uint8_t* const a[4] = {a0, a1, a2, a3};
        c = compose_row_vbmi(out, a, columns, components);
        out += 4 * c;
      }
#endif
      // Eight byte columns at a time: one 64-bit load per plane, two pixels per 64-bit store.
      for (; c + 8 <= columns; c += 8) {
        uint64_t q[4];
        std::memcpy(&q[0], a0 + c, 8);
        std::memcpy(&q[1], a1 + c, 8);
        std::memcpy(&q[2], a2 + c, 8);
        std::memcpy(&q[3], a3 + c, 8);
#pragma GCC unroll 8
        for (int j = 0; j < 8; ++j) {
          const int s = 8 * j;
          const uint64_t left = table[(q[0] >> s) & 0xFF] |
                                (uint64_t{table[(q[1] >> s) & 0xFF]} << 32);
          const uint64_t right = table[(q[2] >> s) & 0xFF] |
                                 (uint64_t{table[(q[3] >> s) & 0xFF]} << 32);
          std::memcpy(out, &left, 8);
          std::memcpy(out + 2, &right, 8);
          out += 4;
        }
      }
      for (; c < columns; ++c) {
        out[0] = table[a0[c]];
        out[1] = table[a1[c]];
        out[2] = table[a2[c]];
        out[3] = table[a3[c]];
        out += 4;
      }
      continue;
    }
    for (int x = 0; x < width; ++x) {
      const uint32_t pixel = static_cast<uint32_t>(x + shift);
      const uint32_t a = memory_address(counter + pixel / 4);
      out[x] = table[planes_[pixel & 3][a]];
    }
  }
}

}  // namespace kbpc
