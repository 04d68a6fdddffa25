#include "platform/scheduler.h"

#include <algorithm>

#include "platform/pc_ports.h"

namespace kbpc {

Scheduler::Scheduler(Pit& pit, Pic& pic, ClockListener& listener)
    : pit_(pit), pic_(pic), listener_(listener) {}

void Scheduler::start(int hz) {
  hz = std::max(1, hz);
  now_ = 0;
  frame_ = 0;
  retrace_end_ = 0;
  next_retrace_start_ = kPitHz / hz;
  frame_remainder_ = kPitHz % hz;
}

void Scheduler::request_stop(int status) {
  stop_requested_ = true;
  stop_status_ = status;
}

void Scheduler::check_stop() {
  if (stop_requested_) {
    stop_requested_ = false;
    throw ProgramExit{stop_status_};
  }
}

void Scheduler::end_run() {
  handler_depth_ = 0;
  interrupts_enabled_ = true;
  stop_requested_ = false;
}

void Scheduler::move_clock(int64_t t) {
  if (t <= now_) return;
  // Timer edges in (now_, t] latch IRQ0; several edges while it is held back merge into one.
  if (pit_.next_rising_edge(0, now_) <= t) pic_.raise(0);
  now_ = t;
}

int64_t Scheduler::next_interrupt_time() const {
  if (handler_depth_ > 0 || !interrupts_enabled_) return Pit::kNever;
  if (pic_.pending() == 0) return now_;
  if ((pic_.mask() & 1) || (pic_.in_service() & 1)) return Pit::kNever;
  return pit_.next_rising_edge(0, now_);
}

void Scheduler::advance_to(int64_t target) {
  for (;;) {
    check_stop();
    int64_t frame_at = next_retrace_start_;
    int64_t irq_at = next_interrupt_time();
    if (frame_at <= target && frame_at <= irq_at) {
      move_clock(frame_at);
      start_retrace();
      continue;
    }
    if (irq_at <= target) {
      move_clock(std::max(now_, irq_at));
      if (pic_.pending() == 0) deliver_irq0();
      continue;
    }
    break;
  }
  move_clock(target);
}

void Scheduler::deliver_irq0() {
  pic_.acknowledge(0);
  struct HandlerScope {
    Scheduler& clock;
    bool saved_if;
    explicit HandlerScope(Scheduler& s) : clock(s), saved_if(s.interrupts_enabled_) {
      ++clock.handler_depth_;
      clock.interrupts_enabled_ = false;
    }
    ~HandlerScope() {
      --clock.handler_depth_;
      clock.interrupts_enabled_ = saved_if;  // IRET restores the flags
    }
  } scope(*this);
  listener_.timer_interrupt();
}

void Scheduler::start_retrace() {
  listener_.frame_ending(frame_);
  ++frame_;
  int hz = std::max(1, listener_.refresh_hz());
  int64_t span = kPitHz + frame_remainder_;
  int64_t period = span / hz;
  frame_remainder_ = span % hz;
  retrace_end_ = now_ + std::max<int64_t>(1, period * kRetracePercent / 100);
  next_retrace_start_ = now_ + period;
  listener_.retrace_started(frame_);
}

}  // namespace kbpc
