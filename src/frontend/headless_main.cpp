// kalibagi-headless: the program on the virtual PC without a window, for tests, scripts and bug
// reports. See kHeadlessUsage for the options.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "frontend/frame_loop.h"
#include "frontend/headless.h"
#include "frontend/install_layout.h"
#include "picker/picker.h"
#include "record/pupils.h"
#include "record/record.h"
#include "shell/shell.h"

namespace {

int headless_main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  kbfront::HeadlessOptions options;
  std::string error;
  if (!kbfront::parse_headless_args(args, options, error)) {
    std::cerr << "kalibagi-headless: " << error << "\n" << kbfront::kHeadlessUsage;
    return kbfront::kExitUsage;
  }
  if (options.help) {
    std::cout << kbfront::kHeadlessUsage;
    return 0;
  }
  // Installed and without --dir: the installed data files under the user's directory.
  if (!options.dir_given) {
    if (auto installed = kbfront::installed_data_directory(kbfront::executable_directory())) {
      std::optional<kbfront::DiskLayers> disk = kbfront::choose_disk_layers(
          std::nullopt, installed,
          kbfront::user_config_directory([](const char* name) { return std::getenv(name); }),
          error);
      if (!disk) {
        std::cerr << "kalibagi-headless: " << error << "\n";
        return kbfront::kExitUsage;
      }
      options.data_dir = disk->data;
      options.user_dir = disk->user;
    }
  }
  kbfront::KeyScript keys;
  if (!options.keys_path.empty()) {
    std::string text;
    if (!kbfront::read_key_script_file(options.keys_path, text, error)) {
      std::cerr << "kalibagi-headless: " << error << "\n";
      return kbfront::kExitUsage;
    }
    if (!kbfront::parse_key_script(text, keys, error)) {
      std::cerr << "kalibagi-headless: " << error << "\n";
      return kbfront::kExitUsage;
    }
  }
  // The class list of --class-list: its names offered by the picker before the drill.
  std::vector<std::string> names;
  if (!options.class_list.empty() && !options.pupil) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(options.class_list, ec)) {
      std::cerr << "kalibagi-headless: --class-list: cannot read \"" << options.class_list.string()
                << "\"\n";
      return kbfront::kExitUsage;
    }
    names = kbrecord::load_class_list(options.class_list).value_or(std::vector<std::string>{});
  }
  // The record only with --record DIR, in the virtual PC's own time (the same for the same run).
  std::optional<kbrecord::DirectoryRecordSink> sink;
  std::optional<kbrecord::Recorder> recorder;
  std::vector<kbfront::RunObserver*> observers;
  if (!options.record_dir.empty() && !options.no_record) {
    sink.emplace(options.record_dir);
    recorder.emplace(*sink, kbrecord::virtual_record_clock(options.clock_seconds));
    if (options.pupil) recorder->set_pupil(*options.pupil);
    observers.push_back(&*recorder);
  }
  auto program = [&]() {
    if (!names.empty()) {
      const int chosen = pick_pupil(kbrecord::class_list_cp437(names));
      if (recorder && chosen > 0) recorder->set_pupil(names[static_cast<size_t>(chosen - 1)]);
    }
    return kalibagi_main();
  };
  const int status = kbfront::run_headless(options, keys, program, std::cout, std::cerr, nullptr,
                                           observers);
  // A record that could not be kept never changes the run; it is told once, here.
  if (recorder && !recorder->failure_message().empty()) {
    std::cerr << "kalibagi-headless: " << recorder->failure_message() << "\n";
  }
  return status;
}

}  // namespace

// Whatever escapes the run ends it with a message and a status of its own, not an abort.
int main(int argc, char** argv) {
  return kbfront::guarded_main("kalibagi-headless", kbfront::kExitInternalError,
                               [&] { return headless_main(argc, argv); });
}
