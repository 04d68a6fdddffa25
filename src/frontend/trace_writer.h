// The headless runner's trace: one JSON object per line, the frame number first.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "frontend/output_file.h"
#include "platform/trace_events.h"

namespace kbfront {

// An event's own object without the frame: {"ev":"tone","hz":550}.
std::string trace_fields(const kbpc::TraceEvent& event);

// The trace line of an event: {"f":frame,"ev":...}.
std::string trace_line(uint64_t frame, const kbpc::TraceEvent& event);

// {"f":frame,...} from an event's own object ({"ev":"tone","hz":550}). Text that is not an object
// is kept as a string member "raw" so that the line stays valid JSON.
std::string trace_line(uint64_t frame, std::string_view fields);

// Appends JSON text for a string value, with quotes and escapes.
void append_json_string(std::string& out, std::string_view text);

class TraceWriter {
 public:
  bool open(const std::filesystem::path& path, std::string& error);
  bool is_open() const { return file_.is_open(); }
  void write(uint64_t frame, const kbpc::TraceEvent& event);
  void write(uint64_t frame, std::string_view fields);
  bool close(std::string& error);

 private:
  void put_line(std::string line);

  OutputFile file_;
};

}  // namespace kbfront
