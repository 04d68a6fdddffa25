// The PC speaker: timer channel 2's output through the speaker data bit (port 61h bit 1).
// Square waves (mode 3) and the one-shot pulses of mode 0 are integrated exactly over each
// output sample, so a pulse-width sound averages to its level. The bell is a separate beep that
// does not touch the timer.
#pragma once

#include <cstdint>

#include "platform/audio_mixer.h"
#include "platform/pit.h"

namespace kbpc {

class Speaker : public AudioSource {
 public:
  static constexpr int32_t kAmplitude = 6000;

  explicit Speaker(const Pit& pit) : pit_(pit) {}

  void set_data(bool on) { data_ = on; }
  bool data() const { return data_; }

  // The frequency of the square wave the speaker sounds now, 0 when it sounds none.
  int tone_hz() const;

  int64_t integrate(int64_t a, int64_t b) const override;
  bool constant_over(int64_t a, int64_t b, int32_t& level) const override;

 private:
  bool idle_one_shot() const;
  // Sub-ticks in [a, b) during which channel 2's output is high.
  int64_t high_time(int64_t a, int64_t b) const;

  const Pit& pit_;
  bool data_ = false;
};

// A square-wave beep of fixed pitch and length, started at a clock time.
class Beeper : public AudioSource {
 public:
  static constexpr int32_t kAmplitude = 5000;
  static constexpr int64_t kHalfPeriodTicks = 746;  // about 800 Hz
  static constexpr int64_t kLengthTicks = 119318;   // 0.1 s

  void start(int64_t now) {
    start_ = now;
    end_ = now + kLengthTicks;
  }
  int64_t integrate(int64_t a, int64_t b) const override;
  bool constant_over(int64_t a, int64_t b, int32_t& level) const override;

 private:
  int64_t start_ = 0;
  int64_t end_ = 0;
};

}  // namespace kbpc
