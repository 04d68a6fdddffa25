// kalibagi-headless: the program on the virtual PC without a window, for tests, scripts and bug
// reports. See kHeadlessUsage for the options.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "frontend/frame_loop.h"
#include "frontend/headless.h"
#include "frontend/install_layout.h"
#include "frontend/run_composition.h"
#include "host/command_line.h"
#include "host/main_guard.h"

namespace {

int headless_main(int argc, char** argv) {
  const std::vector<std::string> args = kbhost::program_arguments(argc, argv);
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
    if (auto installed = kbfront::installed_data_directory(kbhost::program_folder())) {
      std::optional<kbfront::DiskLayers> disk = kbfront::choose_disk_layers(
          std::nullopt, installed,
          kbhost::user_config_directory([](const char* name) { return std::getenv(name); }), error);
      if (!disk) {
        std::cerr << "kalibagi-headless: " << error << "\n";
        return kbfront::kExitUsage;
      }
      options.data_dir = disk->data;
      options.user_dir = disk->user;
      options.user_only_files = disk->user_only_files;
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
  // Who plays, the record and the drill (run_composition.h).
  std::optional<kbfront::RunParts> parts = kbfront::headless_run_parts(options, error);
  if (!parts) {
    std::cerr << "kalibagi-headless: " << error << "\n";
    return kbfront::kExitUsage;
  }
  if (!parts->notice.empty()) std::cerr << parts->notice;
  kbfront::RunComposition run(std::move(*parts));
  const int status = kbfront::run_headless(options, keys, run.program(), std::cout, std::cerr,
                                           nullptr, run.observers());
  std::cerr << run.end_message("kalibagi-headless");
  return status;
}

}  // namespace

// Whatever escapes the run ends it with a message and a status of its own, not an abort.
int main(int argc, char** argv) {
  return kbhost::guarded_main("kalibagi-headless", kbfront::kExitInternalError,
                              [&] { return headless_main(argc, argv); });
}
