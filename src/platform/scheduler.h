// The machine's one clock, in timer input ticks (kPitHz a second), and what falls due on it: the
// display's frames with their vertical retrace, and the timer interrupt (IRQ0). The clock never
// runs by itself; a wait moves it with advance_to, which runs what falls due on the way:
//
//   - Events run in time order. A frame and an interrupt due on the same tick: the frame first.
//   - A frame lasts kPitHz / refresh rate ticks; the remainder is carried from frame to frame, so
//     that a second of frames is exactly kPitHz ticks. Its first kRetracePercent are the retrace.
//   - Timer channel 0's rising edges latch IRQ0 at the interrupt controller; edges that come while
//     the request is held back (masked, in service, interrupts disabled, a handler running)
//     merge into one.
//   - The interrupt runs when it is requested, not masked, not in service, interrupts are
//     enabled and no handler runs: handlers never nest. A handler runs with interrupts disabled
//     and the flag is restored after it (IRET).
//   - A handler that waits may carry the clock past the target; what falls due after that waits
//     for the next wait, so that the program between two interrupts always gets on.
//   - A stop request ends the program (ProgramExit) at the next wait.
#pragma once

#include <cstdint>

#include "platform/pic.h"
#include "platform/pit.h"

namespace kbpc {

// Thrown by dos_exit and by a stop request; caught where the machine runs the program.
struct ProgramExit {
  int status;
};

// What the clock calls as it runs.
class ClockListener {
 public:
  virtual ~ClockListener() = default;
  // The display's frames per second now (read at each retrace start).
  virtual int refresh_hz() const = 0;
  // Frame `frame` ends: the next retrace is about to start.
  virtual void frame_ending(uint64_t frame) = 0;
  // The retrace of frame `frame` started (the frame count and the retrace times are updated).
  virtual void retrace_started(uint64_t frame) = 0;
  // IRQ0 is delivered: run the handler of interrupt 8 (interrupts are disabled meanwhile).
  virtual void timer_interrupt() = 0;
};

class Scheduler {
 public:
  static constexpr int64_t kRetracePercent = 4;

  Scheduler(Pit& pit, Pic& pic, ClockListener& listener);
  Scheduler(const Scheduler&) = delete;
  Scheduler& operator=(const Scheduler&) = delete;

  // The clock at 0, in the display period of frame 0 of a display running at `hz`.
  void start(int hz);

  int64_t now() const { return now_; }
  uint64_t frame() const { return frame_; }
  bool in_retrace() const { return frame_ > 0 && now_ < retrace_end_; }
  int64_t retrace_end() const { return retrace_end_; }
  int64_t next_retrace_start() const { return next_retrace_start_; }

  // Moves the clock to `target` (never back), running every frame start and interrupt due on the
  // way. Checks for a stop request first.
  void advance_to(int64_t target);
  // Up to the start of the next retrace.
  void wait_one_frame() { advance_to(next_retrace_start_); }

  // CLI / STI.
  void set_interrupts(bool enabled) { interrupts_enabled_ = enabled; }
  bool interrupts_enabled() const { return interrupts_enabled_; }

  // The program ends with `status` at its next wait.
  void request_stop(int status);
  // Throws ProgramExit when a stop was requested (and clears the request).
  void check_stop();

  // A run ended, however it ended: no handler runs, interrupts are enabled, no stop is pending.
  void end_run();

 private:
  void move_clock(int64_t t);
  int64_t next_interrupt_time() const;
  void deliver_irq0();
  void start_retrace();

  Pit& pit_;
  Pic& pic_;
  ClockListener& listener_;

  int64_t now_ = 0;
  uint64_t frame_ = 0;
  int64_t next_retrace_start_ = 0;
  int64_t retrace_end_ = 0;
  int64_t frame_remainder_ = 0;

  bool interrupts_enabled_ = true;
  int handler_depth_ = 0;

  bool stop_requested_ = false;
  int stop_status_ = 0;
};

}  // namespace kbpc
