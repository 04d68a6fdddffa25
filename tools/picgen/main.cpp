// picgen MANIFEST PNG_DIR HEADER OUT.cpp
// Writes the definitions of every item the pictures header declares, from the indexed PNGs the
// manifest names; fails with a message naming the item when a size or colour is wrong.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "picgen.h"

namespace {

bool read_text(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  text = s.str();
  return true;
}

int fail(const std::string& message) {
  std::fprintf(stderr, "picgen: %s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: picgen MANIFEST PNG_DIR HEADER OUT.cpp\n");
    return 2;
  }
  const std::string manifest_path = argv[1], png_dir = argv[2], header_path = argv[3],
                    out_path = argv[4];
  std::string manifest, header, error;
  if (!read_text(manifest_path, manifest)) return fail(manifest_path + ": cannot be read");
  if (!read_text(header_path, header)) return fail(header_path + ": cannot be read");
  std::vector<kbart::ManifestItem> items;
  std::vector<kbart::Declaration> declarations;
  if (!kbart::parse_manifest(manifest, items, error)) return fail(manifest_path + ": " + error);
  if (!kbart::parse_declarations(header, declarations, error))
    return fail(header_path + ": " + error);
  if (!kbart::check_against_declarations(items, declarations, error)) return fail(error);
  std::string source;
  if (!kbart::generate(items, png_dir, "assets/pictures.h", source, error)) return fail(error);
  // Written under a temporary name first, so a failed run leaves no half file behind.
  const std::string tmp_path = out_path + ".tmp";
  {
    std::ofstream out(tmp_path, std::ios::binary);
    out << source;
    if (!out.flush()) return fail(tmp_path + ": cannot be written");
  }
  if (std::rename(tmp_path.c_str(), out_path.c_str()) != 0)
    return fail(out_path + ": cannot be written");
  return 0;
}
