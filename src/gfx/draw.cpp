// Pixels, rectangles, lines and latched rectangle copies on the active page.
#include <cstdlib>

#include "gfx/modex.h"
#include "gfx/modex_internal.h"
#include "platform/vmem.h"

using namespace modex_detail;

namespace {

// A filled span of byte columns left / 4 .. right / 4 over rows rows from offset (the byte of
// column left / 4 in the top row): the edge columns with their plane masks, the full columns
// between with all four planes, one run per row.
void fill_span(uint16_t offset, int left, int right, uint32_t rows, uint8_t color) {
  const uint16_t pitch = modex.bytes_per_row;
  const int first_column = static_cast<uint16_t>(left) >> 2;
  const int last_column = static_cast<uint16_t>(right) >> 2;
  if (first_column == last_column) {
    set_map_mask(kLeftEdgeMask[left & 3] & kRightEdgeMask[right & 3]);
    vmem_stosb_rows(offset, color, 1, rows, pitch);
    return;
  }
  int columns = last_column - first_column + 1;
  if ((left & 3) != 0) {
    set_map_mask(kLeftEdgeMask[left & 3]);
    vmem_stosb_rows(offset, color, 1, rows, pitch);
    ++offset;
    --columns;
  }
  if ((right & 3) != 3) {
    set_map_mask(kRightEdgeMask[right & 3]);
    vmem_stosb_rows(static_cast<uint16_t>(offset + columns - 1), color, 1, rows, pitch);
    --columns;
  }
  if (columns > 0) {
    set_map_mask(0x0F);
    vmem_stosb_rows(offset, color, static_cast<uint32_t>(columns), rows, pitch);
  }
}

}  // namespace

void vga_clear(int color) {
  const uint8_t c = static_cast<uint8_t>(color);
  set_map_mask(0x0F);
  vmem_stosw(modex.active_base, static_cast<uint16_t>(c | (c << 8)), page_bytes() / 2);
}

void vga_put_pixel(int x, int y, int color) {
  set_map_mask(static_cast<uint8_t>(1 << (x & 3)));
  vmem_write(pixel_offset(modex.active_base, x, y), static_cast<uint8_t>(color));
}

int vga_get_pixel(int x, int y) {
  set_register(vga::port::kGcIndex, vga::gc::kReadMapSelect, static_cast<uint8_t>(x & 3));
  return vmem_read(pixel_offset(modex.active_base, x, y));
}

void vga_fill_rect(int x1, int y1, int x2, int y2, int color) {
  const int16_t ya = static_cast<int16_t>(y1), yb = static_cast<int16_t>(y2);
  const int16_t xa = static_cast<int16_t>(x1), xb = static_cast<int16_t>(x2);
  const int top = ya < yb ? ya : yb;
  const uint32_t rows = static_cast<uint16_t>(std::abs(yb - ya) + 1);
  const int left = xa < xb ? xa : xb;
  const int right = xa < xb ? xb : xa;
  fill_span(pixel_offset(modex.active_base, left, top), left, right, rows,
            static_cast<uint8_t>(color));
}

void vga_line(int x1, int y1, int x2, int y2, int color) {
  const uint8_t c = static_cast<uint8_t>(color);
  const uint16_t pitch = modex.bytes_per_row;
  const int16_t xa = static_cast<int16_t>(x1), ya = static_cast<int16_t>(y1);
  const int16_t xb = static_cast<int16_t>(x2), yb = static_cast<int16_t>(y2);
  if (xa == xb) {
    const int top = ya < yb ? ya : yb;
    const int bottom = ya < yb ? yb : ya;
    set_map_mask(static_cast<uint8_t>(1 << (xa & 3)));
    vmem_stosb_rows(pixel_offset(modex.active_base, xa, top), c, 1,
                    static_cast<uint16_t>(bottom - top + 1), pitch);
    return;
  }
  if (ya == yb) {
    const int left = xa < xb ? xa : xb;
    const int right = xa < xb ? xb : xa;
    fill_span(pixel_offset(modex.active_base, left, ya), left, right, 1, c);
    return;
  }

  // A stepped line from the upper end point down, with a 16-bit fraction deciding the steps
  // along the minor axis.
  const bool downward = yb >= ya;
  const int start_x = downward ? xa : xb, start_y = downward ? ya : yb;
  const int end_x = downward ? xb : xa, end_y = downward ? yb : ya;
  const uint16_t h = static_cast<uint16_t>(end_y - start_y);
  const uint16_t d = static_cast<uint16_t>(std::abs(end_x - start_x));
  const bool rightward = end_x >= start_x;
  uint16_t fraction = 0x8000;
  int plane = start_x & 3;
  uint16_t offset = pixel_offset(modex.active_base, start_x, start_y);

  const auto plot = [&] {
    set_map_mask(static_cast<uint8_t>(1 << plane));
    vmem_write(offset, c);
  };
  const auto move_x = [&] {
    if (rightward) {
      if (++plane == 4) {
        plane = 0;
        ++offset;
      }
    } else if (--plane < 0) {
      plane = 3;
      --offset;
    }
  };
  const auto carries = [&fraction](uint16_t step) {
    const uint32_t sum = uint32_t{fraction} + step;
    fraction = static_cast<uint16_t>(sum);
    return sum > 0xFFFF;
  };

  plot();
  if (d >= h) {
    const uint16_t step = static_cast<uint16_t>(uint32_t{h} * 65535 / d);
    for (uint32_t i = 0; i < d; ++i) {
      if (carries(step)) offset = static_cast<uint16_t>(offset + pitch);
      move_x();
      plot();
    }
  } else {
    const uint16_t step = static_cast<uint16_t>(uint32_t{d} * 65536 / h);
    for (uint32_t i = 0; i < h; ++i) {
      if (carries(step)) move_x();
      offset = static_cast<uint16_t>(offset + pitch);
      plot();
    }
  }
}

int vga_copy_rect(int source_page, int x1, int y1, int x2, int y2, int destination_page,
                  int destination_x, int destination_y) {
  const uint16_t sp = static_cast<uint16_t>(source_page);
  const uint16_t dp = static_cast<uint16_t>(destination_page);
  if (sp >= modex.page_count || dp >= modex.page_count) return 0;
  if ((x1 & 3) != (destination_x & 3)) return 0;  // latches cannot move pixels between planes
  // Reversed corners would make a copy of negative size; refuse it rather than sweep memory.
  if (static_cast<int16_t>(x2) < static_cast<int16_t>(x1) ||
      static_cast<int16_t>(y2) < static_cast<int16_t>(y1)) {
    return 0;
  }
  const uint16_t pitch = modex.bytes_per_row;
  const uint32_t rows = static_cast<uint32_t>(static_cast<int16_t>(y2) - static_cast<int16_t>(y1) +
                                              1);
  int columns = (static_cast<uint16_t>(x2) >> 2) - (static_cast<uint16_t>(x1) >> 2) + 1;
  uint16_t source = pixel_offset(modex.page_start[sp], x1, y1);
  uint16_t destination = pixel_offset(modex.page_start[dp], destination_x, destination_y);

  set_bit_mask(0x00);  // each write stores the latches the read before it loaded
  if (columns == 1) {
    set_map_mask(kLeftEdgeMask[x1 & 3] & kRightEdgeMask[x2 & 3]);
    vmem_movsb_rows(destination, source, 1, rows, pitch);
  } else {
    if ((x1 & 3) != 0) {
      set_map_mask(kLeftEdgeMask[x1 & 3]);
      vmem_movsb_rows(destination, source, 1, rows, pitch);
      ++source;
      ++destination;
      --columns;
    }
    if ((x2 & 3) != 3) {
      set_map_mask(kRightEdgeMask[x2 & 3]);
      vmem_movsb_rows(static_cast<uint16_t>(destination + columns - 1),
                      static_cast<uint16_t>(source + columns - 1), 1, rows, pitch);
      --columns;
    }
    if (columns > 0) {
      set_map_mask(0x0F);
      vmem_movsb_rows(destination, source, static_cast<uint32_t>(columns), rows, pitch);
    }
  }
  set_bit_mask(0xFF);
  return 1;
}
