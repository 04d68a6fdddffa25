// The events a run reports to its host, one struct per kind. The machine only produces them; the
// headless runner's trace writer alone turns them into JSON lines ({"f":frame,"ev":...}), and tests
// compare the structs themselves.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace kbpc {

// The display's mode changed: text mode (720 x 400 cells) or graphics of the shown size.
// JSON: "ev":"mode","kind":"text"|"x","w":W,"h":H
struct ModeEvent {
  bool text = true;
  int w = 0;
  int h = 0;
  bool operator==(const ModeEvent&) const = default;
};

// The start address or pel panning latched at a retrace changed. JSON: "ev":"show","start":S,"pan":P
struct ShowEvent {
  uint32_t start = 0;
  uint8_t pan = 0;
  bool operator==(const ShowEvent&) const = default;
};

// The speaker's tone changed (0 = silent). JSON: "ev":"tone","hz":HZ
struct ToneEvent {
  int hz = 0;
  bool operator==(const ToneEvent&) const = default;
};

// The console's bell. JSON: "ev":"bell"
struct BellEvent {
  bool operator==(const BellEvent&) const = default;
};

// The program read a key code (the ASCII code, or 0 then the scan code of an extended key).
// JSON: "ev":"key","code":C
struct KeyEvent {
  int code = 0;
  bool operator==(const KeyEvent&) const = default;
};

// Bytes written to standard output. JSON: "ev":"stdout","text":"..."
struct StdoutEvent {
  std::string text;
  bool operator==(const StdoutEvent&) const = default;
};

// A file open, with the name and mode the program gave. JSON: "ev":"file","name":N,"mode":M,"ok":B
struct FileEvent {
  std::string name;
  std::string mode;
  bool ok = false;
  bool operator==(const FileEvent&) const = default;
};

// The random generator was seeded. JSON: "ev":"seed","value":V
struct SeedEvent {
  uint32_t value = 0;
  bool operator==(const SeedEvent&) const = default;
};

// The program ended with this status. JSON: "ev":"exit","status":S
struct ExitEvent {
  int status = 0;
  bool operator==(const ExitEvent&) const = default;
};

// A note the program gave its host (host_note in pc.h): its name, numbers and text as given, and
// the virtual clock (timer input ticks since the start) when it was given. The machine does not
// know what a note means; the record reads the ones it knows (recorder/level_events.h) and the
// trace writes those as kinds of their own.
struct NoteEvent {
  std::string name;
  std::vector<int32_t> values;
  std::string text;
  int64_t tick = 0;
  bool operator==(const NoteEvent&) const = default;
};

using TraceEvent = std::variant<ModeEvent, ShowEvent, ToneEvent, BellEvent, KeyEvent, StdoutEvent,
                                FileEvent, SeedEvent, ExitEvent, NoteEvent>;

// Sees every trace event of a run, in order (whether or not a trace file is written), and the
// end of the run. The front ends' frame loop hands them on (kbfront::FrameLoop); the record is
// one (kbrecord::Recorder).
class RunObserver {
 public:
  virtual ~RunObserver() = default;
  virtual void on_trace(uint64_t /*frame*/, const TraceEvent& /*event*/) {}
  // The program ended (any status, also a closed window). A run that failed with an exception
  // ends with kbfront::kRunFailed.
  virtual void on_run_end(int /*status*/) {}
};

}  // namespace kbpc
