#include "platform/sound_blaster.h"

namespace kbpc {

void SoundBlaster::write(int offset, uint8_t value) {
  if (offset == 0x06) {
    bool high = (value & 1) != 0;
    if (reset_high_ && !high) {
      // The end of a reset: the DSP answers AAh, the speaker is off, no command is pending.
      data_ = 0xAA;
      data_available_ = true;
      argument_bytes_ = 0;
      speaker_on_ = false;
    }
    reset_high_ = high;
    return;
  }
  if (offset == 0x0C) command(value);
}

void SoundBlaster::command(uint8_t value) {
  if (argument_bytes_ > 0) {
    --argument_bytes_;
    if (current_command_ == 0x10) sample_ = value;
    return;
  }
  current_command_ = value;
  switch (value) {
    case 0x10:  // direct 8-bit output: the next byte is the sample
      argument_bytes_ = 1;
      break;
    case 0xD1: speaker_on_ = true; break;
    case 0xD3: speaker_on_ = false; break;
    // Commands with arguments that this model does not carry out; their bytes are taken so
    // that the next byte is read as a command again.
    case 0x40:  // time constant
    case 0xE0:  // identification
    case 0xE4:  // test register
      argument_bytes_ = 1;
      break;
    case 0x14:  // 8-bit DMA output
    case 0x24:  // 8-bit DMA input
    case 0x48:  // block size
    case 0x80:  // silence
      argument_bytes_ = 2;
      break;
    default: break;
  }
}

uint8_t SoundBlaster::read(int offset) {
  switch (offset) {
    case 0x0A: data_available_ = false; return data_;
    case 0x0C: return 0x7F;  // bit 7 clear: always ready for a command or data byte
    case 0x0E: return data_available_ ? 0xFF : 0x7F;
    default: return 0xFF;
  }
}

}  // namespace kbpc
