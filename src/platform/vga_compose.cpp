// The shown frame: the display's memory fetches (start address, row offset, addressing mode, pel
// panning) through the attribute controller and the DAC's colour table, as 0x00RRGGBB pixels.
// The unchained 256-colour rows, the program's pictures, go a fast way, in tiers of vector width
// (simd.h); every other layout pixel by pixel.
#include <algorithm>
#include <cstring>

#include "platform/vga.h"
#include "platform/vga_internal.h"

#if defined(KB_VGA_X86)
#include <immintrin.h>
#endif

namespace kbpc {

using namespace vga;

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

#endif

}  // namespace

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
  const bool use_vbmi = simd_ >= Simd::kAvx512Vbmi && byte_addressing && shift == 0 && width >= 64;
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
