// The host's clock as the user reads it: the local time of day and its offset from UTC.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>

namespace kbhost {

struct LocalTime {
  std::int64_t seconds = 0;  // since 1970-01-01 00:00:00 UTC
  int utc_offset = 0;        // the local reading minus UTC's, in seconds (east is positive)
  std::tm calendar{};        // the local reading
};

// A moment as the local clock (the system's time zone, TZ where set) reads it; nullopt when the
// system cannot say.
std::optional<LocalTime> local_time(std::int64_t seconds);
// The same for now.
std::optional<LocalTime> local_time_now();

// A moment's UTC calendar reading; nullopt when the system cannot say.
std::optional<std::tm> utc_calendar(std::int64_t seconds);

}  // namespace kbhost
