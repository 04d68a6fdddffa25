// The CRT controller (index at 3D4h, data at 3D5h): the display timing (read in
// vga_timing.cpp), the start address, the row offset and the addressing mode of the display's
// memory fetches.
#include "platform/vga.h"

#include "platform/vga_internal.h"

namespace kbpc {

using namespace vga;

void Vga::crtc_write(uint16_t port, uint8_t value) {
  if (port == port::kCrtcIndex) {
    crtc_index_ = value & 0x1F;
  } else {
    crtc_register_write(crtc_index_, value);
  }
}

uint8_t Vga::crtc_read(uint16_t port) const {
  return port == port::kCrtcIndex ? crtc_index_ : crtc_[crtc_index_];
}

void Vga::crtc_register_write(uint8_t index, uint8_t value) {
  if (index > crtc::kLineCompare) return;
  if ((crtc_[crtc::kVerticalRetraceEnd] & crtc::kProtect) && index <= crtc::kOverflow) {
    // Protected: of registers 00h-07h only the line-compare bit 8 of the overflow is writable.
    if (index == crtc::kOverflow) {
      uint8_t& overflow = crtc_[crtc::kOverflow];
      overflow = static_cast<uint8_t>((overflow & ~crtc::kOverflowLineCompare8) |
                                      (value & crtc::kOverflowLineCompare8));
    }
    return;
  }
  crtc_[index] = value;
}

uint8_t Vga::crtc_reg(int index) const { return crtc_[index & 0x1F]; }

uint32_t Vga::memory_address(uint32_t counter) const {
  if (crtc_[crtc::kUnderlineLocation] & crtc::kDoubleWord) return (counter << 2) & kPlaneMask;
  if (!(crtc_[crtc::kModeControl] & crtc::kByteMode)) {  // word addressing
    const int wrap_bit = (crtc_[crtc::kModeControl] & crtc::kAddressWrap) ? 15 : 13;
    return ((counter << 1) | ((counter >> wrap_bit) & 1)) & kPlaneMask;
  }
  return counter & kPlaneMask;  // byte addressing (the unchained modes)
}

}  // namespace kbpc
