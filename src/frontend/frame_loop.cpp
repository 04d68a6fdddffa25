#include "frontend/frame_loop.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>

namespace kbfront {

int64_t virtual_ns(int64_t ticks) {
  return ticks / kbpc::kPitHz * 1'000'000'000 + ticks % kbpc::kPitHz * 1'000'000'000 / kbpc::kPitHz;
}

FrameLoop::FrameLoop(kbpc::Machine& machine, FrontEnd& front_end, Pacing pacing)
    : machine_(machine), front_(front_end), pacing_(pacing) {
  machine_.set_host(this);
}

FrameLoop::~FrameLoop() { machine_.set_host(nullptr); }

void FrameLoop::close(int status) {
  if (closed_) return;
  closed_ = true;
  machine_.request_stop(status);
}

void FrameLoop::capture(uint64_t frame, std::function<void(const kbpc::ShownFrame*)> take) {
  // Kept in frame order; captures of one frame in the order asked for.
  auto at = std::upper_bound(captures_.begin() + static_cast<std::ptrdiff_t>(next_capture_),
                             captures_.end(), frame,
                             [](uint64_t f, const Capture& c) { return f < c.frame; });
  captures_.insert(at, Capture{frame, std::move(take)});
}

int FrameLoop::run(const std::function<int()>& program) {
  int status = kRunFailed;
  try {
    status = machine_.run(program);
  } catch (...) {
    for (RunObserver* o : observers_) o->on_run_end(kRunFailed);
    throw;
  }
  if (front_.takes_sound()) play_sound();
  // The frame the run ended in is kept as the run left it; later ones were never shown.
  take_captures_up_to(machine_.frame_count());
  for (; next_capture_ < captures_.size(); ++next_capture_) captures_[next_capture_].take(nullptr);
  for (RunObserver* o : observers_) o->on_run_end(status);
  return status;
}

void FrameLoop::on_frame(uint64_t frame) {
  front_.frame_started(frame);
  if (frame >= stop_frame_ && !stopped_) {
    stopped_ = true;
    machine_.request_stop(stop_status_);
  }
}

// A paced frame is shown as it ends, with what the program changed in its vertical blank. At
// rest (nothing shown changed and nothing sounded for kQuietFramesBeforeRest frames) the loop
// waits only every kFramesPerRestWake frames, woken at once by input; the frames in between run
// on without waiting, for nothing they do shows or sounds until the picture or the sound changes
// again.
void FrameLoop::on_frame_end(uint64_t frame) {
  if (pacing_ == Pacing::kSleepThenShow) pace(frame);
  if (front_.takes_sound()) play_sound();
  if (pacing_ != Pacing::kNone) repaint(frame);
  take_captures_up_to(frame);
  front_.frame_done(frame);
  if (pacing_ == Pacing::kShowThenSleep) pace(frame);
}

void FrameLoop::play_sound() {
  machine_.take_audio(audio_);
  heard_ = front_.play(audio_);
  audio_.clear();
}

void FrameLoop::repaint(uint64_t frame) {
  const bool changed = machine_.take_display_changed();
  // In text mode the cursor blinks, which is no change of the screen's contents.
  const bool blink = shown_.text_mode && frame % kbpc::Machine::kCursorBlinkFrames == 0;
  if (changed || blink || !shown_any_) {
    machine_.render_shown_frame(shown_);
    shown_any_ = true;
    front_.show(shown_, frame);
  }
  quiet_frames_ = (changed || heard_) ? 0 : quiet_frames_ + 1;
  // Until the first picture (a pixel that is not black) or the first sound, and for at most
  // kMaxBlackFrames, the frames are not waited for: the screen is black, the program's mode set
  // and first loading show nothing, and the clocks are joined at the first picture.
  if (!seen_anything_) {
    seen_anything_ = heard_ || std::any_of(shown_.rgb.begin(), shown_.rgb.end(),
                                           [](uint32_t p) { return p != 0; });
  }
}

void FrameLoop::pace(uint64_t frame) {
  const bool resting = quiet_frames_ >= kQuietFramesBeforeRest;
  if (!seen_anything_ && frame < kMaxBlackFrames) {
    front_.read_events(*this);
  } else if (!resting || frame % kFramesPerRestWake == 0) {
    if (resting) front_.resting();
    const int64_t now_virtual = virtual_ns(machine_.now_ticks());
    const int64_t now_wall = front_.wall_ns();
    PaceTurn turn;
    turn.frame = frame;
    turn.sleep_ns = pacer_.sleep_ns(now_virtual, now_wall);
    turn.behind_ns = pacer_.behind_ns();
    turn.resyncs = pacer_.resyncs();
    if (frame > last_turn_frame_) {
      turn.frame_ns = (now_virtual - last_turn_virtual_ns_) /
                      static_cast<int64_t>(frame - last_turn_frame_);
    }
    last_turn_frame_ = frame;
    last_turn_virtual_ns_ = now_virtual;
    if (front_.sleep(turn, resting, *this)) quiet_frames_ = 0;
    front_.read_events(*this);
  }
  type_pressed();
}

void FrameLoop::type_pressed() {
  for (const BiosKey& key : pressed_) machine_.type_key(key.ascii, key.scan);
  pressed_.clear();
}

void FrameLoop::on_input_wait(bool blocking) {
  front_.input_wait(blocking, *this);
  type_pressed();
  BiosKey key;
  if (feeder_.next_due(machine_.frame_count(), key)) machine_.type_key(key.ascii, key.scan);
}

void FrameLoop::on_trace(uint64_t frame, const kbpc::TraceEvent& event) {
  for (RunObserver* o : observers_) o->on_trace(frame, event);
}

void FrameLoop::on_stdout(const std::string& text) { front_.write_stdout(text); }

void FrameLoop::take_captures_up_to(uint64_t frame) {
  bool rendered = false;
  while (next_capture_ < captures_.size() && captures_[next_capture_].frame <= frame) {
    if (!rendered) {
      machine_.render_shown_frame(capture_);
      rendered = true;
    }
    captures_[next_capture_].take(&capture_);
    ++next_capture_;
  }
}

}  // namespace kbfront
