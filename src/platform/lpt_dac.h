// Sound devices on a printer port: a plain 8-bit DAC on the data lines, a stereo-on-one adapter
// (two DACs latched by the control lines, detectable through the status port) or a Disney Sound
// Source (the sample is taken when the select line rises). Ports: data = base, status = base + 1,
// control = base + 2. The level is the data byte minus 128.
#pragma once

#include <cstdint>

#include "platform/audio_mixer.h"

namespace kbpc {

class LptDac : public AudioSource {
 public:
  enum class Kind { kDac, kStereoOnOne, kDisney };
  static constexpr int32_t kScale = 64;  // one DAC step in the mixed stream

  explicit LptDac(Kind kind) : kind_(kind) {}

  Kind kind() const { return kind_; }
  // offset 0, 1 or 2 from the base port.
  void write(int offset, uint8_t value);
  uint8_t read(int offset) const;

  // The DAC outputs as data bytes (128 = silence); left and right are the same for one DAC.
  uint8_t left() const { return left_; }
  uint8_t right() const { return right_; }

  int64_t integrate(int64_t a, int64_t b) const override { return level() * (b - a); }
  bool constant_over(int64_t, int64_t, int32_t& level_out) const override {
    level_out = level();
    return true;
  }

 private:
  int32_t level() const { return ((left_ - 128) + (right_ - 128)) * kScale / 2; }

  Kind kind_;
  uint8_t data_ = 0x80;
  uint8_t control_ = 0;
  uint8_t left_ = 0x80;
  uint8_t right_ = 0x80;
};

}  // namespace kbpc
