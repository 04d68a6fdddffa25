#include "picgen.h"

#include <cstdlib>
#include <map>
#include <regex>
#include <sstream>

#include "indexed_png.h"

namespace kbart {
namespace {

std::string where(const ManifestItem& item) {
  return "manifest line " + std::to_string(item.line) + " (" + item.name + ")";
}

bool to_int(const std::string& s, int& v) {
  if (s.empty()) return false;
  char* end = nullptr;
  long n = std::strtol(s.c_str(), &end, 10);
  if (*end != '\0' || n < 0 || n > 1000000) return false;
  v = static_cast<int>(n);
  return true;
}

bool is_identifier(const std::string& s) {
  return std::regex_match(s, std::regex("[A-Za-z_][A-Za-z0-9_]*"));
}

long item_bytes(const ManifestItem& item) {
  switch (item.kind) {
    case ItemKind::picture: return static_cast<long>(item.width) * item.height;
    case ItemKind::palette: return static_cast<long>(item.width) * 3;
    case ItemKind::buffer: return item.width;
  }
  return 0;
}

void append_bytes(std::string& out, const std::vector<uint8_t>& bytes) {
  for (size_t i = 0; i < bytes.size(); ++i) {
    out += std::to_string(bytes[i]);
    out += ',';
    if (i % 32 == 31) out += '\n';
  }
  if (bytes.size() % 32 != 0) out += '\n';
}

}  // namespace

bool parse_manifest(const std::string& text, std::vector<ManifestItem>& items, std::string& error) {
  items.clear();
  std::istringstream in(text);
  std::string raw;
  int line_no = 0;
  while (std::getline(in, raw)) {
    ++line_no;
    if (size_t hash = raw.find('#'); hash != std::string::npos) raw.erase(hash);
    std::istringstream words(raw);
    std::vector<std::string> w;
    for (std::string s; words >> s;) w.push_back(s);
    if (w.empty()) continue;
    ManifestItem item;
    item.line = line_no;
    item.name = w[0];
    auto bad = [&](const std::string& why) {
      error = "manifest line " + std::to_string(line_no) + ": " + why;
      return false;
    };
    if (!is_identifier(item.name)) return bad("'" + item.name + "' is not a name");
    if (w.size() < 2) return bad("no kind given");
    size_t flags_from = 0;
    if (w[1] == "picture") {
      item.kind = ItemKind::picture;
      if (w.size() < 7 || !to_int(w[3], item.width) || !to_int(w[4], item.height) ||
          !to_int(w[5], item.first) || !to_int(w[6], item.last)) {
        return bad("a picture wants FILE WIDTH HEIGHT FIRST LAST");
      }
      item.file = w[2];
      flags_from = 7;
    } else if (w[1] == "palette") {
      item.kind = ItemKind::palette;
      if (w.size() < 6 || !to_int(w[3], item.width) || !to_int(w[4], item.first) ||
          !to_int(w[5], item.last)) {
        return bad("a palette wants FILE COUNT FIRST LAST");
      }
      item.file = w[2];
      item.height = 1;
      if (item.last < item.first || item.width != item.last - item.first + 1) {
        return bad("a palette of " + std::to_string(item.width) + " colours cannot cover " +
                   std::to_string(item.first) + "-" + std::to_string(item.last));
      }
      flags_from = 6;
    } else if (w[1] == "buffer") {
      item.kind = ItemKind::buffer;
      if (w.size() < 3 || !to_int(w[2], item.width)) return bad("a buffer wants BYTES");
      item.height = 1;
      item.is_mutable = true;
      flags_from = 3;
    } else {
      return bad("unknown kind '" + w[1] + "'");
    }
    if (item.kind != ItemKind::buffer) {
      if (item.width <= 0 || item.height <= 0) return bad("empty size");
      if (item.first > item.last || item.last > 255) return bad("bad colour range");
    }
    for (size_t i = flags_from; i < w.size(); ++i) {
      const std::string& f = w[i];
      if (f == "no-zero" && item.kind == ItemKind::picture) {
        item.no_zero = true;
      } else if (f == "mutable" && item.kind == ItemKind::palette) {
        item.is_mutable = true;
      } else if (f.rfind("black-from=", 0) == 0 && item.kind == ItemKind::palette) {
        if (!to_int(f.substr(11), item.black_from) || item.black_from < item.first ||
            item.black_from > item.last) {
          return bad("black-from must lie within the palette's range");
        }
      } else {
        return bad("unknown flag '" + f + "'");
      }
    }
    for (const ManifestItem& other : items) {
      if (other.name == item.name) return bad(item.name + " is listed twice");
    }
    items.push_back(item);
  }
  if (items.empty()) {
    error = "the manifest lists no items";
    return false;
  }
  return true;
}

bool parse_declarations(const std::string& header, std::vector<Declaration>& out,
                        std::string& error) {
  out.clear();
  static const std::regex decl(
      R"(extern\s+(const\s+)?uint8_t\s+([A-Za-z_][A-Za-z0-9_]*)\s*\[([0-9\s\*]+)\]\s*;)");
  for (auto it = std::sregex_iterator(header.begin(), header.end(), decl);
       it != std::sregex_iterator(); ++it) {
    Declaration d;
    d.is_const = (*it)[1].matched;
    d.name = (*it)[2];
    d.bytes = 1;
    std::string dims = (*it)[3];
    std::istringstream factors(std::regex_replace(dims, std::regex(R"(\*)"), " "));
    int factor_count = 0;
    for (long f; factors >> f; ++factor_count) d.bytes *= f;
    if (factor_count == 0) {
      error = "cannot read the size of " + d.name;
      return false;
    }
    out.push_back(d);
  }
  if (out.empty()) {
    error = "the header declares no pictures or palettes";
    return false;
  }
  return true;
}

bool check_against_declarations(const std::vector<ManifestItem>& items,
                                const std::vector<Declaration>& declarations, std::string& error) {
  for (const Declaration& d : declarations) {
    const ManifestItem* found = nullptr;
    for (const ManifestItem& item : items) {
      if (item.name == d.name) found = &item;
    }
    if (!found) {
      error = d.name + " is declared but the manifest has no line for it";
      return false;
    }
    if (item_bytes(*found) != d.bytes) {
      error = where(*found) + ": " + std::to_string(item_bytes(*found)) +
              " bytes, but the header declares " + std::to_string(d.bytes);
      return false;
    }
    if (found->is_mutable == d.is_const) {
      error = where(*found) + ": the header declares it " + (d.is_const ? "const" : "writable");
      return false;
    }
  }
  for (const ManifestItem& item : items) {
    bool declared = false;
    for (const Declaration& d : declarations) declared = declared || d.name == item.name;
    if (!declared) {
      error = where(item) + ": not declared in the header";
      return false;
    }
  }
  return true;
}

bool generate(const std::vector<ManifestItem>& items, const std::string& png_dir,
              const std::string& header_include, std::string& source, std::string& error) {
  source = "// Generated by picgen from the pictures in art/pictures; do not edit.\n";
  source += "#include \"" + header_include + "\"\n\n";
  std::map<std::string, IndexedImage> loaded;
  for (const ManifestItem& item : items) {
    std::vector<uint8_t> bytes;
    if (item.kind == ItemKind::buffer) {
      bytes.assign(item.width, 0);
    } else {
      auto it = loaded.find(item.file);
      if (it == loaded.end()) {
        IndexedImage image;
        std::string png_error;
        if (!read_indexed_png(png_dir + "/" + item.file, image, png_error)) {
          error = where(item) + ": " + png_error;
          return false;
        }
        it = loaded.emplace(item.file, std::move(image)).first;
      }
      const IndexedImage& image = it->second;
      if (item.kind == ItemKind::picture) {
        if (image.width != item.width || image.height != item.height) {
          error = where(item) + ": " + item.file + " is " + std::to_string(image.width) + "x" +
                  std::to_string(image.height) + ", the picture must be " +
                  std::to_string(item.width) + "x" + std::to_string(item.height);
          return false;
        }
        for (size_t i = 0; i < image.pixels.size(); ++i) {
          const int c = image.pixels[i];
          const bool ok = (c == 0 && !item.no_zero) || (c >= item.first && c <= item.last);
          if (!ok) {
            const int x = static_cast<int>(i % image.width), y = static_cast<int>(i / image.width);
            error = where(item) + ": pixel (" + std::to_string(x) + ", " + std::to_string(y) +
                    ") of " + item.file + " has colour " + std::to_string(c) + ", allowed are " +
                    (item.no_zero ? "" : "0 and ") + std::to_string(item.first) + "-" +
                    std::to_string(item.last);
            return false;
          }
        }
        bytes = image.pixels;
      } else {
        if (image.palette_entries <= item.last) {
          error = where(item) + ": " + item.file + " has " + std::to_string(image.palette_entries) +
                  " palette entries, colour " + std::to_string(item.last) + " is missing";
          return false;
        }
        for (int c = item.first; c <= item.last; ++c) {
          const bool black = item.black_from >= 0 && c >= item.black_from;
          const Rgb rgb = black ? Rgb{} : image.palette[c];
          bytes.push_back(rgb.r >> 2);
          bytes.push_back(rgb.g >> 2);
          bytes.push_back(rgb.b >> 2);
        }
      }
    }
    source += item.is_mutable ? "uint8_t " : "const uint8_t ";
    source += item.name + "[" + std::to_string(bytes.size()) + "] = {\n";
    if (item.kind == ItemKind::buffer) {
      source.pop_back();  // zero-initialised: "= {}"
    } else {
      append_bytes(source, bytes);
    }
    source += "};\n\n";
  }
  return true;
}

}  // namespace kbart
