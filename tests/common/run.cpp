/*
 * Builds a RunResult from a program running on the virtual machine. A Runner gives itself to the
 * frame loop both as front end and as observer, so the loop's calls during run() fill result_:
 * on_trace appends events and capture callbacks store frames, while status and screen are set once
 * the loop returns. run_program goes through the whole order on a machine of its own: keys and
 * captures first, then the run.
 */
#include "common/run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>

namespace kbtest {

std::ostream& operator<<(std::ostream& os, const Event& e) {
  os << "frame " << e.frame << ": ";
  // There is one overload per kind of event and no catch-all, so a new kind in the variant does
  // not compile here until it gets its own text.
  struct Print {
    std::ostream& os;
    void operator()(const kbpc::ModeEvent& m) {
      os << "mode " << (m.text ? "text " : "x ") << m.w << "x" << m.h;
    }
    void operator()(const kbpc::ShowEvent& v) {
      // pan is a byte, which a stream would print as a character; int{} makes it a number.
      os << "show start " << v.start << " pan " << int{v.pan};
    }
    void operator()(const kbpc::ToneEvent& t) { os << "tone " << t.hz; }
    void operator()(const kbpc::BellEvent&) { os << "bell"; }
    void operator()(const kbpc::KeyEvent& k) { os << "key " << k.code; }
    void operator()(const kbpc::StdoutEvent& o) { os << "stdout \"" << o.text << "\""; }
    void operator()(const kbpc::FileEvent& f) {
      os << "file \"" << f.name << "\" mode \"" << f.mode << "\" " << (f.ok ? "ok" : "failed");
    }
    void operator()(const kbpc::SeedEvent& v) { os << "seed " << v.value; }
    void operator()(const kbpc::ExitEvent& x) { os << "exit " << x.status; }
    void operator()(const kbpc::NoteEvent& n) {
      os << "note " << n.name;
      for (int32_t v : n.values) os << ' ' << v;
      os << " \"" << n.text << "\" tick " << n.tick;
    }
  };
  std::visit(Print{os}, e.event);
  return os;
}

std::vector<int> RunResult::keys_read() const {
  std::vector<int> codes;
  for (const kbpc::KeyEvent& k : all<kbpc::KeyEvent>()) codes.push_back(k.code);
  return codes;
}

std::vector<int> RunResult::tones() const {
  std::vector<int> hz;
  for (const kbpc::ToneEvent& t : all<kbpc::ToneEvent>()) hz.push_back(t.hz);
  return hz;
}

kbfront::KeyScript key_script(std::string_view text) {
  kbfront::KeyScript script;
  std::string error;
  if (!kbfront::parse_key_script(text, script, error)) {
    ADD_FAILURE() << error;
    // ADD_FAILURE records the failure but does not leave the function, so an empty script is
    // returned explicitly.
    return {};
  }
  return script;
}

// The class declares own_machine_, machine_ and loop_ in that order, so the machine exists when
// the loop is built and outlives it at destruction.
Runner::Runner(const kbpc::MachineConfig& config)
    : own_machine_(std::make_unique<kbpc::Machine>(config)),
      machine_(own_machine_.get()),
      loop_(std::make_unique<kbfront::FrameLoop>(*machine_, *this)) {
  loop_->add_observer(this);
}

Runner::Runner(kbpc::Machine& machine)
    : machine_(&machine), loop_(std::make_unique<kbfront::FrameLoop>(*machine_, *this)) {
  loop_->add_observer(this);
}

Runner::~Runner() = default;

void Runner::capture(const std::vector<uint64_t>& frames) {
  for (uint64_t f : frames) {
    loop_->capture(f, [this, f](const kbpc::ShownFrame* shown) {
      // A null frame adds no entry, so a frame the run never reached is absent from the map, not
      // empty.
      if (shown) result_.frames[f] = *shown;
    });
  }
}

const RunResult& Runner::run(const std::function<int()>& program) {
  result_.status = loop_->run(program);
  // A second run replaces status and screen, while events, output and frames add up in the same
  // result_.
  result_.screen = machine_->text_screen();
  return result_;
}

void Runner::frame_started(uint64_t frame) {
  frame_ = frame;
  if (on_frame_hook) on_frame_hook(frame);
}

void Runner::frame_done(uint64_t frame) {
  if (on_frame_end_hook) on_frame_end_hook(frame);
}

void Runner::input_wait(bool blocking, kbfront::FrameLoop&) {
  if (on_input_wait_hook) on_input_wait_hook(blocking);
}

void Runner::on_trace(uint64_t frame, const kbpc::TraceEvent& event) {
  result_.events.push_back({frame, event});
  // The hook gets a reference into the events vector, which a later push_back may move; a hook
  // that wants to keep the event must copy it.
  if (on_event_hook) on_event_hook(result_.events.back());
}

RunResult run_program(const std::function<int()>& program, const kbpc::MachineConfig& config,
                      std::string_view keys, const std::vector<uint64_t>& capture_frames) {
  Runner runner(config);
  runner.keys(keys);
  runner.capture(capture_frames);
  return runner.run(program);
}

}  // namespace kbtest
