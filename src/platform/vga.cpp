// The virtual VGA's port decoder, its misc output register and the register sets of the BIOS
// modes. Registers are kept as written; the display timing, the shown size and the memory layout
// of the shown frame are derived from them whenever asked (vga_timing.cpp, vga_compose.cpp), so
// a program that reprograms the CRT controller sees the effect a real card would give.
#include "platform/vga.h"

#include <algorithm>

namespace kbpc {

using namespace vga;

namespace {

// Register sets of the two BIOS modes.
struct RegisterSet {
  uint8_t misc;
  uint8_t seq[5];
  uint8_t crtc[25];
  uint8_t gc[9];
  uint8_t attr_mode;  // 10h
  uint8_t attr_pan;   // 13h
};

// 320 x 200, 256 colours, chain-4 (memory addressed in double words), 400 lines shown twice.
constexpr RegisterSet kMode13 = {
    0x63,
    {0x03, 0x01, 0x0F, 0x00, 0x0E},
    {0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0xBF, 0x1F, 0x00, 0x41, 0x00, 0x00, 0x00,
     0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x40, 0x96, 0xB9, 0xA3, 0xFF},
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x05, 0x0F, 0xFF},
    0x41,
    0x00,
};

// 80 x 25 colour text, 9-dot characters of 16 lines, odd/even addressing.
constexpr RegisterSet kMode3 = {
    0x67,
    {0x03, 0x00, 0x03, 0x00, 0x02},
    {0x5F, 0x4F, 0x50, 0x82, 0x55, 0x81, 0xBF, 0x1F, 0x00, 0x4F, 0x0D, 0x0E, 0x00,
     0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x1F, 0x96, 0xB9, 0xA3, 0xFF},
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x0E, 0x00, 0xFF},
    0x0C,
    0x08,
};

}  // namespace

Vga::Vga(Simd simd) : simd_(usable_simd(simd)) {
  for (auto& p : planes_) p.assign(kPlaneSize, 0);
  set_bios_mode(3);
}

// ---- The port decoder -----------------------------------------------------------------------

void Vga::port_write(uint16_t port, uint8_t value) {
  changed = true;
  switch (port) {
    case port::kAttribute:
    case port::kAttributeRead: attribute_write(value); break;
    case port::kMiscWrite: misc_ = value; break;
    case port::kSeqIndex:
    case port::kSeqData: sequencer_write(port, value); break;
    case port::kPelMask:
    case port::kDacReadIndex:
    case port::kDacWriteIndex:
    case port::kDacData: dac_write(port, value); break;
    case port::kGcIndex:
    case port::kGcData: graphics_write(port, value); break;
    case port::kCrtcIndex:
    case port::kCrtcData: crtc_write(port, value); break;
    default: break;
  }
}

uint8_t Vga::port_read(uint16_t port) {
  switch (port) {
    case port::kAttribute:
    case port::kAttributeRead: return attribute_read(port);
    case port::kMiscWrite: return 0x00;  // input status 0
    case port::kSeqIndex:
    case port::kSeqData: return sequencer_read(port);
    case port::kPelMask:
    case port::kDacReadIndex:
    case port::kDacWriteIndex:
    case port::kDacData: return dac_read(port);
    case port::kFeatureRead: return 0x00;  // feature control
    case port::kMiscRead: return misc_;
    case port::kGcIndex:
    case port::kGcData: return graphics_read(port);
    case port::kCrtcIndex:
    case port::kCrtcData: return crtc_read(port);
    default: return 0xFF;
  }
}

void Vga::port_write_block(uint16_t port, const uint8_t* data, uint32_t count) {
  if (count == 0) return;
  if (port == port::kDacData) {
    dac_write_block(data, count);
    return;
  }
  for (uint32_t i = 0; i < count; ++i) port_write(port, data[i]);
}

void Vga::port_read_block(uint16_t port, uint8_t* data, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) data[i] = port_read(port);
}

uint8_t Vga::misc_output() const { return misc_; }

// ---- The BIOS modes -------------------------------------------------------------------------

void Vga::set_bios_mode(uint8_t mode) {
  const RegisterSet* set = nullptr;
  if (mode == 0x13) set = &kMode13;
  if (mode == 0x03) set = &kMode3;
  if (!set) return;
  changed = true;
  misc_ = set->misc;
  seq_.fill(0);
  std::copy(std::begin(set->seq), std::end(set->seq), seq_.begin());
  crtc_.fill(0);
  std::copy(std::begin(set->crtc), std::end(set->crtc), crtc_.begin());
  gc_.fill(0);
  std::copy(std::begin(set->gc), std::end(set->gc), gc_.begin());
  attr_.fill(0);
  for (int i = 0; i < 16; ++i) attr_[attr::kPalette + i] = static_cast<uint8_t>(i);
  attr_[attr::kModeControl] = set->attr_mode;
  attr_[attr::kColourPlaneEnable] = 0x0F;
  attr_[attr::kHorizontalPan] = set->attr_pan;
  attr_index_ = attr::kPaletteSource;
  attr_expect_data_ = false;
  seq_index_ = gc_index_ = crtc_index_ = 0;
  reset_dac();

  if (mode == 0x13) {
    for (auto& p : planes_) std::fill(p.begin(), p.end(), 0);
  }
  latch_display_start();
}

}  // namespace kbpc
