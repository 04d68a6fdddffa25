/*
 * Reads and writes PNGs through two libpng interfaces. RGBA input goes through the simplified
 * png_image calls, which report failure by return value. Indexed files go through the classic
 * png_struct calls, which report failure by jumping back to a setjmp point in the function that
 * made the struct. There the struct is destroyed and the saved message becomes the caller's error
 * text, prefixed with the path. Pixel values pass through the indexed paths as plain colour
 * indices, never converted to colours.
 */
#include "indexed_png.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>

namespace kbart {
namespace {

struct FileCloser {
  // unique_ptr calls this only for a non-null pointer, so a failed fopen needs no special case.
  void operator()(FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

// libpng requires that an error handler does not return. The message is copied into the caller's
// string first, because its storage need not outlive the jump.
void on_png_error(png_structp png, png_const_charp message) {
  auto* error = static_cast<std::string*>(png_get_error_ptr(png));
  *error = message;
  longjmp(png_jmpbuf(png), 1);
}

// Warnings are dropped, so a file that only triggers warnings still loads without printing
// anything.
void on_png_warning(png_structp, png_const_charp) {}

}  // namespace

bool read_rgba_png(const std::string& path, RgbaImage& out, std::string& error) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) {
    error = path + ": " + image.message;
    return false;
  }
  // The format must be set before PNG_IMAGE_SIZE is used, since the size depends on it: 4 bytes a
  // pixel here. libpng then converts grey, palette or 16-bit input to this layout.
  image.format = PNG_FORMAT_RGBA;
  out.width = static_cast<int>(image.width);
  out.height = static_cast<int>(image.height);
  out.rgba.assign(PNG_IMAGE_SIZE(image), 0);
  // A row stride of 0 means tightly packed rows, matching the size of the buffer above.
  if (!png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr)) {
    error = path + ": " + image.message;
    png_image_free(&image);
    return false;
  }
  return true;
}

bool read_indexed_png(const std::string& path, IndexedImage& out, std::string& error) {
  File file(std::fopen(path.c_str(), "rb"));
  if (!file) {
    error = path + ": cannot open for reading";
    return false;
  }
  std::string png_error;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &png_error, on_png_error,
                                           on_png_warning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    error = path + ": out of memory";
    return false;
  }
  // Declared before setjmp so that an error jump does not skip past its construction and leave its
  // destructor in doubt.
  std::vector<png_bytep> rows;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    error = path + ": " + png_error;
    return false;
  }
  png_init_io(png, file.get());
  png_read_info(png, info);
  const int color_type = png_get_color_type(png, info);
  const int bit_depth = png_get_bit_depth(png, info);
  if (color_type != PNG_COLOR_TYPE_PALETTE) {
    png_destroy_read_struct(&png, &info, nullptr);
    error = path + ": not an indexed (palette) PNG";
    return false;
  }
  // Packing spreads 1, 2 and 4-bit pixels to one byte each without scaling them: index 15 of a
  // 4-bit file stays 15. It has to be requested before png_read_update_info, which applies the
  // request to the row layout.
  if (bit_depth < 8) png_set_packing(png);
  png_read_update_info(png, info);
  out.width = static_cast<int>(png_get_image_width(png, info));
  out.height = static_cast<int>(png_get_image_height(png, info));
  out.pixels.assign(static_cast<size_t>(out.width) * out.height, 0);
  // Clears entries left from an earlier use of out, so indices beyond the file's PLTE read as
  // black.
  out.palette.fill(Rgb{});
  png_colorp plte = nullptr;
  int entries = 0;
  // plte points into memory owned by info, so the colours are copied before the structs are
  // destroyed.
  if (png_get_PLTE(png, info, &plte, &entries)) {
    for (int i = 0; i < entries && i < 256; ++i) {
      out.palette[i] = Rgb{plte[i].red, plte[i].green, plte[i].blue};
    }
  }
  out.palette_entries = entries;
  rows.resize(out.height);
  for (int y = 0; y < out.height; ++y)
    rows[y] = out.pixels.data() + static_cast<size_t>(y) * out.width;
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

bool write_indexed_png(const std::string& path, const IndexedImage& image, std::string& error) {
  // The pixel count must match exactly, because the row pointers below are computed from width and
  // height alone.
  if (image.width <= 0 || image.height <= 0 ||
      image.pixels.size() != static_cast<size_t>(image.width) * image.height) {
    error = path + ": bad image dimensions";
    return false;
  }
  File file(std::fopen(path.c_str(), "wb"));
  if (!file) {
    error = path + ": cannot open for writing";
    return false;
  }
  std::string png_error;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &png_error, on_png_error,
                                            on_png_warning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    error = path + ": out of memory";
    return false;
  }
  std::vector<png_bytep> rows(image.height);
  png_color plte[256];
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    error = path + ": " + png_error;
    return false;
  }
  png_init_io(png, file.get());
  png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // All 256 entries are written whatever palette_entries says, so each possible pixel value has a
  // PLTE colour.
  for (int i = 0; i < 256; ++i) {
    plte[i] = png_color{image.palette[i].r, image.palette[i].g, image.palette[i].b};
  }
  png_set_PLTE(png, info, plte, 256);
  png_write_info(png, info);
  for (int y = 0; y < image.height; ++y) {
    rows[y] = const_cast<png_bytep>(image.pixels.data() + static_cast<size_t>(y) * image.width);
  }
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // stdio may still hold buffered data, and the closer ignores the result of fclose. Flushing here
  // lets a late failure such as a full disk reach the caller.
  if (std::fflush(file.get()) != 0) {
    error = path + ": write failed";
    return false;
  }
  return true;
}

}  // namespace kbart
