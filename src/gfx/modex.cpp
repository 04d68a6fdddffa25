// Modes, pages, panning, retrace waits and the whole-page copy.
#include "gfx/modex.h"

#include "gfx/modex_internal.h"
#include "platform/vmem.h"

using namespace modex_detail;
namespace crtc = vga::crtc;

ModeXState modex;

namespace {

struct CrtcPair {
  uint8_t index;
  uint8_t value;
};

struct CrtcList {
  const CrtcPair* pairs;
  int count;
};

// The horizontal timing of 320 and 360 pixels, the vertical timing of 400 and 480 lines, and
// the scan doubling (each row twice: 200 or 240 rows) or not, each a list of CRTC registers.
constexpr CrtcPair kH320Pairs[] = {
    {crtc::kHorizontalTotal, 0x5F},         {crtc::kHorizontalDisplayEnd, 0x4F},
    {crtc::kStartHorizontalBlanking, 0x50}, {crtc::kEndHorizontalBlanking, 0x82},
    {crtc::kStartHorizontalRetrace, 0x54},  {crtc::kEndHorizontalRetrace, 0x80}};
constexpr CrtcPair kH360Pairs[] = {
    {crtc::kHorizontalTotal, 0x6B},         {crtc::kHorizontalDisplayEnd, 0x59},
    {crtc::kStartHorizontalBlanking, 0x5A}, {crtc::kEndHorizontalBlanking, 0x8E},
    {crtc::kStartHorizontalRetrace, 0x5E},  {crtc::kEndHorizontalRetrace, 0x8A}};
constexpr CrtcPair kV400Pairs[] = {
    {crtc::kVerticalTotal, 0xBF},        {crtc::kOverflow, 0x1F},
    {crtc::kVerticalRetraceStart, 0x9C}, {crtc::kVerticalRetraceEnd, 0x8E},
    {crtc::kVerticalDisplayEnd, 0x8F},   {crtc::kStartVerticalBlanking, 0x96},
    {crtc::kEndVerticalBlanking, 0xB9}};
constexpr CrtcPair kV480Pairs[] = {
    {crtc::kVerticalTotal, 0x0D},        {crtc::kOverflow, 0x3E},
    {crtc::kVerticalRetraceStart, 0xEA}, {crtc::kVerticalRetraceEnd, 0x8C},
    {crtc::kVerticalDisplayEnd, 0xDF},   {crtc::kStartVerticalBlanking, 0xE7},
    {crtc::kEndVerticalBlanking, 0x06}};
constexpr CrtcPair kDoubleScanPairs[] = {
    {crtc::kMaxScanLine, 0x41}, {crtc::kUnderlineLocation, 0x00}, {crtc::kModeControl, 0xE3}};
constexpr CrtcPair kSingleScanPairs[] = {
    {crtc::kMaxScanLine, 0x40}, {crtc::kUnderlineLocation, 0x00}, {crtc::kModeControl, 0xE3}};

constexpr CrtcList kH320 = {kH320Pairs, 6};
constexpr CrtcList kH360 = {kH360Pairs, 6};
constexpr CrtcList kV400 = {kV400Pairs, 7};
constexpr CrtcList kV480 = {kV480Pairs, 7};
constexpr CrtcList kDoubleScan = {kDoubleScanPairs, 3};
constexpr CrtcList kSingleScan = {kSingleScanPairs, 3};

struct ModeDescriptor {
  uint8_t misc_output;
  uint8_t max_pages;
  uint16_t display_width;
  uint16_t display_height;
  uint16_t max_virtual_width;
  uint16_t max_virtual_height;
  CrtcList lists[3];
};

constexpr ModeDescriptor kModes[8] = {
    {0x63, 4, 320, 200, 1302, 816, {kH320, kV400, kDoubleScan}},
    {0x63, 2, 320, 400, 648, 816, {kH320, kV400, kSingleScan}},
    {0x67, 3, 360, 200, 1302, 728, {kH360, kV400, kDoubleScan}},
    {0x67, 1, 360, 400, 648, 816, {kH360, kV400, kSingleScan}},
    {0xE3, 3, 320, 240, 1088, 818, {kH320, kV480, kDoubleScan}},
    {0xE3, 1, 320, 480, 540, 818, {kH320, kV480, kSingleScan}},
    {0xE7, 3, 360, 240, 1092, 728, {kH360, kV480, kDoubleScan}},
    {0xE7, 1, 360, 480, 544, 728, {kH360, kV480, kSingleScan}},
};

void wait_retrace_end() {
  while (port_in(vga::port::kInputStatus1) & vga::status::kRetrace) {
  }
}

void wait_retrace_start() {
  while (!(port_in(vga::port::kInputStatus1) & vga::status::kRetrace)) {
  }
}

// Writes the start address during the display period and returns once it has been latched.
void show_start(uint16_t start) {
  wait_retrace_end();
  set_register(vga::port::kCrtcIndex, crtc::kStartAddressLow, static_cast<uint8_t>(start & 0xFF));
  set_register(vga::port::kCrtcIndex, crtc::kStartAddressHigh, static_cast<uint8_t>(start >> 8));
  wait_retrace_start();
}

}  // namespace

int vga_set_mode(int mode, int width, int height, int pages) {
  const uint16_t mode_number = static_cast<uint16_t>(mode);
  if (mode_number >= 8) return 0;
  const ModeDescriptor& row = kModes[mode_number];
  const uint16_t page_count = static_cast<uint16_t>(pages) & 0xFF;
  if (page_count == 0 || page_count > row.max_pages) return 0;
  const uint16_t w = static_cast<uint16_t>(width) & 0xFFF8;
  if (w < row.display_width || w > row.max_virtual_width) return 0;
  const uint16_t h = static_cast<uint16_t>(height);
  if (h < row.display_height || h > row.max_virtual_height) return 0;
  if (uint32_t{w} / 4 * page_count * h > 65536) return 0;

  bios_set_video_mode(0x13);
  // Memory mode: chain-4 off, odd/even off.
  set_register(vga::port::kSeqIndex, vga::seq::kMemoryMode,
               vga::seq::kSequential | vga::seq::kExtendedMemory);
  set_register(vga::port::kSeqIndex, vga::seq::kReset, vga::seq::kSyncReset);
  port_out(vga::port::kMiscWrite, row.misc_output);
  set_register(vga::port::kSeqIndex, vga::seq::kReset, vga::seq::kRun);
  port_out(vga::port::kCrtcIndex, crtc::kVerticalRetraceEnd);
  const uint8_t vertical_retrace_end = port_in(vga::port::kCrtcData);
  // Unprotect registers 00h-07h.
  port_out(vga::port::kCrtcData, vertical_retrace_end & static_cast<uint8_t>(~crtc::kProtect));
  for (const CrtcList& list : row.lists) {
    for (int i = 0; i < list.count; ++i) {
      set_register(vga::port::kCrtcIndex, list.pairs[i].index, list.pairs[i].value);
    }
  }

  modex.visible_page = 0;
  modex.active_page = 0;
  modex.window_offset = 0;
  modex.active_base = 0;
  modex.max_pan_x = static_cast<uint16_t>(w - row.display_width);
  modex.bytes_per_row = w / 4;
  set_register(vga::port::kCrtcIndex, crtc::kOffset, static_cast<uint8_t>(w / 8));
  modex.max_pan_y = static_cast<uint16_t>(h - row.display_height);
  modex.virtual_height = h;
  modex.page_size = static_cast<uint16_t>(h * modex.bytes_per_row);
  modex.page_count = page_count;
  for (int i = 0; i < 4; ++i) {
    modex.page_start[i] = i < page_count ? static_cast<uint16_t>(i * modex.page_size) : 0;
  }

  set_map_mask(0x0F);
  vmem_stosw(0, 0, 32768);

  modex.font_low = bios_get_rom_font(3);
  modex.font_high = bios_get_rom_font(4);
  return -1;
}

int vga_set_mode_default(int mode) {
  const uint16_t mode_number = static_cast<uint16_t>(mode);
  if (mode_number > 7) return 0;
  const ModeDescriptor& row = kModes[mode_number];
  return vga_set_mode(mode_number, row.display_width, row.display_height, row.max_pages);
}

void vga_set_active_page(int page) {
  const uint16_t p = static_cast<uint16_t>(page);
  if (p >= modex.page_count) return;
  modex.active_page = p;
  modex.active_base = modex.page_start[p];
}

int vga_get_active_page() { return modex.active_page; }

void vga_show_page(int page) {
  const uint16_t p = static_cast<uint16_t>(page);
  if (p >= modex.page_count) return;
  modex.visible_page = p;
  show_start(static_cast<uint16_t>(modex.page_start[p] + modex.window_offset));
}

int vga_get_visible_page() { return modex.visible_page; }

void vga_show_page_at(int page, int x, int y) {
  const uint16_t p = static_cast<uint16_t>(page);
  const uint16_t px = static_cast<uint16_t>(x);
  const uint16_t py = static_cast<uint16_t>(y);
  if (p >= modex.page_count || py > modex.max_pan_y || px > modex.max_pan_x) return;
  modex.window_offset = static_cast<uint16_t>(py * modex.bytes_per_row + px / 4);
  modex.visible_page = p;
  show_start(static_cast<uint16_t>(modex.page_start[p] + modex.window_offset));
  // The retrace wait's read of 3DAh left the attribute controller expecting an index.
  // Horizontal pel panning, the display kept reading the palette.
  port_out(vga::port::kAttribute, vga::attr::kPaletteSource | vga::attr::kHorizontalPan);
  port_out(vga::port::kAttribute, static_cast<uint8_t>((px % 4) * 2));
}

void vga_wait_retrace() {
  wait_retrace_end();
  wait_retrace_start();
}

void vga_copy_page(int source, int destination) {
  const uint16_t s = static_cast<uint16_t>(source);
  const uint16_t d = static_cast<uint16_t>(destination);
  if (s >= modex.page_count || d >= modex.page_count || s == d) return;
  set_bit_mask(0x00);  // every write stores the four latches
  set_map_mask(0x0F);
  vmem_movsb(modex.page_start[d], modex.page_start[s], page_bytes());
  set_bit_mask(0xFF);
}

void set_bios_video_mode(int mode) { bios_set_video_mode(static_cast<uint8_t>(mode)); }
