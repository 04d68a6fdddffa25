// The interrupt controller (8259) as far as the program uses it: the mask register (port 21h),
// the request and in-service bits, and the non-specific end of interrupt (20h to port 20h).
// Only IRQ0, the timer, is wired; the other lines never request.
#pragma once

#include <cstdint>

namespace kbpc {

class Pic {
 public:
  // Ports 20h and 21h.
  void write(uint16_t port, uint8_t value);
  uint8_t read(uint16_t port) const;

  // A rising edge on an IRQ line: the request is latched until the line is served.
  // Edges that come while the request is still latched merge into it.
  void raise(int irq) { request_ |= static_cast<uint8_t>(1u << irq); }

  // The lowest requested line that is not masked and not held back by one in service, or -1.
  int pending() const;
  // The CPU takes the interrupt: the request moves to in-service.
  void acknowledge(int irq);

  uint8_t mask() const { return mask_; }
  uint8_t in_service() const { return in_service_; }
  uint8_t requests() const { return request_; }

 private:
  uint8_t mask_ = 0xB8;  // as a BIOS leaves it: timer, keyboard, cascade and diskette open
  uint8_t request_ = 0;
  uint8_t in_service_ = 0;
  bool read_in_service_ = false;  // OCW3 selects which register port 20h reads
};

}  // namespace kbpc
