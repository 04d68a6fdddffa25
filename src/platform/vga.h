// The virtual VGA: 256 KB of video memory as four 64 KB planes and the register blocks the
// program drives (sequencer, graphics controller, CRT controller, attribute controller, misc
// output, DAC). A plain object: tests construct it alone. It knows nothing of time; the machine
// tells it when a retrace starts and asks it for the display timing.
//
// One source file per block: vga.cpp (the port decoder, misc output, the BIOS modes),
// vga_sequencer.cpp, vga_graphics.cpp (graphics controller), vga_crtc.cpp, vga_attribute.cpp,
// vga_dac.cpp, vga_memory.cpp (the CPU's accesses and the write modes, with the string
// operations' vector tiers in vga_memory_runs.cpp), vga_timing.cpp (display timing and size) and
// vga_compose.cpp (the shown frame, with its vector tiers).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/port_bus.h"
#include "platform/simd.h"
#include "platform/vga_registers.h"

namespace kbpc {

class Vga final : public PortDevice {
 public:
  static constexpr int kPlaneSize = 65536;

  // simd: the widest vector instructions the bulk paths may use (narrowed to what the CPU has).
  explicit Vga(Simd simd = Simd::kAvx512Vbmi);

  // Ports 3C0h-3CFh and 3D4h/3D5h. Port 3DAh (input status 1) is read through
  // read_input_status, because its retrace bit comes from the machine's clock.
  void port_write(uint16_t port, uint8_t value) override;
  uint8_t port_read(uint16_t port) override;
  // Reading 3DAh also resets the attribute controller's index/data flip-flop.
  uint8_t read_input_status(bool in_retrace);

  // The CPU's view of segment A000h (planar, through map mask, bit mask and latches).
  uint8_t mem_read(uint16_t offset);
  void mem_write(uint16_t offset, uint8_t value);

  // String operations on segment A000h with exactly the effect of the byte-wise accesses they
  // stand for (the CPU's rep stosb / stosw / movsb), done in bulk where the register state
  // allows. Offsets wrap at 64 KB; counts are in bytes (mem_fill_words: in words).
  void mem_fill(uint16_t offset, uint8_t value, uint32_t count) {
    mem_fill_rows(offset, value, count, 1, 0);
  }
  void mem_fill_words(uint16_t offset, uint16_t value, uint32_t count);
  // count bytes from source, taking every source_step-th byte, to consecutive offsets. With
  // skip_zero a source byte of 0 is not written (and its offset is passed over).
  void mem_write_from(uint16_t offset, const uint8_t* source, uint32_t count, int source_step = 1,
                      bool skip_zero = false) {
    mem_write_rows(offset, source, count, source_step, skip_zero, 1, 0, 0);
  }
  // count bytes from source offset to destination offset, ascending, each a read then a write.
  void mem_copy(uint16_t destination, uint16_t source, uint32_t count) {
    mem_copy_rows(destination, source, count, 1, 0);
  }
  // The same repeated for rows, one after the other: row r starts pitch bytes (source_pitch
  // bytes of the source) after row r - 1.
  void mem_fill_rows(uint16_t offset, uint8_t value, uint32_t count, uint32_t rows, uint16_t pitch);
  void mem_write_rows(uint16_t offset, const uint8_t* source, uint32_t count, int source_step,
                      bool skip_zero, uint32_t rows, size_t source_pitch, uint16_t pitch);
  void mem_copy_rows(uint16_t destination, uint16_t source, uint32_t count, uint32_t rows,
                     uint16_t pitch);

  // String port operations (rep outsb / insb) on one port: the same as count single accesses.
  void port_write_block(uint16_t port, const uint8_t* data, uint32_t count) override;
  void port_read_block(uint16_t port, uint8_t* data, uint32_t count) override;

  // BIOS mode set: 3 (text) or 13h (chained 320 x 200); sets the registers of that mode.
  // Mode 13h also clears video memory. Other mode numbers are ignored.
  void set_bios_mode(uint8_t mode);
  bool text_mode() const;

  // The start of vertical retrace: the start address and the pel panning take effect.
  void latch_display_start();

  // Display timing from the registers: frames per second (60 for the 480-line timings, 70 for the
  // 400-line timings and text mode), the rows shown and whether each is shown twice.
  // In text mode the size is the character cells' pixels (720 x 400).
  int refresh_hz() const;
  int shown_width() const;
  int shown_height() const;
  uint32_t latched_start() const;  // plane offset
  uint8_t latched_pan() const;

  // The shown graphics frame through the DAC (6-bit components widened to 8 bits),
  // shown_width() x shown_height() pixels as 0x00RRGGBB. In text mode the frame is black: the
  // machine draws the text screen itself.
  void render(std::vector<uint32_t>& rgb) const;

  // Direct state for tests and the front ends.
  const uint8_t* plane(int p) const { return planes_[p].data(); }
  uint8_t* plane(int p) { return planes_[p].data(); }
  std::array<uint8_t, 3> dac_colour(int index) const;
  uint8_t sequencer_reg(int index) const;
  uint8_t graphics_reg(int index) const;
  uint8_t crtc_reg(int index) const;
  uint8_t attribute_reg(int index) const;
  uint8_t misc_output() const;
  uint8_t latch(int p) const { return latch_[p & 3]; }

  // The vector instructions the bulk paths use.
  Simd simd() const { return simd_; }

  // True once anything visible changed; cleared by the caller.
  bool changed = true;

 private:
  // Each register block's ports (vga_sequencer.cpp, vga_graphics.cpp, vga_crtc.cpp,
  // vga_attribute.cpp, vga_dac.cpp); vga.cpp decodes the port to the block.
  void sequencer_write(uint16_t port, uint8_t value);
  uint8_t sequencer_read(uint16_t port) const;
  void graphics_write(uint16_t port, uint8_t value);
  uint8_t graphics_read(uint16_t port) const;
  void crtc_write(uint16_t port, uint8_t value);
  uint8_t crtc_read(uint16_t port) const;
  void crtc_register_write(uint8_t index, uint8_t value);
  void attribute_write(uint8_t value);
  uint8_t attribute_read(uint16_t port) const;
  void dac_write(uint16_t port, uint8_t value);
  uint8_t dac_read(uint16_t port);
  void dac_write_block(const uint8_t* data, uint32_t count);
  // The DAC's default colours of the BIOS modes.
  void reset_dac();

  // Memory (vga_memory.cpp).
  void load_latches(uint16_t plane_offset);
  void write_planes(uint16_t plane_offset, uint8_t value, uint8_t plane_enable);
  // Chain-4: the low two bits of a CPU offset pick the plane.
  bool chained() const { return (seq_[vga::seq::kMemoryMode] & vga::seq::kChain4) != 0; }
  // True when a write is a plain store of the CPU byte into every enabled plane.
  bool plain_write() const;
  // True when a write stores the latches into every enabled plane whatever the CPU byte.
  bool latch_write() const;
  // Calls run(plane number, plane, row offset, row) for each plane the map mask enables and each
  // of `rows` rows, row r starting pitch bytes after row r - 1 (offsets wrap at 64 KB).
  template <typename Run>
  void for_each_plane_row(uint16_t offset, uint32_t rows, uint16_t pitch, const Run& run);

  // The display (vga_crtc.cpp, vga_dac.cpp, vga_compose.cpp).
  // Plane offset of a display address counter value (byte, word or double-word addressing).
  uint32_t memory_address(uint32_t counter) const;
  void refresh_colour_table() const;

  Simd simd_;
  std::array<std::vector<uint8_t>, 4> planes_;

  uint8_t seq_index_ = 0;
  std::array<uint8_t, 8> seq_{};
  uint8_t gc_index_ = 0;
  std::array<uint8_t, 16> gc_{};
  uint8_t crtc_index_ = 0;
  std::array<uint8_t, 32> crtc_{};
  uint8_t attr_index_ = 0;  // with the palette address source bit (20h)
  bool attr_expect_data_ = false;
  std::array<uint8_t, 32> attr_{};
  uint8_t misc_ = 0;
  std::array<uint8_t, 4> latch_{};

  // DAC: 256 colours of three 6-bit components; separate read and write positions.
  std::array<std::array<uint8_t, 3>, 256> dac_{};
  uint8_t pel_mask_ = 0xFF;
  uint8_t dac_write_index_ = 0;
  uint8_t dac_write_step_ = 0;  // component 0-2 of the colour being written
  std::array<uint8_t, 3> dac_pending_{};
  uint8_t dac_read_index_ = 0;
  uint8_t dac_read_step_ = 0;
  uint8_t dac_state_ = 0;  // 0 after a write index was set, 3 after a read index

  uint16_t latched_start_ = 0;
  uint8_t latched_pan_ = 0;

  mutable std::array<uint32_t, 256> colour_table_{};
  mutable bool colour_table_stale_ = true;
};

}  // namespace kbpc
