/*
 * Queues keys in a ring and hands them out byte by byte. An extended key leaves the ring, freeing
 * its slot, when its 0 is read; its scan code is held aside and comes out before any later key.
 */
#include "platform/keyboard.h"

namespace kbpc {

bool Keyboard::type(uint8_t ascii, uint8_t scan) {
  if (count_ >= kCapacity) return false;
  ring_[(head_ + count_) % kCapacity] = Key{ascii, scan};
  ++count_;
  return true;
}

uint8_t Keyboard::read() {
  if (second_pending_) {
    second_pending_ = false;
    return second_;
  }
  if (count_ == 0) return 0;
  Key key = ring_[head_];
  head_ = (head_ + 1) % kCapacity;
  --count_;
  if (key.ascii == 0) {
    second_pending_ = true;
    second_ = key.scan;
  }
  return key.ascii;
}

}  // namespace kbpc
