// kalibagi-headless: the program on the virtual PC without a window, for tests, scripts and bug
// reports. See kHeadlessUsage for the options.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "frontend/headless.h"
#include "frontend/install_layout.h"
#include "shell/shell.h"

namespace {

bool read_all(const std::string& path, std::string& text) {
  if (path == "-") {
    std::ostringstream buffer;
    buffer << std::cin.rdbuf();
    text = buffer.str();
    return !std::cin.bad();
  }
  // A directory opens as a stream but fails the first read (with an exception from the
  // stream buffer): refuse it first.
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  try {
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  } catch (const std::ios_base::failure&) {
    return false;
  }
  return !in.bad();
}

}  // namespace

int main(int argc, char** argv) {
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
    if (!read_all(options.keys_path, text)) {
      std::cerr << "kalibagi-headless: --keys: cannot read \"" << options.keys_path << "\"\n";
      return kbfront::kExitUsage;
    }
    if (!kbfront::parse_key_script(text, keys, error)) {
      std::cerr << "kalibagi-headless: " << error << "\n";
      return kbfront::kExitUsage;
    }
  }
  try {
    return kbfront::run_headless(
        options, keys, [] { return kalibagi_main(); }, std::cout, std::cerr);
  } catch (const std::exception& e) {
    std::cerr << "kalibagi-headless: internal error: " << e.what() << "\n";
    return kbfront::kExitOutputFailed;
  }
}
