// Shared pieces of the virtual PC's tests: a host that records what the machine tells it, and
// the waits a program makes.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "frontend/trace_writer.h"
#include "platform/machine.h"
#include "platform/pc.h"

namespace kbtest {

struct RecordingHost : kbpc::Host {
  std::vector<uint64_t> frames;
  std::vector<std::pair<uint64_t, std::string>> traces;
  std::vector<bool> input_waits;
  std::string stdout_text;
  // Keys to type at the next input waits, one per wait.
  std::vector<std::pair<uint8_t, uint8_t>> keys_to_type;
  kbpc::Machine* machine = nullptr;

  void on_frame(uint64_t frame) override { frames.push_back(frame); }
  void on_input_wait(bool blocking) override {
    input_waits.push_back(blocking);
    if (machine && !keys_to_type.empty()) {
      machine->type_key(keys_to_type.front().first, keys_to_type.front().second);
      keys_to_type.erase(keys_to_type.begin());
    }
  }
  void on_trace(uint64_t frame, const kbpc::TraceEvent& event) override {
    traces.emplace_back(frame, kbfront::trace_fields(event));
  }
  void on_stdout(const std::string& text) override { stdout_text += text; }

  // The traces whose text contains `needle`, in order.
  std::vector<std::string> traces_with(const std::string& needle) const {
    std::vector<std::string> out;
    for (const auto& [f, json] : traces) {
      if (json.find(needle) != std::string::npos) out.push_back(json);
    }
    return out;
  }
};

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
