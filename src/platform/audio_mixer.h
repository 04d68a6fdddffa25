// One mono 16-bit stream at 44100 Hz made from every sound device. Time is the machine's clock
// in timer ticks; a source tells the mixer its output over a span of clock time, and the machine
// renders "up to now" before any change to a source, so every change lands at its clock time.
// Each output sample is the average of the sources over the clock span it covers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kbpc {

// Spans are measured in sub-ticks: one timer tick is kSubTicks (the output rate), so that output
// sample i covers exactly [i * kPitHz, (i + 1) * kPitHz) sub-ticks and no rounding builds up.
constexpr int64_t kSubTicks = 44100;

class AudioSource {
 public:
  virtual ~AudioSource() = default;
  // The integral of the level over [a, b) in sub-ticks (level x sub-ticks).
  virtual int64_t integrate(int64_t a, int64_t b) const = 0;
  // True, with the level, when the output does not change over [a, b).
  virtual bool constant_over(int64_t a, int64_t b, int32_t& level) const = 0;
};

class AudioMixer {
 public:
  static constexpr int kRate = 44100;
  // Pending samples kept for a host that does not take them (about three minutes); older ones
  // are dropped first.
  static constexpr size_t kMaxPending = 8u << 20;

  void add_source(const AudioSource* source) { sources_.push_back(source); }

  // Makes every sample whose span ends at or before clock tick `t`.
  void render_to(int64_t tick);
  // Hands out the samples made so far (out is replaced).
  void take(std::vector<int16_t>& out);
  uint64_t samples_made() const { return sample_index_; }

 private:
  void emit(int64_t sum_area);

  std::vector<const AudioSource*> sources_;
  std::vector<const AudioSource*> varying_;
  int64_t position_ = 0;       // sub-ticks rendered so far
  uint64_t sample_index_ = 0;  // the sample being accumulated
  int64_t accumulated_ = 0;    // its area so far
  std::vector<int16_t> pending_;
};

}  // namespace kbpc
