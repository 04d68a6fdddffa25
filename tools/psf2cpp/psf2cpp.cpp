// psf2cpp FONT.psf[.gz] OUT.cpp SYMBOL
// Writes the 256 glyphs of code page 437 (8 x 16, 16 bytes a glyph, bit 7 leftmost) taken from a
// console font with a Unicode table (PSF 1 or 2) as a C++ array
//   namespace kbpc { extern const unsigned char SYMBOL[4096] = {...}; }
// Characters the font lacks are left blank; their number is reported.
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

// Code page 437 as Unicode (0 for code 0, whose glyph stays blank).
const uint16_t kCp437[256] = {
    0x0000,
    0x263A,
    0x263B,
    0x2665,
    0x2666,
    0x2663,
    0x2660,
    0x2022,
    0x25D8,
    0x25CB,
    0x25D9,
    0x2642,
    0x2640,
    0x266A,
    0x266B,
    0x263C,
    0x25BA,
    0x25C4,
    0x2195,
    0x203C,
    0x00B6,
    0x00A7,
    0x25AC,
    0x21A8,
    0x2191,
    0x2193,
    0x2192,
    0x2190,
    0x221F,
    0x2194,
    0x25B2,
    0x25BC,
    // 20h-7Eh are ASCII, filled in below; 7Fh is the house.
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0x2302,
    0x00C7,
    0x00FC,
    0x00E9,
    0x00E2,
    0x00E4,
    0x00E0,
    0x00E5,
    0x00E7,
    0x00EA,
    0x00EB,
    0x00E8,
    0x00EF,
    0x00EE,
    0x00EC,
    0x00C4,
    0x00C5,
    0x00C9,
    0x00E6,
    0x00C6,
    0x00F4,
    0x00F6,
    0x00F2,
    0x00FB,
    0x00F9,
    0x00FF,
    0x00D6,
    0x00DC,
    0x00A2,
    0x00A3,
    0x00A5,
    0x20A7,
    0x0192,
    0x00E1,
    0x00ED,
    0x00F3,
    0x00FA,
    0x00F1,
    0x00D1,
    0x00AA,
    0x00BA,
    0x00BF,
    0x2310,
    0x00AC,
    0x00BD,
    0x00BC,
    0x00A1,
    0x00AB,
    0x00BB,
    0x2591,
    0x2592,
    0x2593,
    0x2502,
    0x2524,
    0x2561,
    0x2562,
    0x2556,
    0x2555,
    0x2563,
    0x2551,
    0x2557,
    0x255D,
    0x255C,
    0x255B,
    0x2510,
    0x2514,
    0x2534,
    0x252C,
    0x251C,
    0x2500,
    0x253C,
    0x255E,
    0x255F,
    0x255A,
    0x2554,
    0x2569,
    0x2566,
    0x2560,
    0x2550,
    0x256C,
    0x2567,
    0x2568,
    0x2564,
    0x2565,
    0x2559,
    0x2558,
    0x2552,
    0x2553,
    0x256B,
    0x256A,
    0x2518,
    0x250C,
    0x2588,
    0x2584,
    0x258C,
    0x2590,
    0x2580,
    0x03B1,
    0x00DF,
    0x0393,
    0x03C0,
    0x03A3,
    0x03C3,
    0x00B5,
    0x03C4,
    0x03A6,
    0x0398,
    0x03A9,
    0x03B4,
    0x221E,
    0x03C6,
    0x03B5,
    0x2229,
    0x2261,
    0x00B1,
    0x2265,
    0x2264,
    0x2320,
    0x2321,
    0x00F7,
    0x2248,
    0x00B0,
    0x2219,
    0x00B7,
    0x221A,
    0x207F,
    0x00B2,
    0x25A0,
    0x00A0,
};

bool read_all(const char* path, std::vector<uint8_t>& out) {
  gzFile f = gzopen(path, "rb");
  if (!f) return false;
  uint8_t buffer[65536];
  int n;
  while ((n = gzread(f, buffer, sizeof buffer)) > 0) out.insert(out.end(), buffer, buffer + n);
  bool ok = n == 0;
  gzclose(f);
  return ok;
}

// Decodes one UTF-8 sequence at p (below end); false on a malformed one.
bool utf8_next(const uint8_t*& p, const uint8_t* end, uint32_t& cp) {
  uint8_t c = *p++;
  int more = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
  if (more < 0) return false;
  cp = more == 0 ? c : c & (0x3F >> more);
  for (int i = 0; i < more; ++i) {
    if (p >= end || (*p & 0xC0) != 0x80) return false;
    cp = (cp << 6) | (*p++ & 0x3F);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: psf2cpp FONT.psf[.gz] OUT.cpp SYMBOL\n");
    return 2;
  }
  std::vector<uint8_t> data;
  if (!read_all(argv[1], data)) {
    std::fprintf(stderr, "psf2cpp: cannot read %s\n", argv[1]);
    return 1;
  }
  uint32_t glyphs = 0, height = 0, width = 8, bytes_per_glyph = 0, header = 0;
  bool has_table = false, psf2 = false;
  if (data.size() >= 4 && data[0] == 0x36 && data[1] == 0x04) {
    glyphs = (data[2] & 1) ? 512 : 256;
    has_table = (data[2] & 6) != 0;
    height = data[3];
    bytes_per_glyph = height;
    header = 4;
  } else if (data.size() >= 32 && data[0] == 0x72 && data[1] == 0xB5 && data[2] == 0x4A &&
             data[3] == 0x86) {
    auto le32 = [&](size_t at) {
      return data[at] | (data[at + 1] << 8) | (data[at + 2] << 16) |
             (static_cast<uint32_t>(data[at + 3]) << 24);
    };
    psf2 = true;
    header = le32(8);
    has_table = (le32(12) & 1) != 0;
    glyphs = le32(16);
    bytes_per_glyph = le32(20);
    height = le32(24);
    width = le32(28);
  } else {
    std::fprintf(stderr, "psf2cpp: %s is not a PSF font\n", argv[1]);
    return 1;
  }
  if (width != 8 || height != 16 || bytes_per_glyph != 16) {
    std::fprintf(stderr, "psf2cpp: %s is %ux%u, not 8x16\n", argv[1], width, height);
    return 1;
  }
  if (!has_table && glyphs < 256) {
    std::fprintf(stderr, "psf2cpp: %s has %u glyphs and no Unicode table\n", argv[1], glyphs);
    return 1;
  }
  size_t table_at = static_cast<size_t>(header) + static_cast<size_t>(glyphs) * bytes_per_glyph;
  if (data.size() < table_at) {
    std::fprintf(stderr, "psf2cpp: %s is truncated\n", argv[1]);
    return 1;
  }
  // Unicode code point -> glyph index (the first glyph that claims it).
  std::map<uint32_t, uint32_t> by_code;
  if (has_table) {
    const uint8_t* p = data.data() + table_at;
    const uint8_t* end = data.data() + data.size();
    for (uint32_t g = 0; g < glyphs && p < end; ++g) {
      bool in_sequence = false;
      while (p < end) {
        if (psf2) {
          if (*p == 0xFF) {
            ++p;
            break;
          }
          if (*p == 0xFE) {
            ++p;
            in_sequence = true;
            continue;
          }
          uint32_t cp;
          if (!utf8_next(p, end, cp)) {
            std::fprintf(stderr, "psf2cpp: bad Unicode table in %s\n", argv[1]);
            return 1;
          }
          if (!in_sequence) by_code.emplace(cp, g);
        } else {
          if (p + 1 >= end) {
            p = end;
            break;
          }
          uint32_t v = p[0] | (p[1] << 8);
          p += 2;
          if (v == 0xFFFF) break;
          if (v == 0xFFFE) {
            in_sequence = true;
            continue;
          }
          if (!in_sequence) by_code.emplace(v, g);
        }
      }
    }
  }
  std::vector<uint8_t> out(256 * 16, 0);
  int missing = 0;
  for (int code = 0; code < 256; ++code) {
    uint32_t cp = (code >= 0x20 && code < 0x7F) ? static_cast<uint32_t>(code) : kCp437[code];
    if (code == 0) continue;
    uint32_t glyph;
    if (has_table) {
      auto it = by_code.find(cp);
      if (it == by_code.end()) {
        ++missing;
        continue;
      }
      glyph = it->second;
    } else {
      glyph = static_cast<uint32_t>(code);  // no table: the font is in code page order
    }
    const uint8_t* src = data.data() + header + static_cast<size_t>(glyph) * bytes_per_glyph;
    for (int y = 0; y < 16; ++y) out[code * 16 + y] = src[y];
  }
  // Shades and blocks are plain geometry: drawn here where the font has none.
  auto blank = [&](int code) {
    for (int y = 0; y < 16; ++y) {
      if (out[code * 16 + y]) return false;
    }
    return true;
  };
  for (int code : {0xB0, 0xB1, 0xB2, 0xDB, 0xDC, 0xDD, 0xDE, 0xDF}) {
    if (!blank(code)) continue;
    --missing;
    for (int y = 0; y < 16; ++y) {
      uint8_t row = 0;
      switch (code) {
        case 0xB0: row = (y % 4 == 0) ? 0x88 : (y % 4 == 2) ? 0x22 : 0x00; break;
        case 0xB1: row = (y % 2 == 0) ? 0xAA : 0x55; break;
        case 0xB2: row = (y % 2 == 0) ? 0x77 : 0xDD; break;
        case 0xDB: row = 0xFF; break;
        case 0xDC: row = y >= 8 ? 0xFF : 0x00; break;
        case 0xDD: row = 0xF0; break;
        case 0xDE: row = 0x0F; break;
        case 0xDF: row = y < 8 ? 0xFF : 0x00; break;
      }
      out[code * 16 + y] = row;
    }
  }
  std::ofstream f(argv[2]);
  f << "// Made at build time by psf2cpp from " << argv[1] << "; do not edit.\n";
  f << "namespace kbpc {\nextern const unsigned char " << argv[3] << "[4096];\n";
  f << "const unsigned char " << argv[3] << "[4096] = {\n";
  for (int i = 0; i < 4096; ++i) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%02X,", out[i]);
    f << hex << ((i % 16 == 15) ? "\n" : "");
  }
  f << "};\n}  // namespace kbpc\n";
  if (!f) {
    std::fprintf(stderr, "psf2cpp: cannot write %s\n", argv[2]);
    return 1;
  }
  if (missing)
    std::fprintf(stderr, "psf2cpp: %d characters of code page 437 left blank\n", missing);
  return 0;
}
