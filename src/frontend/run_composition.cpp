#include "frontend/run_composition.h"

#include <utility>

#include "record/pupils.h"
#include "picker/picker.h"
#include "shell/shell.h"

namespace kbfront {

RunComposition::RunComposition(RunParts parts) : parts_(std::move(parts)) {
  if (!parts_.drill) parts_.drill = kalibagi_main;
  // A pupil named leaves the class list unasked.
  if (parts_.pupil) {
    parts_.class_list.clear();
    pupil_ = kbrecord::clean_pupil_name(*parts_.pupil);
  }
  if (parts_.sink) {
    recorder_.emplace(*parts_.sink, parts_.clock);
    recorder_->set_pupil(pupil_);
    recorder_->set_device(parts_.device.id, parts_.device.label);
    recorder_->on_first_loss = parts_.on_first_loss;
  }
}

std::vector<RunObserver*> RunComposition::observers() {
  if (!recorder_) return {};
  return {&*recorder_};
}

void RunComposition::observe(FrameLoop& loop) {
  for (RunObserver* observer : observers()) loop.add_observer(observer);
}

std::function<int()> RunComposition::program() {
  return [this] { return run_program(); };
}

// The picker runs on the same machine as the drill and leaves it as it starts.
int RunComposition::run_program() {
  const std::vector<std::string>& names = parts_.class_list;
  if (!names.empty()) {
    const int chosen = pick_pupil(kbrecord::class_list_cp437(names));
    if (chosen > 0) {
      pupil_ = kbrecord::clean_pupil_name(names[static_cast<size_t>(chosen - 1)]);
      if (recorder_) recorder_->set_pupil(pupil_);
    }
  }
  return parts_.drill();
}

std::string RunComposition::end_message(std::string_view program_name) const {
  // A record that could not be kept never changes the run; it is told once, here.
  if (!recorder_ || recorder_->failure_message().empty()) return {};
  return std::string(program_name) + ": " + recorder_->failure_message() + "\n";
}

}  // namespace kbfront
