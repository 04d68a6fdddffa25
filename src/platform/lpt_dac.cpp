#include "platform/lpt_dac.h"

namespace kbpc {

void LptDac::write(int offset, uint8_t value) {
  if (offset == 0) {
    data_ = value;
    if (kind_ == Kind::kDac) left_ = right_ = value;
    return;
  }
  if (offset != 2) return;
  uint8_t rising = static_cast<uint8_t>(value & ~control_);
  control_ = value;
  if (kind_ == Kind::kStereoOnOne) {
    if (rising & 0x01) left_ = data_;
    if (rising & 0x02) right_ = data_;
  } else if (kind_ == Kind::kDisney) {
    if (rising & 0x08) left_ = right_ = data_;
  }
}

uint8_t LptDac::read(int offset) const {
  switch (offset) {
    case 0: return data_;
    case 1:
      // A stereo-on-one adapter loops data bit 7 back, inverted, to the status port's bit 7
      // (the busy line); with nothing else attached the port reads as idle.
      if (kind_ == Kind::kStereoOnOne) return (data_ & 0x80) ? 0x7F : 0xFF;
      return 0x7F;
    case 2: return static_cast<uint8_t>(control_ | 0xE0);
    default: return 0xFF;
  }
}

}  // namespace kbpc
