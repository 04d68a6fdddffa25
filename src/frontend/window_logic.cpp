#include "frontend/window_logic.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <emmintrin.h>
#define KB_SCALE_SSE2 1
#endif

namespace kbfront {

Rect letterbox_4_3(int window_w, int window_h) {
  if (window_w <= 0 || window_h <= 0) return {};
  Rect r;
  // Compare w/h with 4/3 without rounding.
  if (int64_t{window_w} * 3 > int64_t{window_h} * 4) {
    r.h = window_h;
    r.w = static_cast<int>(int64_t{window_h} * 4 / 3);
  } else {
    r.w = window_w;
    r.h = static_cast<int>(int64_t{window_w} * 3 / 4);
  }
  r.x = (window_w - r.w) / 2;
  r.y = (window_h - r.h) / 2;
  return r;
}

int border_rects(int window_w, int window_h, const Rect& picture, Rect out[4]) {
  int n = 0;
  const auto add = [&](int x, int y, int w, int h) {
    if (w > 0 && h > 0) out[n++] = Rect{x, y, w, h};
  };
  add(0, 0, window_w, picture.y);                                                      // above
  add(0, picture.y + picture.h, window_w, window_h - picture.y - picture.h);           // below
  add(0, picture.y, picture.x, picture.h);                                             // left
  add(picture.x + picture.w, picture.y, window_w - picture.x - picture.w, picture.h);  // right
  return n;
}

namespace {

// One target row of a whole-factor scale: every source pixel `factor` times.
void repeat_row(const uint32_t* src, int src_w, uint32_t* dst, int factor) {
  int x = 0;
#if defined(KB_SCALE_SSE2)
  if (factor == 3) {
    for (; x + 4 <= src_w; x += 4) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x));
      __m128i* o = reinterpret_cast<__m128i*>(dst + 3 * x);
      _mm_storeu_si128(o, _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 0, 0)));
      _mm_storeu_si128(o + 1, _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 2, 1, 1)));
      _mm_storeu_si128(o + 2, _mm_shuffle_epi32(v, _MM_SHUFFLE(3, 3, 3, 2)));
    }
  } else if (factor == 4) {
    for (; x + 4 <= src_w; x += 4) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x));
      __m128i* o = reinterpret_cast<__m128i*>(dst + 4 * x);
      _mm_storeu_si128(o, _mm_shuffle_epi32(v, _MM_SHUFFLE(0, 0, 0, 0)));
      _mm_storeu_si128(o + 1, _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 1, 1, 1)));
      _mm_storeu_si128(o + 2, _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 2, 2, 2)));
      _mm_storeu_si128(o + 3, _mm_shuffle_epi32(v, _MM_SHUFFLE(3, 3, 3, 3)));
    }
  } else if (factor == 2) {
    for (; x + 4 <= src_w; x += 4) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x));
      __m128i* o = reinterpret_cast<__m128i*>(dst + 2 * x);
      _mm_storeu_si128(o, _mm_unpacklo_epi32(v, v));
      _mm_storeu_si128(o + 1, _mm_unpackhi_epi32(v, v));
    }
  }
#endif
  for (; x < src_w; ++x) {
    for (int k = 0; k < factor; ++k) dst[factor * x + k] = src[x];
  }
}

// The source index under the centre of target index i of n, for a source of m.
int centre_source(int i, int n, int m) {
  return static_cast<int>((int64_t{2} * i + 1) * m / (int64_t{2} * n));
}

}  // namespace

Rect FrameScaler::scale(const uint32_t* src, int src_w, int src_h, uint32_t* dst, int dst_pitch,
                        const Rect& to, int first_row, int end_row) {
  if (src_w <= 0 || src_h <= 0 || to.w <= 0 || to.h <= 0) return {};
  if (end_row < 0 || end_row > src_h) end_row = src_h;
  const bool whole = to.w % src_w == 0;
  const int factor = whole ? to.w / src_w : 0;
  if (!whole && (mapped_src_w_ != src_w || mapped_dst_w_ != to.w)) {
    columns_.resize(to.w);
    for (int x = 0; x < to.w; ++x) columns_[x] = centre_source(x, to.w, src_w);
    mapped_src_w_ = src_w;
    mapped_dst_w_ = to.w;
  }
  uint32_t* first = dst + static_cast<std::ptrdiff_t>(to.y) * dst_pitch + to.x;
  int previous = -1;
  int drawn_first = -1, drawn_end = -1;
  for (int y = 0; y < to.h; ++y) {
    const int sy = centre_source(y, to.h, src_h);
    if (sy < first_row) continue;
    if (sy >= end_row) break;
    if (drawn_first < 0) drawn_first = y;
    drawn_end = y + 1;
    uint32_t* out = first + static_cast<std::ptrdiff_t>(y) * dst_pitch;
    if (sy == previous) {
      std::memcpy(out, out - dst_pitch, static_cast<size_t>(to.w) * sizeof(uint32_t));
      continue;
    }
    previous = sy;
    const uint32_t* row = src + static_cast<std::ptrdiff_t>(sy) * src_w;
    if (whole) {
      repeat_row(row, src_w, out, factor);
    } else {
      const int* columns = columns_.data();
      for (int x = 0; x < to.w; ++x) out[x] = row[columns[x]];
    }
  }
  if (drawn_first < 0) return {};
  return Rect{to.x, to.y + drawn_first, to.w, drawn_end - drawn_first};
}

RowSpan changed_rows(const uint32_t* a, const uint32_t* b, int width, int height) {
  const size_t row_bytes = static_cast<size_t>(width) * sizeof(uint32_t);
  const auto differs = [&](int y) {
    return std::memcmp(a + static_cast<size_t>(y) * width, b + static_cast<size_t>(y) * width,
                       row_bytes) != 0;
  };
  RowSpan span;
  int first = 0;
  while (first < height && !differs(first)) ++first;
  if (first == height) return span;
  int end = height;
  while (end > first + 1 && !differs(end - 1)) --end;
  span.first = first;
  span.end = end;
  return span;
}

int64_t Pacer::sleep_ns(int64_t virtual_ns, int64_t wall_ns) {
  behind_ns_ = 0;
  if (!started_) {
    started_ = true;
    offset_ns_ = wall_ns - virtual_ns;
    return 0;
  }
  int64_t target = virtual_ns + offset_ns_;
  int64_t ahead = target - wall_ns;
  if (ahead > kMaxLagNs || ahead < -kMaxLagNs) {
    // Far behind, or the virtual clock leapt: join the clocks here.
    offset_ns_ = wall_ns - virtual_ns;
    ++resyncs_;
    return 0;
  }
  if (ahead < 0) behind_ns_ = -ahead;
  return ahead > 0 ? ahead : 0;
}

AudioQueuePolicy::AudioQueuePolicy(int rate, int device_buffer)
    // 15 ms of lead covers the gap between two frames' blocks plus the host's timing jitter;
    // 35 ms queued at most, plus the device's own buffer. A device that takes a whole buffer
    // at a time needs that much more lead, and the level swings by a buffer between its takes.
    : prefill_(rate * 15 / 1000 + device_buffer), cap_(rate * 35 / 1000 + 2 * device_buffer) {}

AudioPlan AudioQueuePolicy::plan(int queued, int incoming) const {
  AudioPlan p;
  if (queued <= 0) p.silence_before = prefill_;
  int total = queued + p.silence_before + incoming;
  if (total > cap_) {
    int excess = total - cap_;
    // Drop lead silence first, then the oldest new samples.
    int from_silence = excess < p.silence_before ? excess : p.silence_before;
    p.silence_before -= from_silence;
    excess -= from_silence;
    p.skip = excess < incoming ? excess : incoming;
  }
  return p;
}

AudioQueue::AudioQueue(int rate, int device_buffer)
    : policy_(rate, device_buffer), sleep_after_(rate * kSleepAfterMs / 1000) {}

AudioQueue::Step AudioQueue::push(const int16_t* samples, int count, int queued) {
  Step step;
  if (count <= 0) return step;
  const int16_t* end = samples + count;
  const int16_t* first_sound = std::find_if(samples, end, [](int16_t s) { return s != 0; });
  if (first_sound == end) {
    // Silence: nothing to queue while asleep; awake, it is queued until the stretch is long
    // enough to sleep (the queue then holds silence only, never more than the stretch).
    if (!awake_) return step;
    silent_run_ += count;
    if (silent_run_ >= sleep_after_ && silent_run_ > policy_.cap()) {
      awake_ = false;
      silent_run_ = 0;
      step.sleep = true;
      return step;
    }
  } else {
    const auto last_sound = std::find_if(std::make_reverse_iterator(end),
                                         std::make_reverse_iterator(samples),
                                         [](int16_t s) { return s != 0; });
    silent_run_ = last_sound - std::make_reverse_iterator(end);
  }
  if (!awake_) {
    // Waking: the device's queue is empty. Only the block's own lead silence may give way when
    // the block is too big for the queue, never the sound.
    AudioPlan plan = policy_.plan(0, count);
    const int lead = static_cast<int>(first_sound - samples);
    step.silence_before = plan.silence_before;
    step.from = std::min(plan.skip, lead);
    step.count = count - step.from;
    step.wake = true;
    awake_ = true;
    return step;
  }
  AudioPlan plan = policy_.plan(queued, count);
  step.silence_before = plan.silence_before;
  step.from = plan.skip;
  step.count = count - plan.skip;
  return step;
}

}  // namespace kbfront
