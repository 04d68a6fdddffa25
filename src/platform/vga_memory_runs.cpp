// The inner loops of the string operations on video memory, in tiers of vector width (simd.h):
// a string store of every fourth source byte (a picture of four planes written plane by plane)
// and a block of DAC components. Each tier gives exactly the bytes of the plain loop.
#include <cstring>

#include "platform/vga_internal.h"

#if defined(KB_VGA_X86)
#include <immintrin.h>
#endif

namespace kbpc {

namespace {

#if defined(KB_VGA_X86)
// Thirty-two pixels from 128 source bytes, every fourth one; FromTop as in store_run_step4_sse2.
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

// The step-4 run of at least 17 bytes, sixteen pixels from 64 source bytes at a time. Only
// bytes up to the last pixel are read: the main loop stops while a full load still ends before
// it, and the last sixteen pixels are loaded three bytes early, so their pixels sit in the top
// byte of each double word.
void store_run_step4_sse2(uint8_t* d, const uint8_t* s, uint32_t count, bool skip_zero) {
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
  uint32_t i = 0;
  for (; i + 16 < count; i += 16) put(d + i, gather(s + static_cast<size_t>(i) * 4, false));
  const uint32_t last = count - 16;  // at least 1, so the early load stays inside the source
  put(d + last, gather(s + static_cast<size_t>(last) * 4 - 3, true));
}

// DAC components keep their low six bits. A block of at least one vector ends with a vector
// that overlaps the one before, rather than a byte loop.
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

void copy_6bit_sse2(uint8_t* d, const uint8_t* s, uint32_t count) {
  const __m128i mask = _mm_set1_epi8(0x3F);
  const auto move = [&](uint32_t at) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + at));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + at), _mm_and_si128(v, mask));
  };
  uint32_t k = 0;
  for (; k + 16 <= count; k += 16) move(k);
  if (k < count) move(count - 16);
}
#endif

}  // namespace

void store_run(uint8_t* d, const uint8_t* s, uint32_t count, int step, bool skip_zero, Simd simd) {
  if (step == 1 && !skip_zero) {
    std::memcpy(d, s, count);
    return;
  }
#if defined(KB_VGA_X86)
  if (step == 4 && count >= 33 && simd >= Simd::kAvx2) {
    if (skip_zero) {
      store_run_step4_avx2<true>(d, s, count);
    } else {
      store_run_step4_avx2<false>(d, s, count);
    }
    return;
  }
  if (step == 4 && count >= 17 && simd >= Simd::kSse2) {
    store_run_step4_sse2(d, s, count, skip_zero);
    return;
  }
#else
  (void)simd;
#endif
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t v = s[static_cast<size_t>(i) * step];
    if (!skip_zero || v != 0) d[i] = v;
  }
}

void copy_6bit(uint8_t* d, const uint8_t* s, uint32_t count, Simd simd) {
#if defined(KB_VGA_X86)
  if (simd >= Simd::kAvx2 && count >= 32) return copy_6bit_avx2(d, s, count);
  if (simd >= Simd::kSse2 && count >= 16) return copy_6bit_sse2(d, s, count);
#else
  (void)simd;
#endif
  for (uint32_t k = 0; k < count; ++k) d[k] = s[k] & 0x3F;
}

}  // namespace kbpc
