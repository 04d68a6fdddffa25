// The mixer: the four channels' samples into one 8-bit output sample (two for stereo devices).
// Between two song ticks nothing changes the mixer state but the mixing itself, so the output
// routine mixes the samples of the interrupts up to the next tick in one block and hands one out
// per interrupt. Every block gives exactly what mixing at each interrupt would give; the plain
// per-sample rule is kept as music_mix_block_reference and is what the block mixer falls back
// on at every end and loop point.
#include <algorithm>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define MUSIC_MIXER_SSE 1
#endif

#include "sound/music_internal.h"

namespace {

constexpr uint32_t kPositionMask = 0xFFFFFF;  // 16-bit position and 8-bit fraction

// One channel's contribution by the plain rule, `count` samples into `acc`: before each sample a
// position past the end either loops (position = loop start, end = loop end) or silences the
// channel until a new note; then the position advances by the step and the byte there is taken
// at the channel's volume. `gain` is 1 for mono devices and 2 for stereo ones.
void mix_channel_plain(MusicChannel& c, int16_t* acc, int count, int shift, int gain) {
  const int8_t* sample = c.sample;
  if (sample == nullptr) return;
  uint32_t pf = uint32_t(c.position) << 8 | c.fraction;
  uint16_t end = c.end;
  const int vg = c.volume * gain;
  for (int i = 0; i < count; ++i) {
    if ((pf >> 8) > end) {
      if (c.loop_end == 0) break;
      sample = c.loop_sample;
      pf = uint32_t(c.loop_start) << 8 | (pf & 0xFF);
      end = c.loop_end;
    }
    pf = (pf + c.step) & kPositionMask;
    acc[i] = int16_t(acc[i] + ((sample[pf >> shift] * vg) >> 8));
  }
  c.sample = sample;
  c.position = uint16_t(pf >> 8);
  c.fraction = uint8_t(pf);
  c.end = end;
}

#ifdef MUSIC_MIXER_SSE
// The processor's features, as the C runtime found them at start (nothing is kept here).
bool cpu_has_sse41() { return __builtin_cpu_supports("sse4.1") && __builtin_cpu_supports("ssse3"); }

// `count` samples with no end test and no wrap of the position inside the run: 16 (or 8)
// positions at a time are picked out of one 16-byte load with a byte shuffle. A byte b placed in
// the high half of a 16-bit lane is b * 256, so the high half of its product with the volume is
// (b * volume) >> 8, the mixer's rule.
__attribute__((target("ssse3,sse4.1"))) uint32_t run_shuffled(const int8_t* sample, uint32_t pf,
                                                              uint32_t step, int vg, int16_t* acc,
                                                              int count, int shift) {
  const uint32_t fraction_mask = (1u << shift) - 1;
  const __m128i volume = _mm_set1_epi16(int16_t(vg));
  const __m128i shift_count = _mm_cvtsi32_si128(shift);
  const __m128i zero = _mm_setzero_si128();
  int i = 0;
  // The last group may be partial: it is mixed whole into `spare` and only its first samples are
  // added (the positions past the run stay inside the sample's padding).
  alignas(16) int16_t spare[16];
  if (step <= (1u << shift)) {
    // 16 positions span at most 16 bytes.
    const __m128i steps_lo = _mm_mullo_epi16(_mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7),
                                             _mm_set1_epi16(int16_t(step)));
    const __m128i steps_hi = _mm_mullo_epi16(_mm_setr_epi16(8, 9, 10, 11, 12, 13, 14, 15),
                                             _mm_set1_epi16(int16_t(step)));
    for (; i < count; i += 16) {
      const uint32_t first = pf + step;
      const __m128i base = _mm_set1_epi16(int16_t(first & fraction_mask));
      const __m128i idx_lo = _mm_srl_epi16(_mm_add_epi16(base, steps_lo), shift_count);
      const __m128i idx_hi = _mm_srl_epi16(_mm_add_epi16(base, steps_hi), shift_count);
      const __m128i idx = _mm_packus_epi16(idx_lo, idx_hi);
      const __m128i bytes = _mm_loadu_si128(
          reinterpret_cast<const __m128i*>(sample + (first >> shift)));
      const __m128i picked = _mm_shuffle_epi8(bytes, idx);
      const __m128i lo = _mm_mulhi_epi16(_mm_unpacklo_epi8(zero, picked), volume);
      const __m128i hi = _mm_mulhi_epi16(_mm_unpackhi_epi8(zero, picked), volume);
      if (i + 16 <= count) {
        __m128i* out = reinterpret_cast<__m128i*>(acc + i);
        _mm_storeu_si128(out, _mm_add_epi16(_mm_loadu_si128(out), lo));
        _mm_storeu_si128(out + 1, _mm_add_epi16(_mm_loadu_si128(out + 1), hi));
        pf += 16 * step;
      } else {
        _mm_store_si128(reinterpret_cast<__m128i*>(spare), lo);
        _mm_store_si128(reinterpret_cast<__m128i*>(spare + 8), hi);
        for (int k = 0; i + k < count; ++k) acc[i + k] = int16_t(acc[i + k] + spare[k]);
        pf += uint32_t(count - i) * step;
      }
    }
    return pf;
  }
  if (step <= (2u << shift)) {
    // 8 positions span at most 15 bytes.
    const __m128i steps = _mm_mullo_epi16(_mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7),
                                          _mm_set1_epi16(int16_t(step)));
    for (; i < count; i += 8) {
      const uint32_t first = pf + step;
      const __m128i base = _mm_set1_epi16(int16_t(first & fraction_mask));
      const __m128i idx16 = _mm_srl_epi16(_mm_add_epi16(base, steps), shift_count);
      const __m128i idx = _mm_packus_epi16(idx16, idx16);
      const __m128i bytes = _mm_loadu_si128(
          reinterpret_cast<const __m128i*>(sample + (first >> shift)));
      const __m128i picked = _mm_shuffle_epi8(bytes, idx);
      const __m128i values = _mm_mulhi_epi16(_mm_unpacklo_epi8(zero, picked), volume);
      if (i + 8 <= count) {
        __m128i* out = reinterpret_cast<__m128i*>(acc + i);
        _mm_storeu_si128(out, _mm_add_epi16(_mm_loadu_si128(out), values));
        pf += 8 * step;
      } else {
        _mm_store_si128(reinterpret_cast<__m128i*>(spare), values);
        for (int k = 0; i + k < count; ++k) acc[i + k] = int16_t(acc[i + k] + spare[k]);
        pf += uint32_t(count - i) * step;
      }
    }
    return pf;
  }
  if (step <= (4u << shift)) {
    // 4 positions span at most 13 bytes.
    const __m128i steps = _mm_mullo_epi16(_mm_setr_epi16(0, 1, 2, 3, 0, 0, 0, 0),
                                          _mm_set1_epi16(int16_t(step)));
    for (; i + 4 <= count; i += 4) {
      const uint32_t first = pf + step;
      const __m128i base = _mm_set1_epi16(int16_t(first & fraction_mask));
      const __m128i idx16 = _mm_srl_epi16(_mm_add_epi16(base, steps), shift_count);
      const __m128i idx = _mm_packus_epi16(idx16, idx16);
      const __m128i bytes = _mm_loadu_si128(
          reinterpret_cast<const __m128i*>(sample + (first >> shift)));
      const __m128i picked = _mm_shuffle_epi8(bytes, idx);
      const __m128i values = _mm_mulhi_epi16(_mm_unpacklo_epi8(zero, picked), volume);
      __m128i* out = reinterpret_cast<__m128i*>(acc + i);
      _mm_storel_epi64(out, _mm_add_epi16(_mm_loadl_epi64(out), values));
      pf += 4 * step;
    }
  }
  for (; i < count; ++i) {
    pf += step;
    acc[i] = int16_t(acc[i] + ((sample[pf >> shift] * vg) >> 8));
  }
  return pf;
}

// The same with 256-bit registers: two groups, one in each half (the byte shuffle works within
// each half), of 16 positions for steps of at most one byte or of 8 for steps of at most two.
// Mixes whole pairs of groups from acc[done] on and moves `done` past them; the rest is left to
// run_shuffled.
__attribute__((target("avx2"))) uint32_t run_shuffled_wide(const int8_t* sample, uint32_t pf,
                                                           uint32_t step, int vg, int16_t* acc,
                                                           int& done, int count, int shift) {
  const uint32_t fraction_mask = (1u << shift) - 1;
  const __m256i volume = _mm256_set1_epi16(int16_t(vg));
  const __m128i shift_count = _mm_cvtsi32_si128(shift);
  const __m256i zero = _mm256_setzero_si256();
  const __m256i s = _mm256_set1_epi16(int16_t(step));
  const __m256i steps_lo = _mm256_mullo_epi16(
      _mm256_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3, 4, 5, 6, 7), s);
  int i = done;
#define group_bases(first_a, first_b)                                 \
  _mm256_setr_m128i(_mm_set1_epi16(int16_t((first_a)&fraction_mask)), \
                    _mm_set1_epi16(int16_t((first_b)&fraction_mask)))
#define group_bytes(first_a, first_b)                                                   \
  _mm256_setr_m128i(                                                                    \
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(sample + ((first_a) >> shift))), \
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(sample + ((first_b) >> shift))))
  if (step <= (1u << shift)) {
    const __m256i steps_hi = _mm256_mullo_epi16(
        _mm256_setr_epi16(8, 9, 10, 11, 12, 13, 14, 15, 8, 9, 10, 11, 12, 13, 14, 15), s);
    for (; i + 32 <= count; i += 32) {
      const uint32_t first_a = pf + step;
      const uint32_t first_b = first_a + 16 * step;
      const __m256i base = group_bases(first_a, first_b);
      const __m256i idx_lo = _mm256_srl_epi16(_mm256_add_epi16(base, steps_lo), shift_count);
      const __m256i idx_hi = _mm256_srl_epi16(_mm256_add_epi16(base, steps_hi), shift_count);
      const __m256i picked = _mm256_shuffle_epi8(group_bytes(first_a, first_b),
                                                 _mm256_packus_epi16(idx_lo, idx_hi));
      const __m256i lo = _mm256_mulhi_epi16(_mm256_unpacklo_epi8(zero, picked), volume);
      const __m256i hi = _mm256_mulhi_epi16(_mm256_unpackhi_epi8(zero, picked), volume);
      __m256i* out = reinterpret_cast<__m256i*>(acc + i);
      _mm256_storeu_si256(
          out, _mm256_add_epi16(_mm256_loadu_si256(out), _mm256_permute2x128_si256(lo, hi, 0x20)));
      _mm256_storeu_si256(out + 1, _mm256_add_epi16(_mm256_loadu_si256(out + 1),
                                                    _mm256_permute2x128_si256(lo, hi, 0x31)));
      pf += 32 * step;
    }
  } else if (step <= (2u << shift)) {
    for (; i + 16 <= count; i += 16) {
      const uint32_t first_a = pf + step;
      const uint32_t first_b = first_a + 8 * step;
      const __m256i idx = _mm256_srl_epi16(
          _mm256_add_epi16(group_bases(first_a, first_b), steps_lo), shift_count);
      const __m256i picked = _mm256_shuffle_epi8(group_bytes(first_a, first_b),
                                                 _mm256_packus_epi16(idx, idx));
      const __m256i values = _mm256_mulhi_epi16(_mm256_unpacklo_epi8(zero, picked), volume);
      __m256i* out = reinterpret_cast<__m256i*>(acc + i);
      _mm256_storeu_si256(out, _mm256_add_epi16(_mm256_loadu_si256(out), values));
      pf += 16 * step;
    }
  } else if (step <= (4u << shift)) {
    // Two groups of 4; the halves' first 4 results are brought together.
    const __m256i steps4 = _mm256_mullo_epi16(
        _mm256_setr_epi16(0, 1, 2, 3, 0, 0, 0, 0, 0, 1, 2, 3, 0, 0, 0, 0), s);
    for (; i + 8 <= count; i += 8) {
      const uint32_t first_a = pf + step;
      const uint32_t first_b = first_a + 4 * step;
      const __m256i idx = _mm256_srl_epi16(_mm256_add_epi16(group_bases(first_a, first_b), steps4),
                                           shift_count);
      const __m256i picked = _mm256_shuffle_epi8(group_bytes(first_a, first_b),
                                                 _mm256_packus_epi16(idx, idx));
      const __m256i values = _mm256_mulhi_epi16(_mm256_unpacklo_epi8(zero, picked), volume);
      const __m128i both = _mm256_castsi256_si128(_mm256_permute4x64_epi64(values, 0x08));
      __m128i* out = reinterpret_cast<__m128i*>(acc + i);
      _mm_storeu_si128(out, _mm_add_epi16(_mm_loadu_si128(out), both));
      pf += 8 * step;
    }
  }
#undef group_bases
#undef group_bytes
  done = i;
  return pf;
}

bool cpu_has_avx2() { return __builtin_cpu_supports("avx2"); }

// The sums to output bytes: every sum lies in 0 to 255 (four channels of at most 63 / 256 of a
// byte each, plus 128), so saturating packing gives the 8-bit sum exactly.
void sums_to_bytes(const int16_t* acc, uint8_t* out, int n) {
  int i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(acc + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(acc + i + 8));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(a, b));
  }
  for (; i < n; ++i) out[i] = uint8_t(acc[i]);
}

void fill_bias(int16_t* acc, int n) {
  const __m128i bias = _mm_set1_epi16(128);
  int i = 0;
  for (; i + 8 <= n; i += 8) _mm_storeu_si128(reinterpret_cast<__m128i*>(acc + i), bias);
  for (; i < n; ++i) acc[i] = 128;
}
#else
void sums_to_bytes(const int16_t* acc, uint8_t* out, int n) {
  for (int i = 0; i < n; ++i) out[i] = uint8_t(acc[i]);
}
void fill_bias(int16_t* acc, int n) { std::fill_n(acc, n, int16_t(128)); }
#endif

uint32_t run_plain(const int8_t* sample, uint32_t pf, uint32_t step, int vg, int16_t* acc,
                   int count, int shift) {
  for (int i = 0; i < count; ++i) {
    pf += step;
    acc[i] = int16_t(acc[i] + ((sample[pf >> shift] * vg) >> 8));
  }
  return pf;
}

// The same contribution as mix_channel_plain, in runs: between two end tests that cannot fail
// and with no wrap of the 16-bit position the samples are taken without any test.
void mix_channel_runs(MusicChannel& c, int16_t* acc, int count, int shift, int gain) {
  const int8_t* sample = c.sample;
  if (sample == nullptr) return;
  uint32_t pf = uint32_t(c.position) << 8 | c.fraction;
  uint16_t end = c.end;
  const uint32_t step = c.step;
  const int vg = c.volume * gain;
  int i = 0;
  while (i < count) {
    if ((pf >> 8) > end) {
      if (c.loop_end == 0) break;
      sample = c.loop_sample;
      pf = uint32_t(c.loop_start) << 8 | (pf & 0xFF);
      end = c.loop_end;
    }
    // Samples whose end test passes: pf + k * step <= last for k < n.
    const uint32_t last = uint32_t(end) << 8 | 0xFF;
    uint32_t n = uint32_t(count - i);
    // Most runs reach the block's end: the divisions are needed only when they do not.
    const uint64_t reach = uint64_t(pf) + uint64_t(n) * step;
    if (step != 0 && (reach - step > last || reach > kPositionMask)) {
      n = std::min(n, (last - pf) / step + 1);
      n = std::min(n, (kPositionMask - pf) / step);  // no wrap while advancing
    }
    if (n == 0) {
      pf = (pf + step) & kPositionMask;
      acc[i] = int16_t(acc[i] + ((sample[pf >> shift] * vg) >> 8));
      ++i;
      continue;
    }
#ifdef MUSIC_MIXER_SSE
    if (cpu_has_sse41()) {
      int done = 0;
      if (step <= (4u << shift) && n >= 8 && cpu_has_avx2()) {
        pf = run_shuffled_wide(sample, pf, step, vg, acc + i, done, int(n), shift);
      }
      pf = run_shuffled(sample, pf, step, vg, acc + i + done, int(n) - done, shift);
    } else {
      pf = run_plain(sample, pf, step, vg, acc + i, int(n), shift);
    }
#else
    pf = run_plain(sample, pf, step, vg, acc + i, int(n), shift);
#endif
    i += int(n);
  }
  c.sample = sample;
  c.position = uint16_t(pf >> 8);
  c.fraction = uint8_t(pf);
  c.end = end;
}

using ChannelMixer = void (*)(MusicChannel&, int16_t*, int, int, int);

void mix_with(ChannelMixer mix, MusicChannel (&channels)[4], uint8_t* left, uint8_t* right,
              int count, bool stereo, bool long_form) {
  const int shift = long_form ? 7 : 8;
  int16_t acc_left[1024];
  int16_t acc_right[1024];
  while (count > 0) {
    const int n = std::min(count, 1024);
    fill_bias(acc_left, n);
    if (stereo) {
      fill_bias(acc_right, n);
      mix(channels[0], acc_left, n, shift, 2);
      mix(channels[1], acc_right, n, shift, 2);
      mix(channels[2], acc_right, n, shift, 2);
      mix(channels[3], acc_left, n, shift, 2);
      sums_to_bytes(acc_right, right, n);
    } else {
      for (MusicChannel& c : channels) mix(c, acc_left, n, shift, 1);
    }
    sums_to_bytes(acc_left, left, n);
    left += n;
    if (stereo) right += n;
    count -= n;
  }
}

}  // namespace

void music_mix_block(MusicState& player, uint8_t* left, uint8_t* right, int count, bool stereo,
                     bool long_form) {
  mix_with(mix_channel_runs, player.channels, left, right, count, stereo, long_form);
}

void music_mix_block(MusicState& player, uint8_t* left, uint8_t* right, int count, bool stereo) {
  music_mix_block(player, left, right, count, stereo, player.module.long_form);
}

void music_mix_block_reference(MusicState& player, uint8_t* left, uint8_t* right, int count,
                               bool stereo, bool long_form) {
  mix_with(mix_channel_plain, player.channels, left, right, count, stereo, long_form);
}

void music_mix_block_reference(MusicState& player, uint8_t* left, uint8_t* right, int count,
                               bool stereo) {
  music_mix_block_reference(player, left, right, count, stereo, player.module.long_form);
}
