// The tests' one way to run program code on the virtual PC: a program, a machine config and a key
// script in the syntax of `kalibagi-headless --keys`, typed as the headless runner types it; what
// comes back is the exit status, standard output, the typed trace events with their frames, the
// frames asked for as the display showed them, and the text screen at the end.
//
//   kbtest::RunResult r = kbtest::run_program([] { return kalibagi_main(); }, config,
//                                             "1 Enter +30 Esc", {200});
//   EXPECT_EQ(r.of<kbpc::ToneEvent>().front().event.hz, 550);
//   EXPECT_EQ(r.frames.at(200).width, 720);
//
// Tests that decide at the moment (a key typed when the screen shows something, a run stopped at a
// frame) use a Runner and its hooks; the Runner is also what a test gives a Machine it made itself.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "frontend/frame_loop.h"
#include "frontend/key_script.h"
#include "platform/machine.h"
#include "platform/pc.h"
#include "platform/trace_events.h"

namespace kbtest {

// One trace event and the frame it happened in.
template <typename E>
struct At {
  uint64_t frame = 0;
  E event;
  bool operator==(const At&) const = default;
};
using Event = At<kbpc::TraceEvent>;

// True when the event is of kind E.
template <typename E>
bool is(const Event& e) {
  return std::holds_alternative<E>(e.event);
}
// The event as kind E, or null when it is of another kind.
template <typename E>
const E* as(const Event& e) {
  return std::get_if<E>(&e.event);
}
// The events of one kind, in order, with their frames.
template <typename E>
std::vector<At<E>> events_of(const std::vector<Event>& events) {
  std::vector<At<E>> found;
  for (const Event& e : events) {
    if (const E* ev = as<E>(e)) found.push_back({e.frame, *ev});
  }
  return found;
}
// The event as text for a failure message, e.g. "frame 12: tone 550".
std::ostream& operator<<(std::ostream& os, const Event& e);

struct RunResult {
  int status = -1;                              // the program's exit status
  std::string out;                              // everything written to standard output
  std::vector<Event> events;                    // every trace event, in order
  std::map<uint64_t, kbpc::ShownFrame> frames;  // the frames asked for, as shown at their end
                                                // (the last frame of a run as the run left it)
  std::vector<std::string> screen;              // the 80 x 25 text screen afterwards

  // The events of one kind, in order, with their frames; all<E>() without the frames.
  template <typename E>
  std::vector<At<E>> of() const {
    return events_of<E>(events);
  }
  template <typename E>
  std::vector<E> all() const {
    std::vector<E> found;
    for (const At<E>& e : of<E>()) found.push_back(e.event);
    return found;
  }
  // The codes of the keys the program read (an extended key is 0 and then its scan code).
  std::vector<int> keys_read() const;
  // The speaker's tones in order (0 = silence).
  std::vector<int> tones() const;
};

// A key script as for --keys; a bad script fails the test and types nothing.
kbfront::KeyScript key_script(std::string_view text);

// A test run: the frame loop the front ends run, unpaced, as the headless runner runs it. It owns
// its Machine unless given one.
class Runner final : public kbfront::FrontEnd, public kbfront::RunObserver {
 public:
  explicit Runner(const kbpc::MachineConfig& config = {});
  // Runs on a machine of the test's own (for tests that look at the devices afterwards).
  explicit Runner(kbpc::Machine& machine);
  ~Runner() override;
  Runner(const Runner&) = delete;
  Runner& operator=(const Runner&) = delete;

  kbpc::Machine& machine() { return *machine_; }
  // The machine's host (for a device test that drives a part of the machine by itself).
  kbpc::Host& host() { return *loop_; }
  kbfront::FrameLoop& loop() { return *loop_; }

  // The keys to type, as the headless runner types them: each at the first input wait at which
  // its "+N" frames have passed.
  void keys(std::string_view script) { loop_->keys(key_script(script)); }
  void keys(kbfront::KeyScript script) { loop_->keys(std::move(script)); }
  bool all_keys_typed() const { return loop_->all_keys_typed(); }
  // The frames to keep as the display showed them (taken as each frame ends).
  void capture(const std::vector<uint64_t>& frames);
  // Ends a run still going at this frame with this status (as --max-frames does).
  void stop_at(uint64_t frame, int status) { loop_->stop_at(frame, status); }

  // Hooks for tests that decide during the run. on_frame and on_frame_end are called at the start
  // and end of every frame; on_input_wait when the program waits for input, before a scripted key
  // is typed (a key the hook types comes first); on_event after an event is recorded.
  std::function<void(uint64_t frame)> on_frame_hook;
  std::function<void(uint64_t frame)> on_frame_end_hook;
  std::function<void(bool blocking)> on_input_wait_hook;
  std::function<void(const Event&)> on_event_hook;

  // Runs the program and returns what it did. A test that calls Machine::run itself (more than
  // once, or to look at the devices during the run) gets the events of all its runs here.
  const RunResult& run(const std::function<int()>& program);
  // What the run has done so far (also during the run, from a hook).
  const RunResult& result() const { return result_; }
  uint64_t frame() const { return frame_; }

 private:
  // The loop's side. The sound stays in the machine for the tests that read it.
  bool takes_sound() const override { return false; }
  void frame_started(uint64_t frame) override;
  void frame_done(uint64_t frame) override;
  void input_wait(bool blocking, kbfront::FrameLoop& loop) override;
  void write_stdout(const std::string& text) override { result_.out += text; }
  void on_trace(uint64_t frame, const kbpc::TraceEvent& event) override;

  std::unique_ptr<kbpc::Machine> own_machine_;
  kbpc::Machine* machine_;
  std::unique_ptr<kbfront::FrameLoop> loop_;
  uint64_t frame_ = 0;
  RunResult result_;
};

// The program's wait for the start of the next vertical retrace (as the graphics library's), and
// for n of them.
inline void wait_retrace() {
  while (port_in(0x3DA) & 8) {
  }
  while (!(port_in(0x3DA) & 8)) {
  }
}
inline void wait_frames(int n) {
  for (int i = 0; i < n; ++i) wait_retrace();
}

// A whole run on a fresh machine.
RunResult run_program(const std::function<int()>& program, const kbpc::MachineConfig& config = {},
                      std::string_view keys = {}, const std::vector<uint64_t>& capture_frames = {});

}  // namespace kbtest
