// The graphics controller (index at 3CEh, data at 3CFh): set/reset, colour compare, data rotate,
// read map select, graphics mode, miscellaneous, colour don't care, bit mask. The read and write
// modes they select are carried out in vga_memory.cpp.
#include "platform/vga.h"

namespace kbpc {

using namespace vga;

void Vga::graphics_write(uint16_t port, uint8_t value) {
  if (port == port::kGcIndex) {
    gc_index_ = value & 0x0F;
  } else {
    gc_[gc_index_] = value;
  }
}

uint8_t Vga::graphics_read(uint16_t port) const {
  return port == port::kGcIndex ? gc_index_ : gc_[gc_index_];
}

uint8_t Vga::graphics_reg(int index) const { return gc_[index & 0x0F]; }

bool Vga::text_mode() const { return (gc_[gc::kMiscellaneous] & gc::kGraphics) == 0; }

}  // namespace kbpc
