// What a machine tells whoever runs it (the front ends' frame loop, a device test): frames,
// input waits, trace events and standard output, each on the program's thread.
#pragma once

#include <cstdint>
#include <string>

#include "platform/trace_events.h"

namespace kbpc {

// What the front end hears of a run. Every call happens on the program's thread, inside a wait.
class Host {
 public:
  virtual ~Host() = default;
  // The start of a vertical retrace: a new frame is shown. frame = retraces since start.
  virtual void on_frame(uint64_t /*frame*/) {}
  // The end of frame `frame`, just before the next retrace latches a new start address: the
  // picture the display scanned out for that frame is complete (with any palette or memory the
  // program changed during its vertical blank), so render_shown_frame gives it now.
  virtual void on_frame_end(uint64_t /*frame*/) {}
  // The program waits for input: it reads a key with none waiting (blocking = true), or it
  // tested for a key, found none and now waits for a retrace (blocking = false). The host may
  // type keys now with Machine::type_key. A blocking wait that gets no key lets one frame pass
  // and asks again.
  virtual void on_input_wait(bool /*blocking*/) {}
  // One trace event, in the frame it happened in (trace_events.h).
  virtual void on_trace(uint64_t /*frame*/, const TraceEvent& /*event*/) {}
  // Bytes the program writes to standard output.
  virtual void on_stdout(const std::string& /*text*/) {}
};

}  // namespace kbpc
