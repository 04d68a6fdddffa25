// Shared pieces of the virtual PC's tests: the waits a program makes. What the machine tells its
// host is recorded by the tests' runner (common/run.h).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "common/run.h"
#include "platform/machine.h"
#include "platform/pc.h"

namespace kbtest {

// The program's wait for the start of the next vertical retrace (as the graphics library's).
inline void wait_retrace() {
  while (port_in(0x3DA) & 8) {
  }
  while (!(port_in(0x3DA) & 8)) {
  }
}

inline void wait_frames(int n) {
  for (int i = 0; i < n; ++i) wait_retrace();
}

}  // namespace kbtest
