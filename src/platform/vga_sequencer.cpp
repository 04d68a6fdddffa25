// The sequencer (index at 3C4h, data at 3C5h): clocking mode, map mask, memory mode. Its
// registers take effect where they are read: the map mask and the memory mode in vga_memory.cpp,
// the clocking mode in vga_timing.cpp and vga_compose.cpp.
#include "platform/vga.h"

namespace kbpc {

using namespace vga;

void Vga::sequencer_write(uint16_t port, uint8_t value) {
  if (port == port::kSeqIndex) {
    seq_index_ = value & 0x07;
  } else {
    seq_[seq_index_] = value;
  }
}

uint8_t Vga::sequencer_read(uint16_t port) const {
  return port == port::kSeqIndex ? seq_index_ : seq_[seq_index_];
}

uint8_t Vga::sequencer_reg(int index) const { return seq_[index & 7]; }

}  // namespace kbpc
