#include "platform/speaker.h"

#include <algorithm>

#include "platform/pc_ports.h"

namespace kbpc {

namespace {

int64_t floor_div(int64_t a, int64_t b) {
  int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// Time a wave of period `period`, high during the first `high` of each period from `origin`,
// spends high in [origin, x).
int64_t cumulative_high(int64_t x, int64_t origin, int64_t period, int64_t high) {
  int64_t d = x - origin;
  int64_t periods = floor_div(d, period);
  int64_t rest = d - periods * period;
  return periods * high + std::min(rest, high);
}

int64_t overlap(int64_t a, int64_t b, int64_t c, int64_t d) {
  return std::max<int64_t>(0, std::min(b, d) - std::max(a, c));
}

}  // namespace

int Speaker::tone_hz() const {
  const Pit::Channel& ch = pit_.channel(2);
  if (!data_ || !ch.gate || !ch.counting || ch.mode != 3) return 0;
  return static_cast<int>((kPitHz + ch.count / 2) / ch.count);
}

int64_t Speaker::high_time(int64_t a, int64_t b) const {
  const Pit::Channel& ch = pit_.channel(2);
  if (!ch.counting) return ch.mode == 0 ? 0 : b - a;
  switch (ch.mode) {
    case 0:
      // Low from the count's load for `count` ticks, then high.
      return (b - a) - overlap(a, b, ch.load * kSubTicks, (ch.load + ch.count) * kSubTicks);
    case 3: {
      if (!ch.gate) return b - a;
      int64_t period = static_cast<int64_t>(ch.count) * kSubTicks;
      int64_t high = (static_cast<int64_t>(ch.count) + 1) / 2 * kSubTicks;
      int64_t origin = ch.load * kSubTicks;
      return cumulative_high(b, origin, period, high) - cumulative_high(a, origin, period, high);
    }
    case 2: {
      if (!ch.gate) return b - a;
      int64_t period = static_cast<int64_t>(ch.count) * kSubTicks;
      int64_t high = (static_cast<int64_t>(ch.count) - 1) * kSubTicks;
      int64_t origin = ch.load * kSubTicks;
      return cumulative_high(b, origin, period, high) - cumulative_high(a, origin, period, high);
    }
    default: return b - a;
  }
}

// A one-shot channel that was set up but never given a count holds its output low for good,
// as the module player leaves it for the DAC and Sound Blaster kinds. A cone held there makes no
// sound (the speaker is AC-coupled), so it counts as the rest position rather than as a level
// that would sit under every other device's sound as an offset.
bool Speaker::idle_one_shot() const {
  const Pit::Channel& ch = pit_.channel(2);
  return ch.mode == 0 && !ch.counting;
}

int64_t Speaker::integrate(int64_t a, int64_t b) const {
  if (!data_ || idle_one_shot()) return 0;
  int64_t high = high_time(a, b);
  return kAmplitude * (2 * high - (b - a));
}

bool Speaker::constant_over(int64_t a, int64_t b, int32_t& level) const {
  if (!data_ || idle_one_shot()) {
    level = 0;
    return true;
  }
  const Pit::Channel& ch = pit_.channel(2);
  bool high;
  if (!ch.counting) {
    high = ch.mode != 0;
  } else if (ch.mode == 0) {
    int64_t pulse_start = ch.load * kSubTicks;
    int64_t pulse_end = (ch.load + ch.count) * kSubTicks;
    if (overlap(a, b, pulse_start, pulse_end) == 0) {
      high = true;
    } else if (a >= pulse_start && b <= pulse_end) {
      high = false;
    } else {
      return false;
    }
  } else if ((ch.mode == 2 || ch.mode == 3) && ch.gate) {
    return false;
  } else {
    high = true;
  }
  level = high ? kAmplitude : -kAmplitude;
  return true;
}

int64_t Beeper::integrate(int64_t a, int64_t b) const {
  int64_t from = std::max(a, start_ * kSubTicks);
  int64_t to = std::min(b, end_ * kSubTicks);
  if (from >= to) return 0;
  int64_t period = 2 * kHalfPeriodTicks * kSubTicks;
  int64_t high = kHalfPeriodTicks * kSubTicks;
  int64_t origin = start_ * kSubTicks;
  int64_t high_time = cumulative_high(to, origin, period, high) -
                      cumulative_high(from, origin, period, high);
  return kAmplitude * (2 * high_time - (to - from));
}

bool Beeper::constant_over(int64_t a, int64_t b, int32_t& level) const {
  level = 0;
  return overlap(a, b, start_ * kSubTicks, end_ * kSubTicks) == 0;
}

}  // namespace kbpc
