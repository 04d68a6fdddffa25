// The DAC: the pel mask (3C6h), the read and write positions (3C7h, 3C8h) and the colours of
// three 6-bit components (3C9h), and the colour table the composition looks pixels up in.
#include "platform/vga.h"

#include <algorithm>

#include "platform/vga_internal.h"

namespace kbpc {

using namespace vga;

namespace {

// The 16 colours of the text attribute set (6-bit components), colour 6 being brown.
std::array<uint8_t, 3> text_colour(int i) {
  const uint8_t bright = (i & 8) ? 21 : 0;
  const auto r = static_cast<uint8_t>(((i & 4) ? 42 : 0) + bright);
  auto g = static_cast<uint8_t>(((i & 2) ? 42 : 0) + bright);
  const auto b = static_cast<uint8_t>(((i & 1) ? 42 : 0) + bright);
  if (i == 6) g = 21;
  return {r, g, b};
}

}  // namespace

void Vga::reset_dac() {
  // The 16 text colours, a grey ramp, the rest black.
  for (auto& c : dac_) c = {0, 0, 0};
  for (int i = 0; i < 16; ++i) dac_[i] = text_colour(i);
  for (int i = 0; i < 16; ++i) {
    const auto v = static_cast<uint8_t>(i * 63 / 15);
    dac_[16 + i] = {v, v, v};
  }
  pel_mask_ = 0xFF;
  dac_write_index_ = dac_read_index_ = 0;
  dac_write_step_ = dac_read_step_ = 0;
  colour_table_stale_ = true;
}

void Vga::dac_write(uint16_t port, uint8_t value) {
  switch (port) {
    case port::kPelMask:
      pel_mask_ = value;
      colour_table_stale_ = true;
      break;
    case port::kDacReadIndex:
      dac_read_index_ = value;
      dac_read_step_ = 0;
      dac_state_ = 3;
      break;
    case port::kDacWriteIndex:
      dac_write_index_ = value;
      dac_write_step_ = 0;
      dac_state_ = 0;
      break;
    default:  // data
      dac_pending_[dac_write_step_] = value & 0x3F;
      if (++dac_write_step_ == 3) {
        dac_[dac_write_index_] = dac_pending_;
        ++dac_write_index_;
        dac_write_step_ = 0;
        colour_table_stale_ = true;
      }
      break;
  }
}

uint8_t Vga::dac_read(uint16_t port) {
  switch (port) {
    case port::kPelMask: return pel_mask_;
    case port::kDacReadIndex: return dac_state_;
    case port::kDacWriteIndex: return dac_write_index_;
    default: {  // data
      const uint8_t v = dac_[dac_read_index_][dac_read_step_];
      if (++dac_read_step_ == 3) {
        ++dac_read_index_;
        dac_read_step_ = 0;
      }
      return v;
    }
  }
}

void Vga::dac_write_block(const uint8_t* data, uint32_t count) {
  changed = true;
  colour_table_stale_ = true;
  uint32_t i = 0;
  // Finish a colour begun earlier, then whole colours straight into the table.
  while (i < count && dac_write_step_ != 0) port_write(port::kDacData, data[i++]);
  while (count - i >= 3) {
    const uint32_t colours = std::min<uint32_t>((count - i) / 3, 256u - dac_write_index_);
    // The table is 768 bytes without gaps, so a run of colours is one run of bytes.
    static_assert(sizeof(dac_) == 256 * 3);
    uint8_t* d = reinterpret_cast<uint8_t*>(dac_.data()) + 3 * dac_write_index_;
    copy_6bit(d, data + i, colours * 3, simd_);
    dac_write_index_ = static_cast<uint8_t>(dac_write_index_ + colours);
    i += colours * 3;
  }
  while (i < count) port_write(port::kDacData, data[i++]);
}

std::array<uint8_t, 3> Vga::dac_colour(int index) const { return dac_[index & 0xFF]; }

void Vga::refresh_colour_table() const {
  for (int i = 0; i < 256; ++i) {
    const auto& c = dac_[i & pel_mask_];
    colour_table_[i] = (uint32_t{dac_to_8bit(c[0])} << 16) | (uint32_t{dac_to_8bit(c[1])} << 8) |
                       dac_to_8bit(c[2]);
  }
  colour_table_stale_ = false;
}

}  // namespace kbpc
