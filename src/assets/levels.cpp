// The level picture files L1.BTM to L4.BTM: ten pictures with their palettes, each drawn by the
// caller as soon as it is read.
#include <cstdint>

#include "assets/assets.h"
#include "assets/level_table.h"
#include "fatal/fatal.h"
#include "platform/pc.h"

void read_level_pictures(int level, LevelPictureDraw draw) {
  const LevelSpec& level_row = level_spec(level);
  DosFile* file = dos_fopen(level_row.file_name, "rb");
  if (file == nullptr) fatal_error(level_row.open_code);
  for (int i = 0; i < 41; ++i) dos_fgetc(file);

  for (int k = 1; k <= 10; ++k) {
    const LevelPicturePlace& place = level_row.pictures[k - 1];

    // The milestone colouring takes the picture's whole colour range from this palette: fewer
    // colours mean a damaged file.
    const uint8_t color_count = static_cast<uint8_t>(dos_fgetc(file));
    if (color_count < level_range_size(place)) fatal_error(level_row.read_code);
    const uint32_t palette_size = 3u * color_count;
    uint8_t* palette = static_cast<uint8_t*>(dos_alloc(palette_size));
    if (palette == nullptr) fatal_error(1);
    assets.level_palettes[k - 1] = palette;
    if (dos_fread(palette, 1, palette_size, file) < palette_size) fatal_error(level_row.read_code);

    // The picture is drawn as a block of its place's size from the start of its pixels: more
    // pixels are read and left undrawn, fewer would be drawn from outside the block, so that is
    // a damaged file, as is a pixel count over 65535 (the format's count is a 16-bit number).
    const uint32_t width = static_cast<uint16_t>(dos_getw(file));
    const uint32_t height = static_cast<uint16_t>(dos_getw(file));
    const uint32_t pixel_count = width * height;
    if (pixel_count > 0xFFFF || pixel_count < static_cast<uint32_t>(level_pixel_count(place)))
      fatal_error(level_row.read_code);
    uint8_t* pixels = static_cast<uint8_t*>(dos_alloc(pixel_count));
    if (pixels == nullptr) fatal_error(1);
    if (dos_fread(pixels, 1, pixel_count, file) < pixel_count) fatal_error(level_row.read_code);

    draw(k, pixels);
    dos_free(pixels);
  }
  dos_fclose(file);
}
