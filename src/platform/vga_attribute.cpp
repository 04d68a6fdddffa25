// The attribute controller (3C0h: index and data by turns; 3C1h: data read): the palette,
// the mode control, the colour plane enable and the horizontal pan. Reading input status 1
// (3DAh) resets its index/data flip-flop.
#include "platform/vga.h"

namespace kbpc {

using namespace vga;

void Vga::attribute_write(uint8_t value) {
  if (!attr_expect_data_) {
    attr_index_ = value & (attr::kPaletteSource | attr::kIndex);
  } else {
    attr_[attr_index_ & attr::kIndex] = value;
  }
  attr_expect_data_ = !attr_expect_data_;
}

uint8_t Vga::attribute_read(uint16_t port) const {
  return port == port::kAttribute ? attr_index_ : attr_[attr_index_ & attr::kIndex];
}

uint8_t Vga::read_input_status(bool in_retrace) {
  attr_expect_data_ = false;
  // The display is disabled during the retrace as well.
  return in_retrace ? static_cast<uint8_t>(status::kRetrace | status::kDisplayDisabled)
                    : uint8_t{0};
}

uint8_t Vga::attribute_reg(int index) const { return attr_[index & attr::kIndex]; }

}  // namespace kbpc
