#include "platform/bios_clock.h"

#include "platform/pc_ports.h"

namespace kbpc {

namespace {
constexpr uint64_t kHundredthsPerDay = 8640000;
}

// The tick count of a time of day, rounded up, so that reading the time back at once gives the
// same hundredth (a count rounded down would read as the hundredth before).
uint32_t BiosClock::ticks_for(uint32_t hundredths) {
  uint64_t t = (static_cast<uint64_t>(hundredths) * kTicksPerDay + kHundredthsPerDay - 1) /
               kHundredthsPerDay;
  return static_cast<uint32_t>(t % kTicksPerDay);
}

BiosClock::BiosClock(uint32_t start_seconds_of_day)
    : start_seconds_(start_seconds_of_day % 86400), ticks_(ticks_for(start_seconds_ * 100)) {}

void BiosClock::tick() {
  if (++ticks_ >= kTicksPerDay) {
    ticks_ = 0;
    ++days_;
  }
}

ClockTime BiosClock::dos_time() const {
  uint64_t h = static_cast<uint64_t>(ticks_) * kHundredthsPerDay / kTicksPerDay;
  ClockTime t;
  t.hour = static_cast<uint8_t>(h / 360000);
  t.minute = static_cast<uint8_t>(h / 6000 % 60);
  t.second = static_cast<uint8_t>(h / 100 % 60);
  t.hundredths = static_cast<uint8_t>(h % 100);
  return t;
}

uint32_t BiosClock::dos_seconds_of_day() const {
  return static_cast<uint32_t>(static_cast<uint64_t>(ticks_) * kHundredthsPerDay / kTicksPerDay /
                               100);
}

bool BiosClock::set_dos_time(const ClockTime& t) {
  if (t.hour > 23 || t.minute > 59 || t.second > 59 || t.hundredths > 99) return false;
  ticks_ = ticks_for(((t.hour * 60u + t.minute) * 60u + t.second) * 100u + t.hundredths);
  return true;
}

ClockTime BiosClock::rtc_time(int64_t machine_ticks) const {
  uint64_t seconds = (start_seconds_ + static_cast<uint64_t>(machine_ticks / kPitHz)) % 86400;
  ClockTime t;
  t.hour = static_cast<uint8_t>(seconds / 3600);
  t.minute = static_cast<uint8_t>(seconds / 60 % 60);
  t.second = static_cast<uint8_t>(seconds % 60);
  return t;
}

}  // namespace kbpc
