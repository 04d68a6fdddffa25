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
bool cpu_has_sse41() {
  static const bool has = __builtin_cpu_supports("sse4.1") && __builtin_cpu_supports("ssse3");
  return has;
}

// `count` samples with no end test and no wrap of the position inside the run: 16 (or 8)
// positions at a time are picked out of one 16-byte load with a byte shuffle.
__attribute__((target("ssse3,sse4.1"))) uint32_t run_shuffled(const int8_t* sample, uint32_t pf,
                                                             uint32_t step, int vg, int16_t* acc,
                                                             int count, int shift) {
  const uint32_t fraction_mask = (1u << shift) - 1;
  const __m128i volume = _mm_set1_epi16(int16_t(vg));
  const __m128i shift_count = _mm_cvtsi32_si128(shift);
  int i = 0;
  if (step <= (1u << shift)) {
    // 16 positions span at most 16 bytes.
    const __m128i steps_lo =
        _mm_mullo_epi16(_mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7), _mm_set1_epi16(int16_t(step)));
    const __m128i steps_hi =
        _mm_mullo_epi16(_mm_setr_epi16(8, 9, 10, 11, 12, 13, 14, 15), _mm_set1_epi16(int16_t(step)));
    for (; i + 16 <= count; i += 16) {
      const uint32_t first = pf + step;
      const __m128i base = _mm_set1_epi16(int16_t(first & fraction_mask));
      const __m128i idx_lo = _mm_srl_epi16(_mm_add_epi16(base, steps_lo), shift_count);
      const __m128i idx_hi = _mm_srl_epi16(_mm_add_epi16(base, steps_hi), shift_count);
      const __m128i idx = _mm_packus_epi16(idx_lo, idx_hi);
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sample + (first >> shift)));
      const __m128i picked = _mm_shuffle_epi8(bytes, idx);
      const __m128i lo = _mm_srai_epi16(_mm_mullo_epi16(_mm_cvtepi8_epi16(picked), volume), 8);
      const __m128i hi =
          _mm_srai_epi16(_mm_mullo_epi16(_mm_cvtepi8_epi16(_mm_srli_si128(picked, 8)), volume), 8);
      __m128i* out = reinterpret_cast<__m128i*>(acc + i);
      _mm_storeu_si128(out, _mm_add_epi16(_mm_loadu_si128(out), lo));
      _mm_storeu_si128(out + 1, _mm_add_epi16(_mm_loadu_si128(out + 1), hi));
      pf += 16 * step;
    }
  } else if (step <= (2u << shift)) {
    // 8 positions span at most 15 bytes.
    const __m128i steps =
        _mm_mullo_epi16(_mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7), _mm_set1_epi16(int16_t(step)));
    for (; i + 8 <= count; i += 8) {
      const uint32_t first = pf + step;
      const __m128i base = _mm_set1_epi16(int16_t(first & fraction_mask));
      const __m128i idx16 = _mm_srl_epi16(_mm_add_epi16(base, steps), shift_count);
      const __m128i idx = _mm_packus_epi16(idx16, idx16);
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sample + (first >> shift)));
      const __m128i picked = _mm_shuffle_epi8(bytes, idx);
      const __m128i values = _mm_srai_epi16(_mm_mullo_epi16(_mm_cvtepi8_epi16(picked), volume), 8);
      __m128i* out = reinterpret_cast<__m128i*>(acc + i);
      _mm_storeu_si128(out, _mm_add_epi16(_mm_loadu_si128(out), values));
      pf += 8 * step;
    }
  }
  for (; i < count; ++i) {
    pf += step;
    acc[i] = int16_t(acc[i] + ((sample[pf >> shift] * vg) >> 8));
  }
  return pf;
}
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
    if (step != 0) {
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
    if (cpu_has_sse41() && n >= 8) {
      pf = run_shuffled(sample, pf, step, vg, acc + i, int(n), shift);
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

void mix_with(ChannelMixer mix, uint8_t* left, uint8_t* right, int count, bool stereo) {
  const int shift = music_module.long_form ? 7 : 8;
  int16_t acc_left[1024];
  int16_t acc_right[1024];
  while (count > 0) {
    const int n = std::min(count, 1024);
    std::fill_n(acc_left, n, int16_t(128));
    if (stereo) {
      std::fill_n(acc_right, n, int16_t(128));
      mix(music_channels[0], acc_left, n, shift, 2);
      mix(music_channels[1], acc_right, n, shift, 2);
      mix(music_channels[2], acc_right, n, shift, 2);
      mix(music_channels[3], acc_left, n, shift, 2);
      for (int i = 0; i < n; ++i) right[i] = uint8_t(acc_right[i]);
    } else {
      for (MusicChannel& c : music_channels) mix(c, acc_left, n, shift, 1);
    }
    // The 8-bit sums wrap.
    for (int i = 0; i < n; ++i) left[i] = uint8_t(acc_left[i]);
    left += n;
    if (stereo) right += n;
    count -= n;
  }
}

}  // namespace

void music_mix_block(uint8_t* left, uint8_t* right, int count, bool stereo) {
  mix_with(mix_channel_runs, left, right, count, stereo);
}

void music_mix_block_reference(uint8_t* left, uint8_t* right, int count, bool stereo) {
  mix_with(mix_channel_plain, left, right, count, stereo);
}
