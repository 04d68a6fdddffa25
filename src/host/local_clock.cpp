#include "host/local_clock.h"

namespace kbhost {

std::optional<LocalTime> local_time_now() {
  return local_time(static_cast<std::int64_t>(std::time(nullptr)));
}

}  // namespace kbhost
