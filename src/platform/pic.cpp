#include "platform/pic.h"

#include "platform/pc_ports.h"

namespace kbpc {

void Pic::write(uint16_t port, uint8_t value) {
  if (port == kPicMaskPort) {
    mask_ = value;
    return;
  }
  if (port != kPicCommandPort) return;
  if ((value & 0x18) == 0x08) {  // OCW3: register read select
    if (value & 0x02) read_in_service_ = (value & 0x01) != 0;
    return;
  }
  if ((value & 0x18) != 0) return;  // ICW1 (reinitialisation) is not modelled
  uint8_t op = value >> 5;
  if (op == 1) {  // non-specific EOI: the highest-priority line in service
    for (int irq = 0; irq < 8; ++irq) {
      if (in_service_ & (1u << irq)) {
        in_service_ &= static_cast<uint8_t>(~(1u << irq));
        break;
      }
    }
  } else if (op == 3) {  // specific EOI
    in_service_ &= static_cast<uint8_t>(~(1u << (value & 7)));
  }
}

uint8_t Pic::read(uint16_t port) const {
  if (port == kPicMaskPort) return mask_;
  return read_in_service_ ? in_service_ : request_;
}

int Pic::pending() const {
  for (int irq = 0; irq < 8; ++irq) {
    uint8_t bit = static_cast<uint8_t>(1u << irq);
    if (in_service_ & bit) return -1;  // an equal or higher priority is being served
    if ((request_ & bit) && !(mask_ & bit)) return irq;
  }
  return -1;
}

void Pic::acknowledge(int irq) {
  uint8_t bit = static_cast<uint8_t>(1u << irq);
  request_ &= static_cast<uint8_t>(~bit);
  in_service_ |= bit;
}

}  // namespace kbpc
