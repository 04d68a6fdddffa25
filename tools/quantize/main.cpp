// quantize IN.png OUT.png --first F --last L [--size WxH] [--crop X,Y,W,H] [--opaque] [--no-zero]
//          [--palette-from OTHER.png [--keep A-B]] [--fixed I=RRGGBB ...]
// Reads an RGBA PNG and writes an 8-bit indexed PNG whose pixel values are colour indices (0 for
// transparent, else first..last) and whose 256-entry PLTE holds the colours at 6-bit DAC
// precision (other entries black, or copied from --palette-from).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "indexed_png.h"
#include "quantize.h"

namespace {

// Returns the exit status so that main can print and leave in one statement. Bad values and
// processing errors give 1; a missing option value or missing required arguments give 2.
int fail(const std::string& message) {
  std::fprintf(stderr, "quantize: %s\n", message.c_str());
  return 1;
}

// The whole string must be a decimal number, so "12x" fails, and v is left alone on failure. The
// limit of a million either way also keeps sums such as crop x + width well inside an int.
bool parse_int(const std::string& s, int& v) {
  if (s.empty()) return false;
  char* end = nullptr;
  long n = std::strtol(s.c_str(), &end, 10);
  if (*end != '\0' || n < -1000000 || n > 1000000) return false;
  v = static_cast<int>(n);
  return true;
}

// Splits "a<sep>b<sep>..." into exactly `count` integers.
bool parse_ints(const std::string& s, char sep, int count, int* out) {
  // The last number takes the whole rest of the string, so surplus parts are caught by parse_int:
  // "320x200x8" splits into "320" and "200x8", and the second fails. With '-' as separator a
  // leading minus gives an empty first part, which fails too.
  size_t start = 0;
  for (int i = 0; i < count; ++i) {
    size_t end = (i + 1 < count) ? s.find(sep, start) : s.size();
    if (end == std::string::npos) return false;
    if (!parse_int(s.substr(start, end - start), out[i])) return false;
    start = end + 1;
  }
  return true;
}

}  // namespace

// Parses the complete command line before opening any file, then runs read, size check, optional
// palette read, quantise and write in that order. Each stage stops the program on failure, so the
// output file is not touched unless quantising succeeded.
int main(int argc, char** argv) {
  std::string in_path, out_path, palette_path;
  kbart::QuantizeOptions options;
  int want_w = -1, want_h = -1;
  bool have_first = false, have_last = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Advances the loop's own i, so the value is consumed and not seen again as an option or file
    // name. It takes the next argument even when that starts with '-'.
    auto value = [&](const char* name) -> const char* {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "quantize: %s needs a value\n", name);
        std::exit(2);
      }
      return argv[++i];
    };
    if (a == "--first") {
      if (!parse_int(value("--first"), options.first)) return fail("--first wants a number");
      have_first = true;
    } else if (a == "--last") {
      if (!parse_int(value("--last"), options.last)) return fail("--last wants a number");
      have_last = true;
    } else if (a == "--size") {
      int wh[2];
      if (!parse_ints(value("--size"), 'x', 2, wh)) return fail("--size wants WxH");
      want_w = wh[0], want_h = wh[1];
    } else if (a == "--crop") {
      int r[4];
      if (!parse_ints(value("--crop"), ',', 4, r)) return fail("--crop wants X,Y,W,H");
      options.crop = kbart::Rect{r[0], r[1], r[2], r[3]};
    } else if (a == "--opaque") {
      options.opaque = true;
    } else if (a == "--no-zero") {
      options.no_zero = true;
    } else if (a == "--palette-from") {
      palette_path = value("--palette-from");
    } else if (a == "--keep") {
      int r[2];
      if (!parse_ints(value("--keep"), '-', 2, r)) return fail("--keep wants A-B");
      options.keep_first = r[0], options.keep_last = r[1];
    } else if (a == "--fixed") {
      std::string v = value("--fixed");
      size_t eq = v.find('=');
      int index = 0;
      // A missing '=' yields an empty string here, which keeps substr from being called with a
      // wrapped position; the error is reported below.
      std::string hex = eq == std::string::npos ? "" : v.substr(eq + 1);
      if (!hex.empty() && hex[0] == '#') hex.erase(0, 1);
      if (eq == std::string::npos || !parse_int(v.substr(0, eq), index) || hex.size() != 6 ||
          hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
        return fail("--fixed wants INDEX=RRGGBB");
      }
      // Exactly six hexadecimal digits are left, and the casts keep the low byte of each shift:
      // FF8000 gives r = 255, g = 128, b = 0. The index is checked against first..last later, in
      // quantize_image, since --first and --last may come after this option.
      unsigned long rgb = std::strtoul(hex.c_str(), nullptr, 16);
      options.fixed.push_back(
          {index, kbart::Rgb{static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8),
                             static_cast<uint8_t>(rgb)}});
    } else if (!a.empty() && a[0] == '-') {
      return fail("unknown option " + a);
    } else if (in_path.empty()) {
      in_path = a;
    } else if (out_path.empty()) {
      out_path = a;
    } else {
      return fail("too many file names");
    }
  }
  // The two flags record that the range was really given, whatever values the options start with.
  if (in_path.empty() || out_path.empty() || !have_first || !have_last) {
    std::fprintf(stderr,
                 "usage: quantize IN.png OUT.png --first F --last L [--size WxH] [--crop X,Y,W,H]\n"
                 "       [--opaque] [--no-zero] [--palette-from OTHER.png [--keep A-B]]\n"
                 "       [--fixed INDEX=RRGGBB ...]\n");
    return 2;
  }
  if (options.keep_first >= 0 && palette_path.empty()) return fail("--keep needs --palette-from");

  std::string error;
  kbart::RgbaImage input;
  if (!kbart::read_rgba_png(in_path, input, error)) return fail(error);
  // Compares the full input picture, before any crop. A mismatch is an error; nothing is scaled.
  if (want_w >= 0 && (input.width != want_w || input.height != want_h)) {
    return fail(in_path + " is " + std::to_string(input.width) + "x" +
                std::to_string(input.height) + ", expected " + std::to_string(want_w) + "x" +
                std::to_string(want_h));
  }
  // options keeps only a pointer to this image, so it is declared here, outside the if, to stay
  // alive through quantize_image.
  kbart::IndexedImage palette_source;
  if (!palette_path.empty()) {
    if (!kbart::read_indexed_png(palette_path, palette_source, error)) return fail(error);
    options.palette_from = &palette_source;
  }
  kbart::IndexedImage output;
  if (!kbart::quantize_image(input, options, output, error)) return fail(in_path + ": " + error);
  if (!kbart::write_indexed_png(out_path, output, error)) return fail(error);
  return 0;
}
