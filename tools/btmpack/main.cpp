// btmpack: packs the ten indexed PNG pictures of a level into its picture file.
//   btmpack --level N --out PATH pic1.png ... pic10.png
// Each picture is checked against its place in the level table; any problem names the file and
// fails the run without writing the output.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "btm_file.h"

namespace {

int usage() {
  std::fprintf(stderr, "usage: btmpack --level N --out PATH pic1.png ... pic10.png\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  int level = 0;
  std::string out_path;
  std::vector<std::string> inputs;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--level" && i + 1 < argc) {
      const std::string value = argv[++i];
      if (value.size() != 1 || value[0] < '1' || value[0] > '4') {
        std::fprintf(stderr, "btmpack: --level must be 1, 2, 3 or 4, not \"%s\"\n", value.c_str());
        return 2;
      }
      level = value[0] - '0';
    } else if (arg == "--out" && i + 1 < argc) {
      out_path = argv[++i];
    } else if (arg.rfind("--", 0) == 0) {
      return usage();
    } else {
      inputs.push_back(arg);
    }
  }
  if (level == 0 || out_path.empty()) return usage();
  if (inputs.size() != 10) {
    std::fprintf(stderr, "btmpack: level %d needs exactly 10 pictures, %zu given\n", level,
                 inputs.size());
    return 2;
  }

  const LevelSpec& level_row = level_spec(level);
  const std::string notice = kbtool::level_notice(level);
  std::vector<uint8_t> bytes(notice.begin(), notice.end());
  int failures = 0;
  for (int k = 1; k <= 10; ++k) {
    const std::string& path = inputs[k - 1];
    const LevelPicturePlace& place = level_row.pictures[k - 1];
    kbtool::IndexedPng picture;
    std::string problem;
    if (!kbtool::read_indexed_png(path, picture, problem) ||
        !(problem = kbtool::check_level_picture(picture, place)).empty()) {
      std::fprintf(stderr, "btmpack: %s (level %d picture %d): %s\n", path.c_str(), level, k,
                   problem.c_str());
      ++failures;
      continue;
    }
    kbtool::append_level_picture(bytes, picture, place);
  }
  if (failures > 0) return 1;
  if (!kbtool::write_whole_file(out_path, bytes)) {
    std::fprintf(stderr, "btmpack: cannot write %s\n", out_path.c_str());
    return 1;
  }
  return 0;
}
