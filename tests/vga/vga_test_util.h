// Helpers for driving a Vga through its ports as a program would.
#pragma once

#include <cstdint>

#include "platform/vga.h"

inline void seq(kbpc::Vga& v, uint8_t index, uint8_t value) {
  v.port_write(0x3C4, index);
  v.port_write(0x3C5, value);
}
inline void gc(kbpc::Vga& v, uint8_t index, uint8_t value) {
  v.port_write(0x3CE, index);
  v.port_write(0x3CF, value);
}
inline void crtc(kbpc::Vga& v, uint8_t index, uint8_t value) {
  v.port_write(0x3D4, index);
  v.port_write(0x3D5, value);
}
inline uint8_t crtc_get(kbpc::Vga& v, uint8_t index) {
  v.port_write(0x3D4, index);
  return v.port_read(0x3D5);
}
inline void attr(kbpc::Vga& v, uint8_t index, uint8_t value) {
  v.read_input_status(false);
  v.port_write(0x3C0, index);
  v.port_write(0x3C0, value);
}

// The unchained 256-colour set-up: mode 13h with chain-4 and odd/even off, byte addressing.
inline void unchain(kbpc::Vga& v) {
  v.set_bios_mode(0x13);
  seq(v, 4, 0x06);
  crtc(v, 0x14, 0x00);
  crtc(v, 0x17, 0xE3);
}

// A 320 x 240 display with 480 lines shown as 240 rows, as the Mode X set-up programs it.
inline void mode_x_320x240(kbpc::Vga& v) {
  unchain(v);
  v.port_write(0x3C2, 0xE3);
  crtc(v, 0x11, crtc_get(v, 0x11) & 0x7F);
  const uint8_t pairs[][2] = {{0x00, 0x5F}, {0x01, 0x4F}, {0x02, 0x50}, {0x03, 0x82}, {0x04, 0x54},
                              {0x05, 0x80}, {0x06, 0x0D}, {0x07, 0x3E}, {0x10, 0xEA}, {0x11, 0x8C},
                              {0x12, 0xDF}, {0x15, 0xE7}, {0x16, 0x06}, {0x09, 0x41}, {0x14, 0x00},
                              {0x17, 0xE3}, {0x13, 0x28}};
  for (const auto& p : pairs) crtc(v, p[0], p[1]);
}
