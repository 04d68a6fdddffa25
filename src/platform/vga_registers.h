// The VGA's registers by name, as the program that drives them and the virtual VGA that answers
// both know them: the ports, the index of each register in its block, the bits given a meaning,
// and how a 6-bit DAC component is shown in 8 bits. The program reaches it through pc.h.
#pragma once

#include <cstdint>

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

// Input status 1 (3DAh, read).
namespace status {
constexpr uint8_t kDisplayDisabled = 0x01;  // bit 0: no picture is drawn (also in the retrace)
constexpr uint8_t kRetrace = 0x08;          // bit 3: vertical retrace
}  // namespace status

// Sequencer (index at 3C4h).
namespace seq {
enum : uint8_t {
  kReset = 0x00,
  kClockingMode = 0x01,
  kMapMask = 0x02,
  kCharacterMapSelect = 0x03,
  kMemoryMode = 0x04,
};
constexpr uint8_t kRun = 0x03;             // reset: both resets off, the sequencer runs
constexpr uint8_t kSyncReset = 0x01;       // reset: synchronous reset (asynchronous reset off)
constexpr uint8_t kDot8 = 0x01;            // clocking mode: 8-dot characters (else 9)
constexpr uint8_t kScreenOff = 0x20;       // clocking mode
constexpr uint8_t kPlanes = 0x0F;          // map mask: the four planes' write enables
constexpr uint8_t kExtendedMemory = 0x02;  // memory mode: more than 64 KB
constexpr uint8_t kSequential = 0x04;      // memory mode: odd/even addressing off
constexpr uint8_t kChain4 = 0x08;          // memory mode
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
  kStartHorizontalBlanking = 0x02,
  kEndHorizontalBlanking = 0x03,
  kStartHorizontalRetrace = 0x04,
  kEndHorizontalRetrace = 0x05,
  kVerticalTotal = 0x06,
  kOverflow = 0x07,
  kMaxScanLine = 0x09,
  kStartAddressHigh = 0x0C,
  kStartAddressLow = 0x0D,
  kVerticalRetraceStart = 0x10,
  kVerticalRetraceEnd = 0x11,
  kVerticalDisplayEnd = 0x12,
  kOffset = 0x13,
  kUnderlineLocation = 0x14,
  kStartVerticalBlanking = 0x15,
  kEndVerticalBlanking = 0x16,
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

// A 6-bit DAC component shown in 8 bits: the six bits on top, their two highest repeated below,
// so that 0 stays 0 and 63 becomes 255. Bits above the sixth are not part of the component.
constexpr uint8_t dac_to_8bit(uint8_t c) {
  return static_cast<uint8_t>(((c & 0x3F) << 2) | ((c & 0x3F) >> 4));
}

}  // namespace vga
