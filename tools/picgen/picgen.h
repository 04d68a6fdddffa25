// picgen: turns indexed PNGs and a manifest into the C++ definitions of the compiled-in pictures
// and palettes, checking every item's size and colour range on the way.
#pragma once

#include <string>
#include <vector>

namespace kbart {

enum class ItemKind { picture, palette, buffer };

// One line of the manifest:
//   NAME picture FILE.png WIDTH HEIGHT FIRST LAST [no-zero]
//   NAME palette FILE.png COUNT FIRST LAST [black-from=N] [mutable]
//   NAME buffer BYTES
// Pictures may use colour 0 (transparent) unless no-zero, else only FIRST..LAST. Palettes take
// the PLTE entries FIRST..LAST (8-bit >> 2 = 6-bit); black-from=N makes colours N..LAST black.
struct ManifestItem {
  std::string name;
  ItemKind kind = ItemKind::picture;
  std::string file;
  int width = 0, height = 0;  // palettes: COUNT x 1; buffers: BYTES x 1
  int first = 0, last = 0;
  bool no_zero = false;
  bool is_mutable = false;
  int black_from = -1;
  int line = 0;
};

// A declaration "extern [const] uint8_t NAME[N * M];" of the pictures header.
struct Declaration {
  std::string name;
  bool is_const = false;
  long bytes = 0;
};

bool parse_manifest(const std::string& text, std::vector<ManifestItem>& items, std::string& error);
bool parse_declarations(const std::string& header, std::vector<Declaration>& out,
                        std::string& error);

// Every declared item must have exactly one manifest line of the same size and constness, and
// every manifest line a declaration.
bool check_against_declarations(const std::vector<ManifestItem>& items,
                                const std::vector<Declaration>& declarations, std::string& error);

// Reads each item's PNG (relative to png_dir), checks it and writes the definitions.
bool generate(const std::vector<ManifestItem>& items, const std::string& png_dir,
              const std::string& header_include, std::string& source, std::string& error);

}  // namespace kbart
