#include "frontend/image_io.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <memory>

#include "frontend/output_file.h"
#include "host/host_files.h"

namespace kbfront {

namespace {

struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

// libpng reports errors by longjmp; the message is kept for the caller.
void png_error_handler(png_structp png, png_const_charp message) {
  auto* text = static_cast<std::string*>(png_get_error_ptr(png));
  if (text) *text = message;
  png_longjmp(png, 1);
}
void png_warning_handler(png_structp, png_const_charp) {}

}  // namespace

bool write_png(const std::filesystem::path& path, int width, int height,
               const std::vector<uint32_t>& pixels, std::string& error) {
  if (width <= 0 || height <= 0 ||
      pixels.size() != static_cast<size_t>(width) * static_cast<size_t>(height)) {
    error = "tidak ada gambar untuk ditulis ke " + kbhost::utf8_from_path(path);
    return false;
  }
  // Made in memory, then written as an output is (a file replaced whole, a device as it is).
  std::string bytes;
  std::string png_message;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &png_message, png_error_handler,
                                            png_warning_handler);
  if (!png) {
    error = "memori tidak cukup untuk menulis " + kbhost::utf8_from_path(path);
    return false;
  }
  png_infop info = png_create_info_struct(png);
  std::vector<uint8_t> row(static_cast<size_t>(width) * 3);
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info ? &info : nullptr);
    error = kbhost::utf8_from_path(path) + " tidak dapat ditulis: " + png_message;
    return false;
  }
  png_set_write_fn(
      png, &bytes,
      [](png_structp p, png_bytep data, png_size_t size) {
        static_cast<std::string*>(png_get_io_ptr(p))
            ->append(reinterpret_cast<const char*>(data), size);
      },
      [](png_structp) {});
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    const uint32_t* src = pixels.data() + static_cast<size_t>(y) * width;
    for (int x = 0; x < width; ++x) {
      row[x * 3 + 0] = static_cast<uint8_t>(src[x] >> 16);
      row[x * 3 + 1] = static_cast<uint8_t>(src[x] >> 8);
      row[x * 3 + 2] = static_cast<uint8_t>(src[x]);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return write_whole_output(path, bytes, error);
}

bool read_png(const std::filesystem::path& path, RgbImage& out, std::string& error) {
  out = RgbImage{};
  File file(kbhost::open_file(path, "rb"));
  if (!file) {
    error = kbhost::utf8_from_path(path) + " tidak dapat dibuka";
    return false;
  }
  uint8_t signature[8];
  if (std::fread(signature, 1, 8, file.get()) != 8 || png_sig_cmp(signature, 0, 8) != 0) {
    error = kbhost::utf8_from_path(path) + " bukan berkas PNG";
    return false;
  }
  std::string png_message;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &png_message, png_error_handler,
                                           png_warning_handler);
  if (!png) {
    error = "memori tidak cukup untuk membaca " + kbhost::utf8_from_path(path);
    return false;
  }
  png_infop info = png_create_info_struct(png);
  // Everything the jump back may leave behind exists before setjmp.
  std::vector<uint8_t> rows;
  std::vector<png_bytep> row_pointers;
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    error = kbhost::utf8_from_path(path) + " tidak dapat dibaca: " + png_message;
    out = RgbImage{};
    return false;
  }
  png_init_io(png, file.get());
  png_set_sig_bytes(png, 8);
  png_read_info(png, info);
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_strip_alpha(png);
  png_set_gray_to_rgb(png);
  png_read_update_info(png, info);
  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  const size_t stride = png_get_rowbytes(png, info);
  if (stride != static_cast<size_t>(width) * 3) {
    png_error(png, "unexpected pixel layout");
  }
  rows.resize(stride * height);
  row_pointers.resize(height);
  for (png_uint_32 y = 0; y < height; ++y) row_pointers[y] = rows.data() + y * stride;
  png_read_image(png, row_pointers.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  out.width = static_cast<int>(width);
  out.height = static_cast<int>(height);
  out.pixels.resize(static_cast<size_t>(width) * height);
  for (size_t i = 0; i < out.pixels.size(); ++i) {
    out.pixels[i] = (uint32_t{rows[i * 3]} << 16) | (uint32_t{rows[i * 3 + 1]} << 8) |
                    rows[i * 3 + 2];
  }
  return true;
}

}  // namespace kbfront
