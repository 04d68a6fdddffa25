// The BIOS keyboard buffer and the C run-time's view of it (kbhit / getch): 15 keys of an ASCII
// code and a scan code; a key without a character reads as 0 and then its scan code.
#pragma once

#include <array>
#include <cstdint>

namespace kbpc {

class Keyboard {
 public:
  static constexpr int kCapacity = 15;  // the BIOS ring of 16 words holds 15 keys

  // A key arrives from the keyboard; false (dropped) when the buffer is full.
  bool type(uint8_t ascii, uint8_t scan);

  // kbhit: a key, or the second byte of an extended key, is waiting.
  bool waiting() const { return second_pending_ || count_ > 0; }
  // getch: the next byte; only when waiting().
  uint8_t read();

  int buffered() const { return count_; }

 private:
  struct Key {
    uint8_t ascii;
    uint8_t scan;
  };
  std::array<Key, kCapacity> ring_{};
  int head_ = 0;
  int count_ = 0;
  bool second_pending_ = false;
  uint8_t second_ = 0;
};

}  // namespace kbpc
