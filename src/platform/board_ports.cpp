/*
 * Turns port accesses into calls on the timer and speaker, with one clock reading per access. A
 * write that can alter the tone first has the sound so far mixed, then makes its change, then
 * reports it.
 */
#include "platform/board_ports.h"

#include "platform/pc_ports.h"

namespace kbpc {

uint8_t TimerPorts::port_read(uint16_t port) {
  int64_t now = clock_.now();
  if (port == kSystemControlPort) {
    refresh_toggle_ ^= 0x10;
    return static_cast<uint8_t>((port61_ & 0x0F) | refresh_toggle_ |
                                (pit_.output_high(2, now) ? 0x20 : 0));
  }
  return port == kPitControlPort ? 0xFF : pit_.read(port, now);
}

void TimerPorts::port_write(uint16_t port, uint8_t value) {
  int64_t now = clock_.now();
  if (port == kSystemControlPort) {
    sound_.before_sound_change();
    port61_ = value;
    pit_.set_gate(2, (value & 1) != 0, now);
    speaker_.set_data((value & 2) != 0);
    sound_.speaker_changed();
    return;
  }
  // The control byte's top two bits pick the channel: 0xB6 >> 6 is 2.
  bool channel2 = port == kPitChannel2Port || (port == kPitControlPort && (value >> 6) == 2);
  if (channel2) sound_.before_sound_change();
  pit_.write(port, value, now);
  if (channel2) {
    const Pit::Channel& ch = pit_.channel(2);
    // A half-written count is not reported; the notice waits for the high byte.
    if (ch.counting && !ch.awaiting_high) sound_.speaker_changed();
  }
}

}  // namespace kbpc
