// The virtual PC as the front ends and the tests see it: one Machine owns every device, the one
// virtual clock and the program's view of DOS and the BIOS (pc.h). Nothing here knows about the
// program that runs on it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/dos_disk.h"
#include "platform/machine_host.h"
#include "platform/pc_ports.h"
#include "platform/simd.h"

namespace kbpc {

class Vga;

// The timer's input clock, the only unit of virtual time (pc_ports.h).
using ::kPitHz;

// Which sound devices are fitted. The PC speaker is always there.
struct Hardware {
  // Printer-port DACs: the ports listed in the BIOS data area for LPT1..LPT3 (0 = not fitted).
  uint16_t lpt_ports[3] = {0x378, 0, 0};
  // A stereo-on-one adapter or a Disney Sound Source on this LPT number (1-3; 0 = none).
  int stereo_on_one_lpt = 0;
  int disney_lpt = 0;
  // Sound Blaster base port, 0x210..0x260 (0 = none).
  uint16_t sound_blaster_base = 0x220;
};

struct MachineConfig {
  std::filesystem::path directory = ".";  // the program's current directory
  // The current directory as two layers: files are read from the user directory when they are
  // there, else from the data directory, and written only to the user directory (see DosDisk).
  // Either left empty is `directory`.
  std::filesystem::path data_directory;
  std::filesystem::path user_directory;
  // Plain names only the user directory answers for (DosDisk::set_user_only): none by default.
  std::vector<std::string> user_only_files;
  uint32_t start_time_of_day_seconds = 8 * 3600;
  Hardware hardware;
  uint32_t memory_limit_bytes = 600 * 1024;  // far memory the program may allocate in all
  // False: no samples are made (take_audio gives none). The devices, their port traffic and the
  // tone and bell events are the same either way; only the mixing is skipped.
  bool synthesize_audio = true;
  DiskFaults disk_faults;  // none; tests set them
  // The widest vector instructions the VGA's bulk paths and frame composition may use; narrowed
  // to what the CPU has (simd.h). Every level gives the same frames.
  Simd simd = Simd::kAvx512Vbmi;
};

// What the display shows for one frame.
struct ShownFrame {
  bool text_mode = true;
  int width = 0;  // 320 x 240 (or as the mode shows) in graphics, 720 x 400 in text mode
  int height = 0;
  std::vector<uint32_t> rgb;  // 0x00RRGGBB, row by row
};

class Machine {
 public:
  explicit Machine(MachineConfig config);
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  void set_host(Host* host);

  // Runs the program on this machine (it becomes the current machine of pc.h for the call) and
  // returns its exit status: the program's return value or the status given to dos_exit.
  int run(const std::function<int()>& program);

  // Ends the running program at its next wait with the given status (e.g. a closed window).
  void request_stop(int status);

  // Keyboard: put a key into the BIOS buffer (15 keys; further keys are dropped).
  // ascii 0 with a scan code is an extended key.
  void type_key(uint8_t ascii, uint8_t scan);

  // The clock.
  int64_t now_ticks() const;
  uint64_t frame_count() const;

  // The text cursor and blinking characters change phase every this many frames.
  static constexpr uint64_t kCursorBlinkFrames = 8;

  // The picture the display shows now (start address and pan latched at the last retrace).
  // In text mode the cursor blinks with the frame count (kCursorBlinkFrames on, as many off).
  void render_shown_frame(ShownFrame& out) const;
  // The same with the blink phase of the cursor and of blinking characters given by the caller
  // (a window blinks them by its own clock).
  void render_shown_frame(ShownFrame& out, bool cursor_on) const;
  // True when anything visible (memory, DAC, registers, text screen) changed since the last call.
  bool take_display_changed();

  // Sound: every sample made since the last call, 16-bit signed mono at 44100 Hz, all devices
  // mixed, in place of what `out` held. Samples are made as the clock moves, each at its clock
  // time; a host that never takes them keeps only the last three minutes or so.
  void take_audio(std::vector<int16_t>& out);
  static constexpr int kAudioRate = 44100;

  // The 80 x 25 text screen as characters (25 lines of 80).
  std::vector<std::string> text_screen() const;
  int cursor_column() const;  // 1-based
  int cursor_row() const;

  // Direct access for unit tests of the devices.
  Vga& vga();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kbpc
