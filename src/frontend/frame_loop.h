// The frame loop: what happens at the machine's frame ends and input waits, for every front end.
// It is the machine's one Host outside the virtual PC's own tests. At a frame end it takes the
// frame's sound, decides whether the picture needs showing again (a change, or the cursor's
// blink), keeps the pictures asked for, paces the virtual clock to the wall clock (with the rest
// policy: few wake-ups while nothing shows or sounds) and reads the front end's events; at an
// input wait it types the live keys queued and the scripted keys that are due. A front end only
// shows pixels, plays samples, reads its events and sleeps (FrontEnd).
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "frontend/bios_keys.h"
#include "frontend/key_script.h"
#include "frontend/window_logic.h"
#include "platform/machine.h"
#include "platform/trace_events.h"

namespace kbfront {

class FrameLoop;

// What sees every trace event of a run and its end (platform/trace_events.h).
using RunObserver = kbpc::RunObserver;

// The status on_run_end gives a run that ended in an exception from the program.
constexpr int kRunFailed = -1;

// How a paced turn went, for a front end that keeps statistics of its timing.
struct PaceTurn {
  uint64_t frame = 0;     // the frame that ends
  int64_t sleep_ns = 0;   // how long to sleep now
  int64_t behind_ns = 0;  // how far the wall clock was past the frame's time (0: not behind)
  int64_t frame_ns = 0;   // the virtual time of one frame since the last turn
  int resyncs = 0;        // times the clocks were joined again so far
};

// One front end as the frame loop drives it. Every call has a default that does nothing, so a
// front end says only what it has (the headless runner has no screen and no clock).
class FrontEnd {
 public:
  virtual ~FrontEnd() = default;
  // True when the loop takes the machine's sound each frame for play (a test that reads the
  // samples itself says false).
  virtual bool takes_sound() const { return true; }
  // A new picture to show, of frame `frame`.
  virtual void show(const kbpc::ShownFrame& /*picture*/, uint64_t /*frame*/) {}
  // The samples the machine made since the last call (possibly none). Returns true while sound
  // is heard, which keeps the loop from resting.
  virtual bool play(const std::vector<int16_t>& /*samples*/) { return false; }
  // Reads the events waiting: keys go to FrameLoop::press, a closed window to FrameLoop::close.
  virtual void read_events(FrameLoop& /*loop*/) {}
  // Sleeps for turn.sleep_ns (0 or more). With wake_on_input an input ends the sleep early (the
  // front end then reads it): true when one did.
  virtual bool sleep(const PaceTurn& /*turn*/, bool /*wake_on_input*/, FrameLoop& /*loop*/) {
    return false;
  }
  // The wall clock in nanoseconds from any origin (paced front ends).
  virtual int64_t wall_ns() { return 0; }
  // A wake-up at rest: the device may give back what it holds for nothing.
  virtual void resting() {}
  // The start and the end of every frame (after the loop's own work).
  virtual void frame_started(uint64_t /*frame*/) {}
  virtual void frame_done(uint64_t /*frame*/) {}
  // The program waits for input (before the queued and scripted keys are typed).
  virtual void input_wait(bool /*blocking*/, FrameLoop& /*loop*/) {}
  // Bytes the program writes to standard output.
  virtual void write_stdout(const std::string& /*text*/) {}
};

// When a front end's frames wait for the wall clock.
enum class Pacing {
  kNone,           // as fast as the machine runs; nothing is shown but the pictures asked for
  kSleepThenShow,  // a window: sleeps until the frame is due, then shows it at once
  kShowThenSleep,  // a page: draws, then gives the browser its turn until the frame is due
};

// Frames without a change of the picture or any sound before a paced loop rests, and the
// frames it then runs per wake-up (0.5 s and 4 frames at 70 Hz).
constexpr int kQuietFramesBeforeRest = 35;
constexpr uint64_t kFramesPerRestWake = 4;
// Half a second at most of a black, silent start runs without waiting.
constexpr uint64_t kMaxBlackFrames = 35;

// The virtual clock's ticks as nanoseconds.
int64_t virtual_ns(int64_t ticks);

class FrameLoop final : public kbpc::Host {
 public:
  // Becomes the machine's host until destroyed.
  FrameLoop(kbpc::Machine& machine, FrontEnd& front_end, Pacing pacing = Pacing::kNone);
  ~FrameLoop() override;
  FrameLoop(const FrameLoop&) = delete;
  FrameLoop& operator=(const FrameLoop&) = delete;

  kbpc::Machine& machine() { return machine_; }

  void add_observer(RunObserver* observer) { observers_.push_back(observer); }

  // The scripted keys: each typed at the first input wait at which its "+N" frames have passed.
  void keys(KeyScript script) { feeder_ = KeyFeeder(std::move(script)); }
  bool all_keys_typed() const { return feeder_.finished(); }
  // A live key: typed at the loop's next look at its queue (after the events are read).
  void press(BiosKey key) { pressed_.push_back(key); }
  // The window was closed: the run ends at its next wait with this status (once).
  void close(int status);
  bool closed() const { return closed_; }

  // Ends a run still going at this frame's start with this status.
  void stop_at(uint64_t frame, int status) {
    stop_frame_ = frame;
    stop_status_ = status;
  }
  bool stopped_at_frame() const { return stopped_; }

  // Keeps frame `frame` as the display showed it at its end: `take` gets the picture then (the
  // frame a run ends in as the run left it), or null when the run ended before the frame.
  void capture(uint64_t frame, std::function<void(const kbpc::ShownFrame* picture)> take);

  // Runs the program; then the last sound is played, the captures due are taken from the last
  // picture and the observers hear of the end. Returns the program's status.
  int run(const std::function<int()>& program);

  // The Host side.
  void on_frame(uint64_t frame) override;
  void on_frame_end(uint64_t frame) override;
  void on_input_wait(bool blocking) override;
  void on_trace(uint64_t frame, const kbpc::TraceEvent& event) override;
  void on_stdout(const std::string& text) override;

 private:
  struct Capture {
    uint64_t frame;
    std::function<void(const kbpc::ShownFrame*)> take;
  };

  void play_sound();
  void repaint(uint64_t frame);
  void pace(uint64_t frame);
  void type_pressed();
  void take_captures_up_to(uint64_t frame);

  kbpc::Machine& machine_;
  FrontEnd& front_;
  Pacing pacing_;
  std::vector<RunObserver*> observers_;
  KeyFeeder feeder_{KeyScript{}};
  std::vector<BiosKey> pressed_;
  std::vector<Capture> captures_;  // sorted by frame (stable)
  size_t next_capture_ = 0;
  uint64_t stop_frame_ = UINT64_MAX;
  int stop_status_ = 0;
  bool stopped_ = false;
  bool closed_ = false;

  Pacer pacer_;
  int quiet_frames_ = 0;
  bool heard_ = false;  // the last sound played is still heard
  bool seen_anything_ = false;
  bool shown_any_ = false;
  uint64_t last_turn_frame_ = 0;
  int64_t last_turn_virtual_ns_ = 0;
  kbpc::ShownFrame shown_;    // the picture shown last (paced)
  kbpc::ShownFrame capture_;  // the picture of the captures
  std::vector<int16_t> audio_;
};

}  // namespace kbfront
