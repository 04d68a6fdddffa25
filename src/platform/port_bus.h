// The I/O port bus: one table from port ranges to the devices that answer them. Port reads and
// writes and the string port operations (rep outsb / insb) all find their device here. A port no
// device answers reads as FFh and ignores writes, as an open bus does.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace kbpc {

// A device on the port bus. It is given the port as the program addressed it.
class PortDevice {
 public:
  virtual ~PortDevice() = default;
  virtual uint8_t port_read(uint16_t port) = 0;
  virtual void port_write(uint16_t port, uint8_t value) = 0;
  // rep outsb / insb on one port: by default count single accesses; a device may do them in bulk
  // as long as the effect is the same.
  virtual void port_write_block(uint16_t port, const uint8_t* data, uint32_t count);
  virtual void port_read_block(uint16_t port, uint8_t* data, uint32_t count);
};

class PortBus {
 public:
  static constexpr uint8_t kOpenBus = 0xFF;

  PortBus();
  PortBus(const PortBus&) = delete;
  PortBus& operator=(const PortBus&) = delete;

  // The ports first..last (inclusive; last is cut at FFFFh) go to `device` from now on, in place
  // of any device that answered them before. The device must outlive the bus.
  void map(uint16_t first, uint32_t last, PortDevice& device);

  // The device answering `port`, nullptr for none.
  PortDevice* device_at(uint16_t port) const { return devices_[slot_[port]]; }

  uint8_t read(uint16_t port) {
    PortDevice* device = device_at(port);
    return device ? device->port_read(port) : kOpenBus;
  }
  void write(uint16_t port, uint8_t value) {
    if (PortDevice* device = device_at(port)) device->port_write(port, value);
  }
  void write_block(uint16_t port, const uint8_t* data, uint32_t count);
  void read_block(uint16_t port, uint8_t* data, uint32_t count);

 private:
  // slot_[port] indexes devices_; slot 0 is "no device".
  std::array<uint8_t, 65536> slot_{};
  std::vector<PortDevice*> devices_{nullptr};
};

}  // namespace kbpc
