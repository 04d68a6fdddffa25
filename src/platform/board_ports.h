// The port faces of the devices that do not speak the port bus themselves: the interrupt
// controller (20h-21h), the timer with the system control port (40h-43h, 61h) and the sound
// devices addressed from a base port (printer-port DACs, the Sound Blaster). Sound devices make
// the mixer catch up to the present before a write changes what they sound.
#pragma once

#include <cstdint>

#include "platform/pic.h"
#include "platform/pit.h"
#include "platform/port_bus.h"
#include "platform/scheduler.h"
#include "platform/speaker.h"

namespace kbpc {

// What sound devices' ports tell the machine.
class SoundListener {
 public:
  virtual ~SoundListener() = default;
  // A sound device is about to change: everything sounded up to now is mixed first.
  virtual void before_sound_change() = 0;
  // The speaker's tone may have changed (its timer channel or its gate did).
  virtual void speaker_changed() = 0;
};

class PicPorts final : public PortDevice {
 public:
  explicit PicPorts(Pic& pic) : pic_(pic) {}
  uint8_t port_read(uint16_t port) override { return pic_.read(port); }
  void port_write(uint16_t port, uint8_t value) override { pic_.write(port, value); }

 private:
  Pic& pic_;
};

// Ports 40h-43h (the timer; the control port reads as FFh) and 61h: bit 0 gates timer channel 2,
// bit 1 is the speaker data; reading gives bit 4 the refresh toggle, which flips on every read so
// that delay loops end, and bit 5 channel 2's output.
class TimerPorts final : public PortDevice {
 public:
  TimerPorts(Pit& pit, Speaker& speaker, const Scheduler& clock, SoundListener& sound)
      : pit_(pit), speaker_(speaker), clock_(clock), sound_(sound) {}
  uint8_t port_read(uint16_t port) override;
  void port_write(uint16_t port, uint8_t value) override;

 private:
  Pit& pit_;
  Speaker& speaker_;
  const Scheduler& clock_;
  SoundListener& sound_;
  uint8_t port61_ = 0;
  uint8_t refresh_toggle_ = 0;
};

// A sound device that takes offsets from its base port (read(offset) / write(offset, value)).
template <class Device>
class SoundDevicePorts final : public PortDevice {
 public:
  SoundDevicePorts(Device& device, uint16_t base, SoundListener& sound)
      : device_(device), base_(base), sound_(sound) {}
  uint8_t port_read(uint16_t port) override { return device_.read(port - base_); }
  void port_write(uint16_t port, uint8_t value) override {
    sound_.before_sound_change();
    device_.write(port - base_, value);
  }

 private:
  Device& device_;
  uint16_t base_;
  SoundListener& sound_;
};

}  // namespace kbpc
