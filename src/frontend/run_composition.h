// One run of the program as every front end composes it: who is playing (a pupil named, or the
// pupil picker over a class list before the drill), the record of levels and answers (its sink
// and clock) and the drill itself. The front end gives the machine and the frame loop; the
// composition gives the loop its observers and its program, and says at the end what the run
// must tell the user.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/frame_loop.h"
#include "record/device.h"
#include "recorder/recorder.h"

namespace kbfront {

struct HeadlessOptions;
struct WindowStart;

// What a run is made of besides its machine and its front end.
struct RunParts {
  // The pupil the rows name from the start (--pupil, the page's URL): no picker then.
  std::optional<std::string> pupil;
  // Without a named pupil, the class list's names (UTF-8): the picker offers them before the
  // drill, and the name chosen goes into the rows. Empty: no picker.
  std::vector<std::string> class_list;
  // Where the rows go; none keeps no record (the picker still asks).
  std::unique_ptr<kbrecord::RecordSink> sink;
  // The device the rows name (record/device.h); an empty id for none.
  kbrecord::Device device;
  // What the front end tells before the run (a record folder made private), whole lines.
  std::string notice;
  // The time the rows give (kbrecord::virtual_record_clock, kbrecord::local_record_clock).
  kbrecord::RecordClock clock;
  // Called once, at the first row not kept (the window says so in its title).
  std::function<void()> on_first_loss;
  // The program the picker comes before; kalibagi_main() when not given.
  std::function<int()> drill;
};

class RunComposition {
 public:
  explicit RunComposition(RunParts parts);
  RunComposition(const RunComposition&) = delete;
  RunComposition& operator=(const RunComposition&) = delete;

  // The observers the run needs (the recorder, when there is a record), in the order to add them
  // after the front end's own.
  std::vector<RunObserver*> observers();
  void observe(FrameLoop& loop);
  // What the loop runs: the picker (when it has names), then the drill.
  std::function<int()> program();

  // The pupil of the rows: the one named, or the one the picker gave; "" for none.
  const std::string& pupil() const { return pupil_; }
  // The recorder, or null when the run keeps no record.
  const kbrecord::Recorder* recorder() const { return recorder_ ? &*recorder_ : nullptr; }
  // What the run tells on stderr at its end, whole lines each starting with `program_name`:
  // the rows not kept. Empty when there is nothing to tell.
  std::string end_message(std::string_view program_name) const;

 private:
  int run_program();

  RunParts parts_;
  std::optional<kbrecord::Recorder> recorder_;
  std::string pupil_;
};

// The runs of the native front ends, from their options (not in the web build, whose page gives
// its own parts, web/web_record.h). kalibagi-headless: the record only with --record DIR and
// not --no-record, in the virtual PC's own time; the class list file of --class-list (unless
// --pupil) must be a file, else nullopt with a message.
std::optional<RunParts> headless_run_parts(const HeadlessOptions& options, std::string& error);
// The window: the record in its directory (none when it has none) in the local time, the class
// list read at its start.
RunParts window_run_parts(const WindowStart& start);

}  // namespace kbfront
