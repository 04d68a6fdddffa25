// The virtual VGA: 256 KB of video memory as four 64 KB planes and the register blocks the
// program drives (sequencer, graphics controller, CRT controller, attribute controller, misc
// output, DAC). A plain object: tests construct it alone. It knows nothing of time; the machine
// tells it when a retrace starts and asks it for the display timing.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

class Vga {
 public:
  static constexpr int kPlaneSize = 65536;

  Vga();

  // Ports 3C0h-3CFh and 3D4h/3D5h. Port 3DAh (input status 1) is read through
  // read_input_status, because its retrace bit comes from the machine's clock.
  void port_write(uint16_t port, uint8_t value);
  uint8_t port_read(uint16_t port);
  // Reading 3DAh also resets the attribute controller's index/data flip-flop.
  uint8_t read_input_status(bool in_retrace);

  // The CPU's view of segment A000h (planar, through map mask, bit mask and latches).
  uint8_t mem_read(uint16_t offset);
  void mem_write(uint16_t offset, uint8_t value);

  // BIOS mode set: 3 (text) or 13h (chained 320 x 200); sets the registers of that mode.
  void set_bios_mode(uint8_t mode);
  bool text_mode() const;

  // The start of vertical retrace: the start address and the pel panning take effect.
  void latch_display_start();

  // Display timing from the registers: frames per second (60 for the 480-line timings, 70 for the
  // 400-line timings and text mode), the rows shown and whether each is shown twice.
  int refresh_hz() const;
  int shown_width() const;
  int shown_height() const;
  uint32_t latched_start() const;  // plane offset
  uint8_t latched_pan() const;

  // The shown graphics frame through the DAC (6-bit components widened to 8 bits).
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

  // True once anything visible changed; cleared by the caller.
  bool changed = true;

 private:
  std::array<std::vector<uint8_t>, 4> planes_;
  // (the implementation keeps the register files, latches and DAC state here)
};
