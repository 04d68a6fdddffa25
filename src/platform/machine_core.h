// The machine behind both faces of the virtual PC: Machine (machine.h) for the front ends and
// the program services of pc.h, which reach the core that is current on this thread. It owns
// every device and the one clock, and it is where time moves: in the program's waits.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio_mixer.h"
#include "platform/bios_clock.h"
#include "platform/dos_disk.h"
#include "platform/dos_memory.h"
#include "platform/keyboard.h"
#include "platform/lpt_dac.h"
#include "platform/machine.h"
#include "platform/pc.h"
#include "platform/pic.h"
#include "platform/pit.h"
#include "platform/sound_blaster.h"
#include "platform/speaker.h"
#include "platform/text_console.h"
#include "platform/vga.h"

struct DosFile {
  std::unique_ptr<kbpc::DosDisk::File> file;
};

namespace kbpc {

// Thrown by dos_exit and by a stop request; caught by Core::run.
struct ProgramExit {
  int status;
};

class Core {
 public:
  explicit Core(MachineConfig config);
  ~Core();
  Core(const Core&) = delete;
  Core& operator=(const Core&) = delete;

  // The core whose program runs on this thread; nullptr outside Machine::run.
  static Core* current();

  // ---- Front-end side ----
  void set_host(Host* host) { host_ = host ? host : &null_host_; }
  int run(const std::function<int()>& program);
  void request_stop(int status);
  void type_key(uint8_t ascii, uint8_t scan) { keyboard_.type(ascii, scan); }
  int64_t now() const { return now_; }
  uint64_t frame() const { return frame_; }
  void render_shown_frame(ShownFrame& out, bool cursor_on) const;
  bool cursor_phase() const { return (frame_ / 8) % 2 == 0; }
  bool take_display_changed();
  void take_audio(std::vector<int16_t>& out);
  const TextConsole& console() const { return console_; }
  Vga& vga() { return vga_; }

  // ---- Program side (pc.h) ----
  uint8_t port_in(uint16_t port);
  void port_out(uint16_t port, uint8_t value);
  void note_access() { ++io_count_; }
  uint8_t vmem_read(uint16_t offset);
  void vmem_write(uint16_t offset, uint8_t value);
  void set_interrupts(bool enabled) { interrupts_enabled_ = enabled; }
  InterruptHandler vector(uint8_t number) const { return vectors_[number]; }
  void set_vector(uint8_t number, InterruptHandler handler) { vectors_[number] = handler; }

  void set_video_mode(uint8_t mode);
  const uint8_t* rom_font(uint8_t selector) const;
  uint16_t bios_data_word(uint16_t offset) const;
  RtcTime read_rtc() const;
  void bios_timer_tick() { bios_clock_.tick(); }

  bool key_waiting();
  uint8_t key_read();

  void con_set_background(uint8_t colour) { console_.set_background(colour); }
  void con_set_text_colour(uint8_t colour) { console_.set_text_colour(colour); }
  void con_clear() { console_.clear(); }
  void con_goto(int column, int row) { console_.go_to(column, row); }
  void con_putch(char c);
  void write_stdout(const char* text);

  bool find_first(const char* name) const;
  DosFile* fopen(const char* name, const char* mode);
  DosDisk::File* file(DosFile* handle);
  int fclose(DosFile* handle);
  DosMemory& memory() { return memory_; }
  DosTime get_time() const;
  void set_time(const DosTime& time);

  void srand(uint32_t seed);
  int rand();
  uint32_t time_seconds() const;

 private:
  // The clock.
  void advance_to(int64_t target);
  void move_clock(int64_t t);
  void start_retrace();
  int64_t next_interrupt_time() const;
  void deliver_irq0();
  bool in_retrace() const { return frame_ > 0 && now_ < retrace_end_; }
  uint8_t read_input_status();
  void wait_one_frame();
  void check_stop();

  // Sound.
  void render_audio() {
    if (config_.synthesize_audio) mixer_.render_to(now_);
  }
  void update_tone_trace();
  void bell();

  void trace(const TraceEvent& event);
  void trace_frame_state();

  MachineConfig config_;
  Host null_host_;
  Host* host_ = &null_host_;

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
  DosMemory memory_;
  BiosClock bios_clock_;
  InterruptHandler vectors_[256];
  // In the order they were opened: the program's exit closes them in that order.
  std::vector<std::unique_ptr<DosFile>> open_files_;
  std::vector<std::unique_ptr<DosFile>>::iterator find_open(DosFile* handle);

  // Clock, frames and retrace.
  int64_t now_ = 0;
  uint64_t frame_ = 0;
  int64_t next_retrace_start_ = 0;
  int64_t retrace_end_ = 0;
  int64_t frame_remainder_ = 0;

  // Interrupts.
  bool interrupts_enabled_ = true;
  int handler_depth_ = 0;

  // Waits: the 3DAh repeat rule and the key test.
  uint64_t io_count_ = 0;         // port and memory accesses so far
  bool status_read_valid_ = false;
  bool last_status_retrace_ = false;
  uint64_t status_read_io_ = 0;   // io_count_ right after the last 3DAh read
  bool polled_ = false;  // a key test found none; cleared by a retrace wait, a read, a key found
  bool key_test_none_valid_ = false;
  int64_t key_test_none_time_ = 0;
  uint64_t key_test_none_io_ = 0;

  bool stop_requested_ = false;
  int stop_status_ = 0;

  uint8_t port61_ = 0;
  uint8_t refresh_toggle_ = 0;
  int traced_tone_hz_ = 0;

  // What the trace last reported of the display.
  bool traced_mode_valid_ = false;
  bool traced_text_ = true;
  int traced_w_ = 0, traced_h_ = 0;
  uint32_t traced_start_ = 0;
  uint8_t traced_pan_ = 0;

  uint32_t rng_ = 1;
};

}  // namespace kbpc
