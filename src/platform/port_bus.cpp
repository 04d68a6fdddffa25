/*
 * Fills the port table and hands block accesses to the device the table gives for a port; a device
 * without a bulk version gets them one byte at a time.
 */
#include "platform/port_bus.h"

#include <algorithm>
#include <stdexcept>

namespace kbpc {

void PortDevice::port_write_block(uint16_t port, const uint8_t* data, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) port_write(port, data[i]);
}

void PortDevice::port_read_block(uint16_t port, uint8_t* data, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) data[i] = port_read(port);
}

PortBus::PortBus() = default;

void PortBus::map(uint16_t first, uint32_t last, PortDevice& device) {
  last = std::min<uint32_t>(last, 0xFFFF);
  // The search skips entry 0, the nullptr for "no device", so a device mapped again reuses its
  // slot.
  auto found = std::find(devices_.begin() + 1, devices_.end(), &device);
  size_t slot = static_cast<size_t>(found - devices_.begin());
  if (found == devices_.end()) {
    // Slots are stored as uint8_t: beside entry 0, 255 devices fit, and slot 256 would wrap to 0.
    if (devices_.size() > 255) throw std::length_error("port bus: too many devices");
    devices_.push_back(&device);
  }
  // The counter is wider than a port so that it can pass FFFFh and end the loop.
  for (uint32_t port = first; port <= last; ++port) slot_[port] = static_cast<uint8_t>(slot);
}

void PortBus::write_block(uint16_t port, const uint8_t* data, uint32_t count) {
  if (PortDevice* device = device_at(port)) device->port_write_block(port, data, count);
}

void PortBus::read_block(uint16_t port, uint8_t* data, uint32_t count) {
  if (PortDevice* device = device_at(port)) {
    device->port_read_block(port, data, count);
  } else {
    std::fill(data, data + count, kOpenBus);
  }
}

}  // namespace kbpc
