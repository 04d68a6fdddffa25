// romfont2cpp FONT.txt OUT.cpp SYMBOL
// Turns the text-art 8 x 8 font into a C++ array of 256 glyphs, 8 bytes each, bit 7 leftmost:
//   namespace kbpc { extern const unsigned char SYMBOL[2048] = {...}; }
// The art file: lines starting with ';' are comments; "= XX" (a hexadecimal code, anything after
// it is a label) starts a glyph of 8 rows of 8 characters, '#' for a set pixel and '.' for a clear
// one. Codes that are not drawn stay blank.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: romfont2cpp FONT.txt OUT.cpp SYMBOL\n");
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    std::fprintf(stderr, "romfont2cpp: cannot read %s\n", argv[1]);
    return 1;
  }
  std::vector<unsigned char> font(2048, 0);
  std::vector<bool> drawn(256, false);
  std::string line;
  int line_no = 0;
  int code = -1;
  int rows = 8;
  auto fail = [&](const char* what) {
    std::fprintf(stderr, "%s:%d: %s\n", argv[1], line_no, what);
    return 1;
  };
  while (std::getline(in, line)) {
    ++line_no;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '=') {
      if (code >= 0 && rows != 8) return fail("the glyph before has not 8 rows");
      std::istringstream header(line.substr(1));
      std::string hex;
      header >> hex;
      size_t used = 0;
      int value = -1;
      try {
        value = std::stoi(hex, &used, 16);
      } catch (...) {
        return fail("expected a hexadecimal code after '='");
      }
      if (used != hex.size() || value < 0 || value > 255) return fail("bad character code");
      if (drawn[value]) return fail("character drawn twice");
      drawn[value] = true;
      code = value;
      rows = 0;
      continue;
    }
    if (code < 0) return fail("pixels before the first '= XX'");
    if (rows >= 8) return fail("more than 8 rows");
    if (line.size() != 8) return fail("a row must be 8 characters");
    unsigned char bits = 0;
    for (int x = 0; x < 8; ++x) {
      if (line[x] == '#') {
        bits |= static_cast<unsigned char>(0x80 >> x);
      } else if (line[x] != '.') {
        return fail("only '#' and '.' may be used in a row");
      }
    }
    font[code * 8 + rows++] = bits;
  }
  if (code >= 0 && rows != 8) return fail("the last glyph has not 8 rows");
  std::ofstream f(argv[2]);
  f << "// Made at build time by romfont2cpp from " << argv[1] << "; do not edit.\n";
  f << "namespace kbpc {\nextern const unsigned char " << argv[3] << "[2048];\n";
  f << "const unsigned char " << argv[3] << "[2048] = {\n";
  for (int i = 0; i < 2048; ++i) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%02X,", font[i]);
    f << hex << ((i % 8 == 7) ? "\n" : "");
  }
  f << "};\n}  // namespace kbpc\n";
  if (!f) {
    std::fprintf(stderr, "romfont2cpp: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
