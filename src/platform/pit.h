// The programmable interval timer (8253/8254) at ports 40h-43h, counted in its own input clock
// ticks. Channel 0 drives IRQ0, channel 2 the speaker. The timer never runs by itself: the machine
// asks it when channel 0's output next rises and what channel 2's output looks like over a span.
#pragma once

#include <cstdint>
#include <limits>

namespace kbpc {

class Pit {
 public:
  static constexpr int64_t kNever = std::numeric_limits<int64_t>::max();

  struct Channel {
    uint8_t mode = 3;            // 0-5 (6 and 7 are taken as 2 and 3)
    uint8_t access = 3;          // 1 low byte, 2 high byte, 3 low then high
    bool gate = true;            // channel 2's gate is bit 0 of port 61h; the others are always on
    bool counting = false;       // a count has been loaded since the last control word
    bool awaiting_high = false;  // access 3: the low byte is in, the high byte is still due
    uint8_t low_byte = 0;
    uint32_t count = 65536;  // the count in use, 1..65536 (a written 0 means 65536)
    // Clock time from which the count runs. For the periodic modes the output's period starts
    // at load + k * count; a count written while running takes effect at the next period.
    int64_t load = 0;
    // Counter latch (control word with access 0).
    bool latched = false;
    uint16_t latch_value = 0;
    bool read_high_next = false;
  };

  // The state the BIOS leaves: channel 0 in mode 3 with count 65536 (18.2 Hz) from time 0,
  // channel 2 in mode 3 with count 1331 (the beep), gated off.
  Pit();

  // Ports 40h-42h (data) and 43h (control).
  void write(uint16_t port, uint8_t value, int64_t now);
  uint8_t read(uint16_t port, int64_t now);

  // Channel 2's gate (port 61h bit 0). A rising gate restarts a periodic count.
  void set_gate(int index, bool on, int64_t now);

  const Channel& channel(int index) const { return channels_[index]; }

  // The first rising edge of the channel's output strictly after `after` (the IRQ0 edge for
  // channel 0); kNever when none comes.
  int64_t next_rising_edge(int index, int64_t after) const;

  // The counter's value at `now` (what a read of the data port gives without a latch).
  uint16_t current_count(int index, int64_t now) const;

  // Channel output level at a clock time.
  bool output_high(int index, int64_t t) const;

 private:
  void load_count(Channel& ch, uint32_t count, int64_t now);

  Channel channels_[3];
};

}  // namespace kbpc
