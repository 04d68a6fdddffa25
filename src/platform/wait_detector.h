// When the program's polling is a wait. The program never says that it waits; it reads the input
// status port (3DAh) or tests for a key in a loop. These rules turn such loops into the passing
// of virtual time, and tell the host when the program waits for input:
//
//   1. Accesses. Every port access, video memory access and service call of the program counts
//      as work done (note_access), except a read of 3DAh itself and a key test (key_test), whose
//      own repeat rules need to see nothing done in between.
//   2. Repeated status read. A read of 3DAh with nothing done since the previous one, and the
//      retrace bit still as that read saw it, is a poll for the bit to change: the clock moves at
//      once to that change (the end of the retrace, or the start of the next one).
//   3. Status read after work. A read of 3DAh after other work takes one tick, so that any
//      polling loop moves on. The very first read takes none.
//   4. Key test. A key test that finds a key takes no time. One that finds none, repeated at the
//      same tick with nothing done in between, is a wait for a key: the host hears
//      on_input_wait(false) (and may type a key), and unless a key came, one frame passes.
//   5. Key test, then retrace wait. A key test that found none marks the program as polling for
//      input; its next repeated status read (rule 2) tells the host on_input_wait(false) first,
//      once. A key found, a key read or that wait clears the mark.
//   6. Key read. A read with no key waiting is a wait for a key: the host hears
//      on_input_wait(true) and, while no key comes, a frame passes and it is asked again. A read
//      clears the mark of rule 5: the retrace waits after it (a tune, a fade) are not waits for a
//      key.
//   7. Stop. A wait ends the program (ProgramExit) before the clock moves when the host has asked
//      it to stop, also when it asks at the wait's on_input_wait.
#pragma once

#include <cstdint>

#include "platform/keyboard.h"
#include "platform/machine_host.h"
#include "platform/scheduler.h"

namespace kbpc {

class WaitDetector {
 public:
  WaitDetector(Scheduler& clock, const Keyboard& keyboard) : clock_(clock), keyboard_(keyboard) {}
  WaitDetector(const WaitDetector&) = delete;
  WaitDetector& operator=(const WaitDetector&) = delete;

  // The host that hears of input waits (nullptr: none).
  void set_host(Host* host) { host_ = host; }

  // Rule 1.
  void note_access() { ++access_count_; }
  // Rules 2, 3 and 5: a read of 3DAh. Returns whether the display is in its vertical retrace at
  // the read.
  bool status_read();
  // Rule 4: kbhit. True when a key is waiting.
  bool key_test();
  // Rule 6: returns once a key is waiting (the caller reads it).
  void wait_for_key();

 private:
  void input_wait(bool blocking);

  Scheduler& clock_;
  const Keyboard& keyboard_;
  Host* host_ = nullptr;

  uint64_t access_count_ = 0;  // accesses so far (rule 1)
  // The previous 3DAh read: whether there was one, the retrace bit it saw, the count after it.
  bool status_read_valid_ = false;
  bool last_status_retrace_ = false;
  uint64_t status_read_access_ = 0;
  // Rule 5's mark: a key test found none since the last key found, key read or retrace wait.
  bool polled_ = false;
  // The previous key test that found none: whether there was one, its tick, the count then.
  bool key_test_none_valid_ = false;
  int64_t key_test_none_time_ = 0;
  uint64_t key_test_none_access_ = 0;
};

}  // namespace kbpc
