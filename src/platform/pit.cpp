/*
 * Answers questions about the timer by arithmetic on clock times: a channel's load time, count and
 * mode give its counter value, output level and next edge, with no stepping. A control word that
 * sets a mode stops the channel, and the data bytes after it reach load_count, which starts it
 * again. A count written to a running periodic channel instead waits for the period to end, which
 * can put the load time in the future. Callers must therefore pass times from one clock
 * throughout.
 */
#include "platform/pit.h"

#include "platform/pc_ports.h"

namespace kbpc {

namespace {

bool periodic(uint8_t mode) { return mode == 2 || mode == 3; }

// Rounds towards minus infinity, which matters when a load time is still ahead: -700 / 200 must
// give -4, not -3, for the phase to come out as 100.
int64_t floor_div(int64_t a, int64_t b) {
  int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

}  // namespace

Pit::Pit() {
  channels_[0].mode = 3;
  channels_[0].count = 65536;
  channels_[0].counting = true;
  channels_[0].load = 0;
  channels_[1].mode = 2;
  channels_[1].count = 18;
  channels_[1].counting = true;
  channels_[2].mode = 3;
  channels_[2].count = 1331;
  channels_[2].counting = true;
  channels_[2].gate = false;
}

void Pit::write(uint16_t port, uint8_t value, int64_t now) {
  if (port == kPitControlPort) {
    int index = value >> 6;
    if (index == 3) return;  // read-back command (8254): nothing to latch here
    Channel& ch = channels_[index];
    uint8_t access = (value >> 4) & 3;
    if (access == 0) {  // counter latch
      // A second latch command before the first value is read out is ignored, so the earlier value
      // survives.
      if (!ch.latched) {
        ch.latched = true;
        ch.latch_value = current_count(index, now);
        ch.read_high_next = false;
      }
      return;
    }
    ch.access = access;
    ch.mode = (value >> 1) & 7;
    if (ch.mode >= 6) ch.mode -= 4;
    ch.counting = false;  // the output holds until a count is written
    ch.awaiting_high = false;
    ch.latched = false;
    ch.read_high_next = false;
    return;
  }
  if (port < kPitChannel0Port || port > kPitChannel2Port) return;
  Channel& ch = channels_[port - kPitChannel0Port];
  switch (ch.access) {
    case 1: load_count(ch, value, now); break;
    case 2: load_count(ch, static_cast<uint32_t>(value) << 8, now); break;
    default:
      // The first byte is just held; a running channel keeps its old count until the second byte
      // completes the pair.
      if (!ch.awaiting_high) {
        ch.low_byte = value;
        ch.awaiting_high = true;
      } else {
        ch.awaiting_high = false;
        load_count(ch, ch.low_byte | (static_cast<uint32_t>(value) << 8), now);
      }
      break;
  }
}

void Pit::load_count(Channel& ch, uint32_t count, int64_t now) {
  if (count == 0) count = 65536;
  if (ch.counting && periodic(ch.mode)) {
    // A running periodic counter finishes its period first; the output stays in phase.
    int64_t edge = kNever;
    // With the load time ahead, the formula below could name an edge before the pending one, so
    // that case is taken separately.
    if (now < ch.load + ch.count) {
      edge = ch.load + ch.count;
    } else {
      edge = ch.load + (floor_div(now - ch.load, ch.count) + 1) * ch.count;
    }
    ch.count = count;
    // Places the new period so that it ends on the old edge. Count 1000 loaded at 0 and replaced
    // by 400 at time 2300 has its edge at 3000; load becomes 2600, and the next edges are 3000 and
    // 3400.
    ch.load = edge - count;
    return;
  }
  ch.count = count;
  ch.load = now;
  ch.counting = true;
}

void Pit::set_gate(int index, bool on, int64_t now) {
  Channel& ch = channels_[index];
  // Only a gate going from off to on restarts the wave; setting an open gate again keeps its
  // phase.
  if (on && !ch.gate && ch.counting && periodic(ch.mode)) ch.load = now;
  ch.gate = on;
}

int64_t Pit::next_rising_edge(int index, int64_t after) const {
  const Channel& ch = channels_[index];
  if (!ch.counting || !ch.gate) return kNever;
  if (periodic(ch.mode)) {
    if (after < ch.load + ch.count) return ch.load + ch.count;
    // An edge exactly at `after` is skipped: with load 0 and count 1000, asking after 1000 gives
    // 2000, so a caller passing the last edge moves forward.
    return ch.load + (floor_div(after - ch.load, ch.count) + 1) * ch.count;
  }
  if (ch.mode == 0 || ch.mode == 4) {
    int64_t edge = ch.load + ch.count;
    return edge > after ? edge : kNever;
  }
  return kNever;  // modes 1 and 5 wait for a gate trigger, which these channels never get
}

uint16_t Pit::current_count(int index, int64_t now) const {
  const Channel& ch = channels_[index];
  if (!ch.counting) return static_cast<uint16_t>(ch.count);
  int64_t elapsed = now - ch.load;
  if (elapsed < 0) elapsed = 0;
  if (periodic(ch.mode)) {
    int64_t left = ch.count - (elapsed % ch.count);
    return static_cast<uint16_t>(left);  // 65536 reads as 0, as on the chip
  }
  int64_t left = static_cast<int64_t>(ch.count) - elapsed;
  // A one-shot count goes on below zero and wraps at 16 bits: one tick past zero reads as 65535.
  return static_cast<uint16_t>(left < 0 ? (65536 + (left % 65536)) % 65536 : left);
}

bool Pit::output_high(int index, int64_t t) const {
  const Channel& ch = channels_[index];
  if (!ch.counting) return ch.mode != 0;  // mode 0 drives low after its control word
  switch (ch.mode) {
    case 0: return t >= ch.load + ch.count;
    case 2: {
      if (!ch.gate) return true;
      int64_t phase = t - ch.load - floor_div(t - ch.load, ch.count) * ch.count;
      // Low for the last tick of the period, so the output rises exactly where next_rising_edge
      // puts the edge.
      return phase != ch.count - 1;
    }
    case 3: {
      if (!ch.gate) return true;
      int64_t phase = t - ch.load - floor_div(t - ch.load, ch.count) * ch.count;
      // An odd count gives the extra tick to the high half: count 5 is high for 3 ticks and low
      // for 2.
      return phase < (static_cast<int64_t>(ch.count) + 1) / 2;
    }
    case 4: return t != ch.load + ch.count;
    default: return true;
  }
}

uint8_t Pit::read(uint16_t port, int64_t now) {
  if (port < kPitChannel0Port || port > kPitChannel2Port) return 0xFF;
  const int index = port - kPitChannel0Port;
  Channel& ch = channels_[index];
  uint16_t value = ch.latched ? ch.latch_value : current_count(index, now);
  uint8_t result;
  switch (ch.access) {
    case 1:
      result = value & 0xFF;
      ch.latched = false;
      break;
    case 2:
      result = value >> 8;
      ch.latched = false;
      break;
    default:
      if (!ch.read_high_next) {
        result = value & 0xFF;
        ch.read_high_next = true;
      } else {
        // The latch is released only with the high byte, so both halves come from one value.
        // Without a latch, each half is computed at its own read time.
        result = value >> 8;
        ch.read_high_next = false;
        ch.latched = false;
      }
      break;
  }
  return result;
}

}  // namespace kbpc
