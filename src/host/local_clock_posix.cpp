// The local clock on POSIX systems (see local_clock.h).
#ifndef _WIN32
#include <time.h>

#include "host/local_clock.h"

namespace kbhost {

std::optional<LocalTime> local_time(std::int64_t seconds) {
  const auto now = static_cast<std::time_t>(seconds);
  LocalTime out;
  out.seconds = seconds;
  std::tm utc{};
  if (!localtime_r(&now, &out.calendar) || !gmtime_r(&now, &utc)) return std::nullopt;
  // The offset is the local clock's reading minus UTC's, both as if they were UTC.
  std::tm local = out.calendar;
  utc.tm_isdst = 0;
  local.tm_isdst = 0;
  out.utc_offset = static_cast<int>(timegm(&local) - timegm(&utc));
  return out;
}

std::optional<std::tm> utc_calendar(std::int64_t seconds) {
  const auto at = static_cast<std::time_t>(seconds);
  std::tm utc{};
  if (!gmtime_r(&at, &utc)) return std::nullopt;
  return utc;
}

}  // namespace kbhost

#endif  // _WIN32
