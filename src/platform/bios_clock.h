// The clocks of the PC: the BIOS time-of-day count (40:6Ch, 1573040 ticks a day, counted by the
// timer interrupt's BIOS handler, so it stands still while that handler does not run) that DOS
// reads and sets, and the battery real-time clock, which follows the machine's clock on its own.
#pragma once

#include <cstdint>

namespace kbpc {

constexpr uint32_t kTicksPerDay = 1573040;  // 0x1800B0

struct ClockTime {
  uint8_t hour = 0;
  uint8_t minute = 0;
  uint8_t second = 0;
  uint8_t hundredths = 0;
};

class BiosClock {
 public:
  explicit BiosClock(uint32_t start_seconds_of_day);

  // One tick of the BIOS handler; wraps at midnight and counts the day.
  void tick();
  uint32_t ticks() const { return ticks_; }
  uint32_t days() const { return days_; }

  ClockTime dos_time() const;
  // A time with a field out of range is refused (as DOS does): the count stays, false.
  bool set_dos_time(const ClockTime& time);
  uint32_t dos_seconds_of_day() const;

  // The real-time clock at a machine time given in timer ticks since start.
  ClockTime rtc_time(int64_t machine_ticks) const;

  static uint32_t ticks_for(uint32_t hundredths_of_day);

 private:
  uint32_t start_seconds_;
  uint32_t ticks_;
  uint32_t days_ = 0;
};

}  // namespace kbpc
