#include "common/run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>

namespace kbtest {

std::ostream& operator<<(std::ostream& os, const Event& e) {
  os << "frame " << e.frame << ": ";
  struct Print {
    std::ostream& os;
    void operator()(const kbpc::ModeEvent& m) {
      os << "mode " << (m.text ? "text " : "x ") << m.w << "x" << m.h;
    }
    void operator()(const kbpc::ShowEvent& v) {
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
    return {};
  }
  return script;
}

Runner::Runner(const kbpc::MachineConfig& config)
    : own_machine_(std::make_unique<kbpc::Machine>(config)), machine_(own_machine_.get()) {
  machine_->set_host(this);
}

Runner::Runner(kbpc::Machine& machine) : machine_(&machine) { machine_->set_host(this); }

Runner::~Runner() { machine_->set_host(nullptr); }

void Runner::capture(std::vector<uint64_t> frames) {
  std::sort(frames.begin(), frames.end());
  capture_ = std::move(frames);
  next_capture_ = 0;
}

const RunResult& Runner::run(const std::function<int()>& program) {
  result_.status = machine_->run(program);
  // The frame the run ended in is kept as the run left it.
  for (; next_capture_ < capture_.size() && capture_[next_capture_] <= machine_->frame_count();
       ++next_capture_) {
    machine_->render_shown_frame(result_.frames[capture_[next_capture_]]);
  }
  result_.screen = machine_->text_screen();
  return result_;
}

void Runner::on_frame(uint64_t frame) {
  frame_ = frame;
  if (on_frame_hook) on_frame_hook(frame);
  if (frame >= stop_frame_ && !stopped_) {
    stopped_ = true;
    machine_->request_stop(stop_status_);
  }
}

void Runner::on_frame_end(uint64_t frame) {
  for (; next_capture_ < capture_.size() && capture_[next_capture_] <= frame; ++next_capture_) {
    machine_->render_shown_frame(result_.frames[capture_[next_capture_]]);
  }
  if (on_frame_end_hook) on_frame_end_hook(frame);
}

void Runner::on_input_wait(bool blocking) {
  if (on_input_wait_hook) on_input_wait_hook(blocking);
  kbfront::BiosKey key;
  if (feeder_.next_due(machine_->frame_count(), key)) machine_->type_key(key.ascii, key.scan);
}

void Runner::on_trace(uint64_t frame, const kbpc::TraceEvent& event) {
  result_.events.push_back({frame, event});
  if (on_event_hook) on_event_hook(result_.events.back());
}

void Runner::on_stdout(const std::string& text) { result_.out += text; }

RunResult run_program(const std::function<int()>& program, const kbpc::MachineConfig& config,
                      std::string_view keys, std::vector<uint64_t> capture_frames) {
  Runner runner(config);
  runner.keys(keys);
  runner.capture(std::move(capture_frames));
  return runner.run(program);
}

}  // namespace kbtest
