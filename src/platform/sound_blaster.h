// The Sound Blaster's DSP as far as direct output goes: reset (base + 6), read data and its
// "available" flag (base + 0Ah, base + 0Eh bit 7), write command/data and its "busy" flag
// (base + 0Ch bit 7), command 10h (one 8-bit sample), D1h speaker on, D3h speaker off.
// The output is heard only while the speaker is on.
#pragma once

#include <cstdint>

#include "platform/audio_mixer.h"

namespace kbpc {

class SoundBlaster : public AudioSource {
 public:
  static constexpr int32_t kScale = 64;

  // offset from the base port, 0-15.
  void write(int offset, uint8_t value);
  uint8_t read(int offset);

  bool speaker_on() const { return speaker_on_; }
  uint8_t sample() const { return sample_; }

  int64_t integrate(int64_t a, int64_t b) const override { return level() * (b - a); }
  bool constant_over(int64_t, int64_t, int32_t& level_out) const override {
    level_out = level();
    return true;
  }

 private:
  int32_t level() const { return speaker_on_ ? (sample_ - 128) * kScale : 0; }
  void command(uint8_t value);

  bool reset_high_ = false;
  bool data_available_ = false;
  uint8_t data_ = 0xAA;
  int argument_bytes_ = 0;  // bytes still due for the command in progress
  uint8_t current_command_ = 0;
  bool speaker_on_ = false;
  uint8_t sample_ = 0x80;
};

}  // namespace kbpc
