// The clock alone: frame lengths, the retrace window, the order of events due on one tick, when
// IRQ0 is held back, a handler that waits, and the stop request.
#include "platform/scheduler.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "platform/machine.h"

namespace {

using kbpc::kPitHz;

// One entry in the recorded log. Defaulted equality compares kind, tick and frame together, so a
// test can check a whole event in one expectation.
struct Event {
  enum Kind { kFrameEnd, kRetrace, kIrq } kind;
  int64_t at;
  uint64_t frame;
  bool operator==(const Event&) const = default;
};

// Records what the clock calls, with the clock time of each call.
struct Recorder : kbpc::ClockListener {
  int hz = 70;
  // The callbacks dereference this unchecked, so it must be set before the clock delivers its
  // first event.
  const kbpc::Scheduler* clock = nullptr;
  std::vector<Event> events;
  std::function<void()> in_handler;  // run inside the timer interrupt
  // Current and greatest nesting of timer_interrupt; deepest stays at 1 as long as no interrupt
  // enters a running handler.
  int depth = 0, deepest = 0;

  int refresh_hz() const override { return hz; }
  void frame_ending(uint64_t frame) override {
    events.push_back({Event::kFrameEnd, clock->now(), frame});
  }
  void retrace_started(uint64_t frame) override {
    events.push_back({Event::kRetrace, clock->now(), frame});
  }
  void timer_interrupt() override {
    events.push_back({Event::kIrq, clock->now(), clock->frame()});
    ++depth;
    deepest = std::max(deepest, depth);
    if (in_handler) in_handler();
    --depth;
  }
  std::vector<Event> of(Event::Kind kind) const {
    std::vector<Event> out;
    for (const Event& e : events) {
      if (e.kind == kind) out.push_back(e);
    }
    return out;
  }
};

struct Clock : ::testing::Test {
  kbpc::Pit pit;
  kbpc::Pic pic;
  Recorder listener;
  // Declared last because it is built from the three members above, which must be constructed
  // before it and outlive it.
  kbpc::Scheduler clock{pit, pic, listener};
  Clock() {
    listener.clock = &clock;
    clock.start(listener.hz);
  }
  // IRQ0 served and acknowledged by the handler (end of interrupt), as the BIOS handler does.
  void acknowledge_in_handler() {
    listener.in_handler = [this] { pic.write(0x20, 0x20); };
  }
};

TEST_F(Clock, FramesCarryTheRemainderSoThatASecondIsExact) {
  for (int hz : {70, 60, 59}) {
    kbpc::Pit p;
    kbpc::Pic c;
    Recorder r;
    r.hz = hz;
    kbpc::Scheduler s{p, c, r};
    r.clock = &s;
    s.start(hz);
    s.set_interrupts(false);
    s.advance_to(3 * kPitHz);
    std::vector<Event> frames = r.of(Event::kRetrace);
    ASSERT_EQ(frames.size(), static_cast<size_t>(3 * hz)) << hz;
    // Frame 0 begins without a retrace event, so index 0 is the start of frame 1 and index hz - 1
    // the start of frame hz, exactly one second in.
    EXPECT_EQ(frames[hz - 1].at, kPitHz) << hz;
    EXPECT_EQ(frames[2 * hz - 1].at, 2 * kPitHz) << hz;
    EXPECT_EQ(frames.front().at, kPitHz / hz) << hz;
    for (size_t i = 1; i < frames.size(); ++i) {
      // At 70 Hz, 70 frames of 17045 ticks make only 1193150, short of a second, so some frames
      // last 17046 to carry the rest.
      int64_t period = frames[i].at - frames[i - 1].at;
      EXPECT_TRUE(period == kPitHz / hz || period == kPitHz / hz + 1) << hz << " " << i;
    }
  }
}

TEST_F(Clock, EachFrameEndsBeforeTheNextRetraceAndTheRetraceIsItsFirstShare) {
  clock.set_interrupts(false);
  EXPECT_FALSE(clock.in_retrace());  // frame 0 begins in its display period
  // The target tick is included: events due exactly at it have run when advance_to returns.
  clock.advance_to(clock.next_retrace_start());
  ASSERT_EQ(listener.events.size(), 2u);
  EXPECT_EQ(listener.events[0], (Event{Event::kFrameEnd, 17045, 0}));
  EXPECT_EQ(listener.events[1], (Event{Event::kRetrace, 17045, 1}));
  EXPECT_TRUE(clock.in_retrace());
  EXPECT_EQ(clock.retrace_end() - clock.now(), 17045 * kbpc::Scheduler::kRetracePercent / 100);
  // The window is half open: its last tick is retrace_end() - 1, and retrace_end() already belongs
  // to the display period.
  clock.advance_to(clock.retrace_end() - 1);
  EXPECT_TRUE(clock.in_retrace());
  clock.advance_to(clock.retrace_end());
  EXPECT_FALSE(clock.in_retrace());
}

TEST_F(Clock, EventsRunInTimeOrderAndAFrameBeforeAnInterruptOnTheSameTick) {
  acknowledge_in_handler();
  // Channel 0 in mode 2 with the frame's own length: its edges fall on frame starts.
  int64_t period = kPitHz / 70;
  pit.write(0x43, 0x34, 0);
  // The count goes in low byte first: 17045 is 0x4295, so 0x95 and then 0x42.
  pit.write(0x40, static_cast<uint8_t>(period & 0xFF), 0);
  pit.write(0x40, static_cast<uint8_t>(period >> 8), 0);
  clock.advance_to(kPitHz / 4);
  int same_tick = 0;
  for (size_t i = 1; i < listener.events.size(); ++i) {
    const Event& a = listener.events[i - 1];
    const Event& b = listener.events[i];
    ASSERT_LE(a.at, b.at) << i;
    // On a shared tick the order is frame end, retrace, interrupt, so the event just before the
    // interrupt must be the retrace.
    if (a.at == b.at && b.kind == Event::kIrq) {
      EXPECT_EQ(a.kind, Event::kRetrace) << i;
      ++same_tick;
    }
    if (a.at == b.at && a.kind == Event::kIrq) {
      EXPECT_NE(b.kind, Event::kRetrace) << i;
    }
  }
  // Frames that carry an extra tick drift away from the fixed timer period, so only some edges
  // coincide; without at least one, the order checks above would prove nothing.
  EXPECT_GT(same_tick, 0) << "no interrupt fell on a frame start";
  EXPECT_EQ(listener.deepest, 1);
}

TEST_F(Clock, HeldBackEdgesMergeIntoOneInterrupt) {
  acknowledge_in_handler();
  struct Case {
    const char* name;
    std::function<void()> hold;
    std::function<void()> release;
  };
  const Case cases[] = {
      {"interrupts disabled", [&] { clock.set_interrupts(false); },
       [&] { clock.set_interrupts(true); }},
      {"IRQ0 masked", [&] { pic.write(0x21, 0xB9); }, [&] { pic.write(0x21, 0xB8); }},
  };
  for (const Case& c : cases) {
    listener.events.clear();
    c.hold();
    // Five full periods of channel 0 at its default count of 65536, so several edges pass while
    // the interrupt is held.
    clock.advance_to(clock.now() + 5 * 65536);
    EXPECT_TRUE(listener.of(Event::kIrq).empty()) << c.name;
    c.release();
    int64_t released_at = clock.now();
    // Advancing to the present tick moves no time but still serves a pending request.
    clock.advance_to(released_at);
    std::vector<Event> irqs = listener.of(Event::kIrq);
    ASSERT_EQ(irqs.size(), 1u) << c.name;
    EXPECT_EQ(irqs[0].at, released_at) << c.name;
  }
}

TEST_F(Clock, AHandlerThatWaitsIsNotEnteredAgainAndTheNextOneComesAfterIt) {
  bool waited = false;
  listener.in_handler = [&] {
    // Acknowledged before the wait, so the interrupt controller no longer blocks IRQ0; what
    // prevents re-entry is the interrupt flag, checked below as off inside the handler.
    pic.write(0x20, 0x20);
    // The second interrupt only acknowledges; waiting again would let further edges pass and blur
    // the count.
    if (waited) return;
    waited = true;
    clock.advance_to(clock.now() + 3 * 65536);  // three more edges pass inside the handler
    EXPECT_FALSE(clock.interrupts_enabled());
  };
  // Just past the first edge. The wait inside the handler carries the clock well beyond this
  // target before the outer call returns.
  clock.advance_to(65536 + 10);
  std::vector<Event> irqs = listener.of(Event::kIrq);
  ASSERT_EQ(irqs.size(), 1u);
  EXPECT_EQ(listener.deepest, 1);
  EXPECT_TRUE(clock.interrupts_enabled());  // restored after the handler
  // The edges that came meanwhile were merged into one request, served at the next wait.
  int64_t after = clock.now();
  clock.advance_to(after);
  irqs = listener.of(Event::kIrq);
  ASSERT_EQ(irqs.size(), 2u);
  EXPECT_EQ(irqs[1].at, after);
}

TEST_F(Clock, AStopEndsTheRunAtTheNextAdvanceOnly) {
  // The request itself does not throw; the next advance_to does, carrying the status.
  clock.request_stop(5);
  try {
    clock.advance_to(10);
    FAIL() << "no stop";
  } catch (const kbpc::ProgramExit& exit) {
    EXPECT_EQ(exit.status, 5);
  }
  // The stop is raised before any time passes, and raising it uses it up, so the same advance then
  // succeeds.
  EXPECT_EQ(clock.now(), 0);
  EXPECT_NO_THROW(clock.advance_to(10));
  EXPECT_EQ(clock.now(), 10);
  clock.request_stop(6);
  // Ending the run drops a stop that was never delivered, so it cannot leak into later advances.
  clock.end_run();
  EXPECT_NO_THROW(clock.advance_to(20));
}

}  // namespace
