// The window's decisions that need no window: where the 4:3 picture goes, how the virtual clock
// is paced to the wall clock, and how much sound is queued.
#pragma once

#include <cstdint>

namespace kbfront {

struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};

// The largest 4:3 rectangle centred in a window of this size (the monitor's picture shape,
// whatever the mode's pixel count), with black bars on the other sides.
Rect letterbox_4_3(int window_w, int window_h);

// Keeps the virtual clock on the wall clock: at each frame it says how long to sleep while the
// virtual clock is ahead. When the host falls far behind (a stall, a suspended laptop) the
// clocks are joined again instead of running fast to catch up.
class Pacer {
 public:
  static constexpr int64_t kMaxLagNs = 250'000'000;

  // Both clocks in nanoseconds from any origin. Returns nanoseconds to sleep now (0 or more).
  int64_t sleep_ns(int64_t virtual_ns, int64_t wall_ns);
  // Counts how often the clocks were joined again after a stall.
  int resyncs() const { return resyncs_; }

 private:
  bool started_ = false;
  int64_t offset_ns_ = 0;  // wall - virtual at the last join
  int resyncs_ = 0;
};

// How much of a new block of samples to queue for the audio device so that the sound stays
// under 50 ms behind the picture without running dry between frames.
struct AudioPlan {
  int silence_before = 0;  // samples of silence to queue first (the queue had run dry)
  int skip = 0;            // samples to drop from the start of the block (the queue is too full)
};

class AudioQueuePolicy {
 public:
  // rate: samples per second of the device.
  explicit AudioQueuePolicy(int rate);
  // queued: samples waiting in the device queue now; incoming: samples in the new block.
  AudioPlan plan(int queued, int incoming) const;
  int prefill() const { return prefill_; }
  int cap() const { return cap_; }

 private:
  int prefill_;
  int cap_;
};

// The text cursor blinks with the display, changing every 8 frames: true at the frames where
// its phase changes.
bool cursor_phase_changes(uint64_t frame);

}  // namespace kbfront
