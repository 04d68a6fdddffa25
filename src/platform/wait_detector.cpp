#include "platform/wait_detector.h"

namespace kbpc {

void WaitDetector::input_wait(bool blocking) {
  if (host_) host_->on_input_wait(blocking);
}

bool WaitDetector::status_read() {
  bool repeat = status_read_valid_ && status_read_access_ == access_count_ &&
                clock_.in_retrace() == last_status_retrace_;
  if (repeat) {
    // The program polls for the retrace bit to change: move the clock to that change at once.
    if (polled_) {
      polled_ = false;
      input_wait(false);
    }
    clock_.check_stop();
    clock_.advance_to(clock_.in_retrace() ? clock_.retrace_end() : clock_.next_retrace_start());
  } else if (status_read_valid_) {
    // A read after other work: it takes about a microsecond, so that any polling loop moves on.
    clock_.advance_to(clock_.now() + 1);
  }
  bool retrace = clock_.in_retrace();
  status_read_valid_ = true;
  last_status_retrace_ = retrace;
  status_read_access_ = access_count_;
  return retrace;
}

bool WaitDetector::key_test() {
  if (keyboard_.waiting()) {
    polled_ = false;  // the key is found: the program waits for input no longer
    return true;
  }
  if (key_test_none_valid_ && key_test_none_time_ == clock_.now() &&
      key_test_none_access_ == access_count_) {
    // Testing again and again with nothing done in between: the program waits for a key.
    input_wait(false);
    clock_.check_stop();
    if (!keyboard_.waiting()) clock_.wait_one_frame();
    if (keyboard_.waiting()) {
      polled_ = false;
      return true;
    }
  }
  polled_ = true;
  key_test_none_valid_ = true;
  key_test_none_time_ = clock_.now();
  key_test_none_access_ = access_count_;
  return false;
}

void WaitDetector::wait_for_key() {
  polled_ = false;
  while (!keyboard_.waiting()) {
    clock_.check_stop();
    input_wait(true);
    clock_.check_stop();
    if (keyboard_.waiting()) break;
    clock_.wait_one_frame();
  }
}

}  // namespace kbpc
