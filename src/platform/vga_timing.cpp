// Display timing and size from the registers: the dot clock (misc output), the character width
// (sequencer), the totals, display ends and scan doubling (CRT controller), and the start address
// and pel panning latched at the start of each vertical retrace.
#include "platform/vga.h"

#include <algorithm>
#include <cmath>

namespace kbpc {

using namespace vga;

namespace {

// Dot clocks selected by misc output bits 2-3.
constexpr double kDotClock25Hz = 25175000.0;
constexpr double kDotClock28Hz = 28322000.0;

}  // namespace

void Vga::latch_display_start() {
  const auto start = static_cast<uint16_t>((crtc_[crtc::kStartAddressHigh] << 8) |
                                           crtc_[crtc::kStartAddressLow]);
  const uint8_t pan = attr_[attr::kHorizontalPan] & attr::kPan;
  if (start != latched_start_ || pan != latched_pan_) changed = true;
  latched_start_ = start;
  latched_pan_ = pan;
}

uint32_t Vga::latched_start() const { return latched_start_; }
uint8_t Vga::latched_pan() const { return latched_pan_; }

int Vga::refresh_hz() const {
  const double clock = ((misc_ >> 2) & 3) == 1 ? kDotClock28Hz : kDotClock25Hz;
  const int char_width = (seq_[seq::kClockingMode] & seq::kDot8) ? 8 : 9;
  const int horizontal_total = (crtc_[crtc::kHorizontalTotal] + 5) * char_width;
  const uint8_t overflow = crtc_[crtc::kOverflow];
  const int vertical_total = (crtc_[crtc::kVerticalTotal] |
                              ((overflow & crtc::kOverflowVerticalTotal8) << 8) |
                              ((overflow & crtc::kOverflowVerticalTotal9) << 4)) +
                             2;
  const double hz = clock / (static_cast<double>(horizontal_total) * vertical_total);
  // A monitor would lose sync on nonsense timings; keep the machine's clock sane instead.
  return std::clamp(static_cast<int>(std::lround(hz)), 1, 1000);
}

int Vga::shown_width() const {
  const int characters = crtc_[crtc::kHorizontalDisplayEnd] + 1;
  if (text_mode()) return characters * ((seq_[seq::kClockingMode] & seq::kDot8) ? 8 : 9);
  return characters * 8 / 2;  // 256 colours: one pixel per two dot clocks
}

int Vga::shown_height() const {
  const uint8_t overflow = crtc_[crtc::kOverflow];
  const int lines = (crtc_[crtc::kVerticalDisplayEnd] |
                     ((overflow & crtc::kOverflowDisplayEnd8) << 7) |
                     ((overflow & crtc::kOverflowDisplayEnd9) << 3)) +
                    1;
  if (text_mode()) return lines;
  int per_row = (crtc_[crtc::kMaxScanLine] & crtc::kScanLines) + 1;
  if (crtc_[crtc::kMaxScanLine] & crtc::kDoubleScan) per_row *= 2;
  return std::max(1, lines / per_row);
}

}  // namespace kbpc
