// The DAC colour table and the step-wise fades.
#include <cstring>

#include "gfx/modex.h"
#include "gfx/modex_internal.h"
#include "platform/vmem.h"

using namespace modex_detail;

namespace {

// Bytes of the palette for colours first..last (taken as bytes); 0 when last is below first.
uint32_t palette_bytes(int first, int last) {
  const int f = first & 0xFF;
  const int l = last & 0xFF;
  return l < f ? 0 : static_cast<uint32_t>(l - f + 1) * 3;
}

// One fade step: every component above 0 (as a signed byte) one lower, or every component below
// its target one higher; true when any changed. Sixteen components at a time: a comparison
// gives -1 where a component moves, which is subtracted from it.
using Components = int8_t __attribute__((vector_size(16)));

bool lower_step(uint8_t* palette, uint32_t bytes) {
  Components moved{};
  uint32_t i = 0;
  for (; i + 16 <= bytes; i += 16) {
    Components v;
    std::memcpy(&v, palette + i, 16);
    const Components down = v > 0;
    v += down;
    std::memcpy(palette + i, &v, 16);
    moved |= down;
  }
  bool changed = false;
  for (int k = 0; k < 16; ++k) changed |= moved[k] != 0;
  for (; i < bytes; ++i) {
    if (static_cast<int8_t>(palette[i]) > 0) {
      --palette[i];
      changed = true;
    }
  }
  return changed;
}

bool raise_step(uint8_t* palette, const uint8_t* target, uint32_t bytes) {
  Components moved{};
  uint32_t i = 0;
  for (; i + 16 <= bytes; i += 16) {
    Components v, t;
    std::memcpy(&v, palette + i, 16);
    std::memcpy(&t, target + i, 16);
    const Components up = v < t;
    v -= up;
    std::memcpy(palette + i, &v, 16);
    moved |= up;
  }
  bool changed = false;
  for (int k = 0; k < 16; ++k) changed |= moved[k] != 0;
  for (; i < bytes; ++i) {
    if (static_cast<int8_t>(palette[i]) < static_cast<int8_t>(target[i])) {
      ++palette[i];
      changed = true;
    }
  }
  return changed;
}

}  // namespace

void vga_set_color(int index, int red, int green, int blue) {
  port_out(vga::port::kDacWriteIndex, static_cast<uint8_t>(index));
  port_out(vga::port::kDacData, static_cast<uint8_t>(red));
  port_out(vga::port::kDacData, static_cast<uint8_t>(green));
  port_out(vga::port::kDacData, static_cast<uint8_t>(blue));
}

void vga_get_color(int index, int16_t* red, int16_t* green, int16_t* blue) {
  port_out(vga::port::kDacReadIndex, static_cast<uint8_t>(index));
  *red = port_in(vga::port::kDacData);
  *green = port_in(vga::port::kDacData);
  *blue = port_in(vga::port::kDacData);
}

void vga_set_palette(const uint8_t* palette, int first, int last, int wait) {
  if (wait) vga_wait_retrace();
  const uint32_t bytes = palette_bytes(first, last);
  if (bytes == 0) return;
  port_out(vga::port::kDacWriteIndex, static_cast<uint8_t>(first));
  port_outsb(vga::port::kDacData, palette, bytes);
}

void vga_get_palette(uint8_t* palette, int first, int last) {
  const uint32_t bytes = palette_bytes(first, last);
  if (bytes == 0) return;
  port_out(vga::port::kDacReadIndex, static_cast<uint8_t>(first));
  port_insb(vga::port::kDacData, palette, bytes);
}

void fade_to_black(uint8_t* palette, int first, int last, int extra_waits) {
  const uint32_t bytes = palette_bytes(first, last);
  bool lowered;
  do {
    lowered = lower_step(palette, bytes);
    for (int i = 0; i < static_cast<int16_t>(extra_waits); ++i) vga_wait_retrace();
    vga_set_palette(palette, first, last, 1);
  } while (lowered);
}

void fade_from_black(uint8_t* palette, const uint8_t* target, int first, int last,
                     int extra_waits) {
  const uint32_t bytes = palette_bytes(first, last);
  bool raised;
  do {
    raised = raise_step(palette, target, bytes);
    for (int i = 0; i < static_cast<int16_t>(extra_waits); ++i) vga_wait_retrace();
    vga_set_palette(palette, first, last, 1);
  } while (raised);
}
