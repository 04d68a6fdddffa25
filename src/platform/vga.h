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

namespace kbpc {

// The VGA's registers by name: the ports, the index of each register in its block, and the bits
// the machine gives a meaning to.
namespace vga {

// Ports. The attribute controller takes index and data by turns at 3C0h; 3DAh (input status 1)
// resets that flip-flop.
namespace port {
constexpr uint16_t kAttribute = 0x3C0;      // write: index, then data; read: the index
constexpr uint16_t kAttributeRead = 0x3C1;  // read: data
constexpr uint16_t kMiscWrite = 0x3C2;      // write: misc output; read: input status 0
constexpr uint16_t kSeqIndex = 0x3C4;
constexpr uint16_t kSeqData = 0x3C5;
constexpr uint16_t kPelMask = 0x3C6;
constexpr uint16_t kDacReadIndex = 0x3C7;  // read: the DAC state
constexpr uint16_t kDacWriteIndex = 0x3C8;
constexpr uint16_t kDacData = 0x3C9;
constexpr uint16_t kFeatureRead = 0x3CA;
constexpr uint16_t kMiscRead = 0x3CC;
constexpr uint16_t kGcIndex = 0x3CE;
constexpr uint16_t kGcData = 0x3CF;
constexpr uint16_t kCrtcIndex = 0x3D4;
constexpr uint16_t kCrtcData = 0x3D5;
constexpr uint16_t kInputStatus1 = 0x3DA;
}  // namespace port

// Sequencer (index at 3C4h).
namespace seq {
enum : uint8_t {
  kReset = 0x00,
  kClockingMode = 0x01,
  kMapMask = 0x02,
  kCharacterMapSelect = 0x03,
  kMemoryMode = 0x04,
};
constexpr uint8_t kDot8 = 0x01;        // clocking mode: 8-dot characters (else 9)
constexpr uint8_t kScreenOff = 0x20;   // clocking mode
constexpr uint8_t kPlanes = 0x0F;      // map mask: the four planes' write enables
constexpr uint8_t kSequential = 0x04;  // memory mode: odd/even addressing off
constexpr uint8_t kChain4 = 0x08;      // memory mode
}  // namespace seq

// Graphics controller (index at 3CEh).
namespace gc {
enum : uint8_t {
  kSetReset = 0x00,
  kEnableSetReset = 0x01,
  kColourCompare = 0x02,
  kDataRotate = 0x03,
  kReadMapSelect = 0x04,
  kGraphicsMode = 0x05,
  kMiscellaneous = 0x06,
  kColourDontCare = 0x07,
  kBitMask = 0x08,
};
constexpr uint8_t kRotateCount = 0x07;  // data rotate: bits 0-2
constexpr int kFunctionShift = 3;       // data rotate: bits 3-4, the logical operation
constexpr uint8_t kWriteMode = 0x03;    // graphics mode: bits 0-1
constexpr uint8_t kReadMode1 = 0x08;    // graphics mode
constexpr uint8_t kGraphics = 0x01;     // miscellaneous: alphanumeric mode off
}  // namespace gc

// CRT controller (index at 3D4h).
namespace crtc {
enum : uint8_t {
  kHorizontalTotal = 0x00,
  kHorizontalDisplayEnd = 0x01,
  kVerticalTotal = 0x06,
  kOverflow = 0x07,
  kMaxScanLine = 0x09,
  kStartAddressHigh = 0x0C,
  kStartAddressLow = 0x0D,
  kVerticalRetraceEnd = 0x11,
  kVerticalDisplayEnd = 0x12,
  kOffset = 0x13,
  kUnderlineLocation = 0x14,
  kModeControl = 0x17,
  kLineCompare = 0x18,
};
constexpr uint8_t kOverflowVerticalTotal8 = 0x01;
constexpr uint8_t kOverflowDisplayEnd8 = 0x02;
constexpr uint8_t kOverflowLineCompare8 = 0x10;
constexpr uint8_t kOverflowVerticalTotal9 = 0x20;
constexpr uint8_t kOverflowDisplayEnd9 = 0x40;
constexpr uint8_t kScanLines = 0x1F;    // max scan line: lines per row, minus one
constexpr uint8_t kDoubleScan = 0x80;   // max scan line
constexpr uint8_t kProtect = 0x80;      // vertical retrace end: registers 00h-07h read-only
constexpr uint8_t kDoubleWord = 0x40;   // underline location: double-word addressing
constexpr uint8_t kByteMode = 0x40;     // mode control (else word addressing)
constexpr uint8_t kAddressWrap = 0x20;  // mode control: word addressing wraps at bit 15
}  // namespace crtc

// Attribute controller (index at 3C0h; 00h-0Fh are the palette).
namespace attr {
enum : uint8_t {
  kPalette = 0x00,
  kModeControl = 0x10,
  kOverscan = 0x11,
  kColourPlaneEnable = 0x12,
  kHorizontalPan = 0x13,
  kColourSelect = 0x14,
};
constexpr uint8_t kIndex = 0x1F;          // the index bits of the address register
constexpr uint8_t kPaletteSource = 0x20;  // address register: the display reads the palette
constexpr uint8_t kPan = 0x0F;            // horizontal pan
}  // namespace attr

}  // namespace vga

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

  // A 6-bit DAC component widened to 8 bits (63 becomes 255).
  static constexpr uint8_t widen_component(uint8_t c) {
    return static_cast<uint8_t>(((c & 0x3F) << 2) | ((c & 0x3F) >> 4));
  }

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
