#include "png_io.h"

#include <png.h>

#include <cstdio>
#include <memory>

namespace kbtool {

namespace {

struct FileCloser {
  void operator()(FILE* f) const {
    if (f) std::fclose(f);
  }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

void png_error_to_string(png_structp png, png_const_charp message) {
  auto* error = static_cast<std::string*>(png_get_error_ptr(png));
  if (error) *error = message;
  png_longjmp(png, 1);
}

void png_warning_ignored(png_structp, png_const_charp) {}

}  // namespace

bool read_indexed_png(const std::string& path, IndexedPng& out, std::string& error) {
  FilePtr file(std::fopen(path.c_str(), "rb"));
  if (!file) {
    error = "cannot be opened";
    return false;
  }
  uint8_t signature[8];
  if (std::fread(signature, 1, 8, file.get()) != 8 || png_sig_cmp(signature, 0, 8) != 0) {
    error = "is not a PNG file";
    return false;
  }
  std::string png_message;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &png_message, png_error_to_string,
                                           png_warning_ignored);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    error = "out of memory";
    return false;
  }
  std::vector<png_bytep> rows;
  IndexedPng image;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    error = "is a damaged PNG file (" + png_message + ")";
    return false;
  }
  png_init_io(png, file.get());
  png_set_sig_bytes(png, 8);
  png_read_info(png, info);
  const int colour_type = png_get_color_type(png, info);
  const int bit_depth = png_get_bit_depth(png, info);
  if (colour_type != PNG_COLOR_TYPE_PALETTE || bit_depth != 8) {
    png_destroy_read_struct(&png, &info, nullptr);
    error = "is not an 8-bit indexed (palette) PNG";
    return false;
  }
  if (png_get_interlace_type(png, info) != PNG_INTERLACE_NONE) png_set_interlace_handling(png);
  png_read_update_info(png, info);
  image.width = static_cast<int>(png_get_image_width(png, info));
  image.height = static_cast<int>(png_get_image_height(png, info));
  png_colorp plte = nullptr;
  int entries = 0;
  if (png_get_PLTE(png, info, &plte, &entries) & PNG_INFO_PLTE) {
    for (int i = 0; i < entries; ++i) {
      image.palette.push_back(plte[i].red);
      image.palette.push_back(plte[i].green);
      image.palette.push_back(plte[i].blue);
    }
  }
  image.pixels.resize(static_cast<size_t>(image.width) * image.height);
  rows.resize(image.height);
  for (int y = 0; y < image.height; ++y) rows[y] = image.pixels.data() + size_t(y) * image.width;
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  out = std::move(image);
  return true;
}

namespace {

// Writes rows of the given colour type; the palette is used for PNG_COLOR_TYPE_PALETTE only.
bool write_png(const std::string& path, int width, int height, int colour_type, const uint8_t* data,
               size_t row_bytes, const std::vector<uint8_t>* palette, std::string& error) {
  const std::string temp = path + ".part";
  FilePtr file(std::fopen(temp.c_str(), "wb"));
  if (!file) {
    error = "cannot create " + temp;
    return false;
  }
  std::string png_message;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &png_message,
                                            png_error_to_string, png_warning_ignored);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    error = "out of memory";
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    file.reset();
    std::remove(temp.c_str());
    error = "cannot write " + path + " (" + png_message + ")";
    return false;
  }
  png_init_io(png, file.get());
  png_set_IHDR(png, info, width, height, 8, colour_type, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_color> plte;
  if (colour_type == PNG_COLOR_TYPE_PALETTE) {
    for (size_t i = 0; i + 2 < palette->size() && plte.size() < 256; i += 3)
      plte.push_back({(*palette)[i], (*palette)[i + 1], (*palette)[i + 2]});
    if (plte.empty()) plte.push_back({0, 0, 0});
    png_set_PLTE(png, info, plte.data(), static_cast<int>(plte.size()));
  }
  png_write_info(png, info);
  for (int y = 0; y < height; ++y)
    png_write_row(png, const_cast<png_bytep>(data + size_t(y) * row_bytes));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  if (std::fclose(file.release()) != 0 || std::rename(temp.c_str(), path.c_str()) != 0) {
    error = "cannot write " + path;
    std::remove(temp.c_str());
    return false;
  }
  return true;
}

}  // namespace

bool write_indexed_png(const std::string& path, const IndexedPng& image, std::string& error) {
  return write_png(path, image.width, image.height, PNG_COLOR_TYPE_PALETTE, image.pixels.data(),
                   image.width, &image.palette, error);
}

bool write_rgb_png(const std::string& path, const RgbPng& image, std::string& error) {
  return write_png(path, image.width, image.height, PNG_COLOR_TYPE_RGB, image.rgb.data(),
                   size_t(image.width) * 3, nullptr, error);
}

}  // namespace kbtool
