// The window's decisions that need no window: where the 4:3 picture goes and how it is scaled
// there, how the virtual clock is paced to the wall clock, and how much sound is queued when.
#pragma once

#include <cstdint>
#include <vector>

namespace kbfront {

struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};

// The largest 4:3 rectangle centred in a window of this size (the monitor's picture shape,
// whatever the mode's pixel count), with black bars on the other sides.
Rect letterbox_4_3(int window_w, int window_h);

// The rows [first, end) in which two frames of the same size differ (first == end: none).
struct RowSpan {
  int first = 0, end = 0;
};
RowSpan changed_rows(const uint32_t* a, const uint32_t* b, int width, int height);

// The parts of a window_w x window_h window around `picture` (0 to 4 rectangles, none empty).
int border_rects(int window_w, int window_h, const Rect& picture, Rect out[4]);

// Nearest-neighbour scaling of a 32-bit frame into a rectangle of a 32-bit pixel buffer, each
// target pixel taking the source pixel under its centre. Whole factors (the 3x and 4x of a 4:3
// window) are straight pixel repeats done with vector code, and a target row that shows the
// same source row as the one above is a copy of it.
class FrameScaler {
 public:
  // src: src_w x src_h pixels, row by row. dst: the buffer's first pixel, dst_pitch pixels a
  // row; `to` must lie inside it. Only the target rows showing source rows [first_row, end_row)
  // are drawn (end_row < 0: to the last); returns the part of `to` drawn.
  Rect scale(const uint32_t* src, int src_w, int src_h, uint32_t* dst, int dst_pitch,
             const Rect& to, int first_row = 0, int end_row = -1);

 private:
  std::vector<int> columns_;  // source column of each target column
  int mapped_src_w_ = -1;
  int mapped_dst_w_ = -1;
};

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
  // How far the wall clock was past the virtual clock at the last call (0 when it was not, or
  // when the clocks were joined then).
  int64_t behind_ns() const { return behind_ns_; }

 private:
  bool started_ = false;
  int64_t behind_ns_ = 0;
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
  // rate: samples per second of the device. device_buffer: samples the device takes at a time
  // (the queue must hold that much more, or the device runs dry between its takes).
  explicit AudioQueuePolicy(int rate, int device_buffer = 0);
  // queued: samples waiting in the device queue now; incoming: samples in the new block.
  AudioPlan plan(int queued, int incoming) const;
  int prefill() const { return prefill_; }
  int cap() const { return cap_; }

 private:
  int prefill_;
  int cap_;
};

// The window's sound between the machine and the device. While the device runs, each frame's
// samples are queued as AudioQueuePolicy says. After a stretch of silence (kSleepAfterMs) the
// device is put to sleep and the silence that follows is not queued at all; the first block
// with sound in it wakes the device and is queued whole behind the lead silence, so the sound
// starts where it was due in its frame and plays with its own timing.
class AudioQueue {
 public:
  static constexpr int kSleepAfterMs = 500;

  // What to hand the device for one block.
  struct Step {
    int silence_before = 0;  // samples of silence to queue first
    int from = 0;            // then samples [from, from + count) of the block
    int count = 0;
    bool wake = false;   // start the device after queueing (it was asleep)
    bool sleep = false;  // stop the device and drop what it still holds (silence only)
  };

  AudioQueue(int rate, int device_buffer);
  // samples: the block the machine made since the last call; queued: samples still waiting in
  // the device's queue (ignored while it sleeps).
  Step push(const int16_t* samples, int count, int queued);
  bool awake() const { return awake_; }
  const AudioQueuePolicy& policy() const { return policy_; }

 private:
  AudioQueuePolicy policy_;
  int sleep_after_;
  bool awake_ = false;
  int64_t silent_run_ = 0;  // samples of silence up to now (the queue holds no more than that)
};

}  // namespace kbfront
