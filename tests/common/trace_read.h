// The trace files of `kalibagi-headless --trace` read back as the typed events the machine
// reports (one JSON object a line, {"f":frame,"ev":kind,...}), so that tests compare structs.
#pragma once

#include <string_view>
#include <vector>

#include "common/run.h"

namespace kbtest {

// Every event of a trace, in order; blank lines are skipped. Anything but the events the runner
// writes, member for member, is a std::runtime_error naming the line.
std::vector<Event> read_trace(std::string_view text);

}  // namespace kbtest
