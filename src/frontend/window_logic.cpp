#include "frontend/window_logic.h"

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

int64_t Pacer::sleep_ns(int64_t virtual_ns, int64_t wall_ns) {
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
  return ahead > 0 ? ahead : 0;
}

AudioQueuePolicy::AudioQueuePolicy(int rate)
    // 15 ms of lead covers the gap between two frames' blocks plus the host's timing jitter;
    // 35 ms queued at most, plus the device's own small buffer, stays under 50 ms.
    : prefill_(rate * 15 / 1000), cap_(rate * 35 / 1000) {}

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

bool cursor_phase_changes(uint64_t frame) { return frame % 8 == 0; }

}  // namespace kbfront
