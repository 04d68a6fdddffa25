// The machine behind both faces of the virtual PC: Machine (machine.h) for the front ends and
// the program services of pc.h, which reach the core that is current on this thread. It puts the
// parts together: the devices on the port bus (port_bus.h, board_ports.h), the one clock
// (scheduler.h), the rules that make polling a wait (wait_detector.h), and the BIOS, DOS and
// run-time services over them. Time moves only in the program's waits.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/audio_mixer.h"
#include "platform/bios_clock.h"
#include "platform/board_ports.h"
#include "platform/dos_disk.h"
#include "platform/dos_files.h"
#include "platform/dos_memory.h"
#include "platform/keyboard.h"
#include "platform/lpt_dac.h"
#include "platform/machine.h"
#include "platform/pc.h"
#include "platform/pic.h"
#include "platform/pit.h"
#include "platform/port_bus.h"
#include "platform/scheduler.h"
#include "platform/sound_blaster.h"
#include "platform/speaker.h"
#include "platform/text_console.h"
#include "platform/trace_events.h"
#include "platform/vga.h"
#include "platform/wait_detector.h"

namespace kbpc {

class Core final : private ClockListener, private SoundListener {
 public:
  explicit Core(MachineConfig config);
  ~Core() override = default;
  Core(const Core&) = delete;
  Core& operator=(const Core&) = delete;

  // The core whose program runs on this thread; nullptr outside Machine::run.
  static Core* current();

  // ---- Front-end side ----
  void set_host(Host* host);
  int run(const std::function<int()>& program);
  void request_stop(int status) { clock_.request_stop(status); }
  void type_key(uint8_t ascii, uint8_t scan) { keyboard_.type(ascii, scan); }
  int64_t now() const { return clock_.now(); }
  uint64_t frame() const { return clock_.frame(); }
  void render_shown_frame(ShownFrame& out, bool cursor_on) const;
  bool cursor_phase() const { return (clock_.frame() / Machine::kCursorBlinkFrames) % 2 == 0; }
  bool take_display_changed();
  void take_audio(std::vector<int16_t>& out);
  const TextConsole& console() const { return console_; }
  Vga& vga() { return vga_; }

  // ---- Program side: the bus path (pc.h's port and video memory access) ----
  uint8_t port_in(uint16_t port);
  void port_out(uint16_t port, uint8_t value);
  void port_out_block(uint16_t port, const uint8_t* data, uint32_t count);
  void port_in_block(uint16_t port, uint8_t* data, uint32_t count);
  uint8_t vmem_read(uint16_t offset);
  void vmem_write(uint16_t offset, uint8_t value);

  // ---- The parts the program's services (pc.cpp) work on ----
  const Hardware& hardware() const { return config_.hardware; }
  Scheduler& clock() { return clock_; }
  WaitDetector& waits() { return waits_; }
  Keyboard& keyboard() { return keyboard_; }
  TextConsole& console() { return console_; }
  BiosClock& bios_clock() { return bios_clock_; }
  const DosDisk& disk() const { return disk_; }
  DosFiles& files() { return files_; }
  DosMemory& memory() { return memory_; }
  InterruptHandler& vector(uint8_t number) { return vectors_[number]; }
  uint32_t& random_state() { return rng_; }
  // Tells the host of an event, in the frame it happens in.
  void trace(const TraceEvent& event) { host_->on_trace(clock_.frame(), event); }
  // Bytes written to standard output, for the host.
  void to_stdout(const std::string& text) { host_->on_stdout(text); }
  // The console's bell: a short beep from now.
  void bell();

 private:
  // The clock's calls (ClockListener).
  int refresh_hz() const override { return vga_.refresh_hz(); }
  void frame_ending(uint64_t frame) override { host_->on_frame_end(frame); }
  void retrace_started(uint64_t frame) override;
  void timer_interrupt() override;

  // The sound devices' calls (SoundListener).
  void before_sound_change() override { render_audio(); }
  void speaker_changed() override;
  SoundListener& sound_listener() { return *this; }

  void map_ports();
  void render_audio() {
    if (config_.synthesize_audio) mixer_.render_to(clock_.now());
  }
  void trace_frame_state();

  MachineConfig config_;
  Host null_host_;
  Host* host_ = &null_host_;

  // Devices.
  Vga vga_;
  TextConsole console_;
  Keyboard keyboard_;
  Pit pit_;
  Pic pic_;
  Speaker speaker_{pit_};
  Beeper beeper_;
  std::unique_ptr<LptDac> lpt_[3];
  std::unique_ptr<SoundBlaster> sound_blaster_;
  AudioMixer mixer_;
  DosDisk disk_;
  DosFiles files_{disk_};
  DosMemory memory_;
  BiosClock bios_clock_;
  InterruptHandler vectors_[256];

  // Time, and the waits that move it.
  Scheduler clock_{pit_, pic_, *this};
  WaitDetector waits_{clock_, keyboard_};

  // The port bus and the port faces of the devices on it.
  PortBus ports_;
  PicPorts pic_ports_{pic_};
  TimerPorts timer_ports_{pit_, speaker_, clock_, *this};
  std::unique_ptr<SoundDevicePorts<LptDac>> lpt_ports_[3];
  std::unique_ptr<SoundDevicePorts<SoundBlaster>> sound_blaster_ports_;

  // What the trace last reported of the speaker and the display.
  int traced_tone_hz_ = 0;
  std::optional<ModeEvent> traced_mode_;
  ShowEvent traced_show_;

  uint32_t rng_ = 1;  // the C run-time's random generator
};

}  // namespace kbpc
