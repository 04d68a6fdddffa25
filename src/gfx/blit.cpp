// Pictures from ordinary memory onto the active page, plane by plane.
#include "gfx/modex.h"
#include "gfx/modex_internal.h"
#include "platform/vmem.h"

using namespace modex_detail;

namespace {

// Four passes, one per plane: pass k takes source columns k, k + 4, ... of every row, which all
// land in plane (x + k) mod 4; the map mask is set once per pass.
void blit(const uint8_t* pixels, int x, int y, int width, int height, bool skip_zero) {
  const int16_t w = static_cast<int16_t>(width);
  const int16_t h = static_cast<int16_t>(height);
  if (w < 1 || h < 1) return;  // an empty or negative block has nothing to draw
  uint16_t destination = pixel_offset(modex.active_base, x, y);
  const uint32_t groups = static_cast<uint32_t>(w) / 4;
  const int extra = w % 4;
  uint8_t plane_mask = static_cast<uint8_t>(1 << (x & 3));
  const uint8_t* source = pixels;
  for (int k = 0; k < 4; ++k) {
    set_map_mask(plane_mask);
    const uint32_t count = groups + (k < extra ? 1 : 0);
    vmem_store_strided_rows(destination, source, 4, count, skip_zero, static_cast<uint32_t>(h),
                            static_cast<size_t>(w), modex.bytes_per_row);
    plane_mask = static_cast<uint8_t>(plane_mask << 1);
    if (plane_mask == 0x10) {
      plane_mask = 0x01;
      ++destination;
    }
    ++source;
  }
}

}  // namespace

void vga_put_image(const uint8_t* pixels, int x, int y, int width, int height) {
  blit(pixels, x, y, width, height, false);
}

void vga_put_sprite(const uint8_t* pixels, int x, int y, int width, int height) {
  blit(pixels, x, y, width, height, true);
}
