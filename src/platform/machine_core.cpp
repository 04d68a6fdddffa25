#include "platform/machine_core.h"

#include <algorithm>

#include "platform/fonts.h"
#include "platform/pc_ports.h"

namespace kbpc {

namespace {

thread_local Core* g_current = nullptr;

void iret() {}

// Interrupt 8 of the BIOS: counts the time of day, calls interrupt 1Ch, acknowledges the
// interrupt controller.
void bios_timer_interrupt() {
  Core* core = Core::current();
  if (!core) return;
  core->bios_clock().tick();
  InterruptHandler user_tick = core->vector(kUserTickInterrupt);
  if (user_tick) user_tick();
  core->port_out(kPicCommandPort, kEndOfInterrupt);
}

void bios_user_tick() {}

// Restores the current core when a run ends, however it ends.
class CurrentScope {
 public:
  CurrentScope(Core* core, Core*& slot) : slot_(slot), previous_(slot) { slot_ = core; }
  ~CurrentScope() { slot_ = previous_; }

 private:
  Core*& slot_;
  Core* previous_;
};

}  // namespace

Core* Core::current() { return g_current; }

Core::Core(MachineConfig config)
    : config_(std::move(config)),
      vga_(config_.simd),
      disk_(config_.data_directory.empty() ? config_.directory : config_.data_directory,
            config_.user_directory.empty() ? config_.directory : config_.user_directory),
      memory_(config_.memory_limit_bytes),
      bios_clock_(config_.start_time_of_day_seconds) {
  disk_.set_faults(config_.disk_faults);
  disk_.set_user_only(config_.user_only_files);
  for (auto& v : vectors_) v = iret;
  vectors_[kTimerInterrupt] = bios_timer_interrupt;
  vectors_[kUserTickInterrupt] = bios_user_tick;

  mixer_.add_source(&speaker_);
  mixer_.add_source(&beeper_);
  for (int i = 0; i < 3; ++i) {
    if (config_.hardware.lpt_ports[i] == 0) continue;
    LptDac::Kind kind = LptDac::Kind::kDac;
    if (config_.hardware.stereo_on_one_lpt == i + 1) kind = LptDac::Kind::kStereoOnOne;
    if (config_.hardware.disney_lpt == i + 1) kind = LptDac::Kind::kDisney;
    lpt_[i] = std::make_unique<LptDac>(kind);
    mixer_.add_source(lpt_[i].get());
  }
  if (config_.hardware.sound_blaster_base != 0) {
    sound_blaster_ = std::make_unique<SoundBlaster>();
    mixer_.add_source(sound_blaster_.get());
  }

  map_ports();

  // The machine comes up in text mode, in the display period of frame 0.
  vga_.set_bios_mode(3);
  traced_show_ = ShowEvent{vga_.latched_start(), vga_.latched_pan()};
  clock_.start(vga_.refresh_hz());
}

// The port map of the machine, the one place that says which device answers which port. A later
// entry takes the ports of an earlier one, so where configured sound devices overlap each other or
// the board, the board's devices win, then the lower printer port, then the Sound Blaster.
void Core::map_ports() {
  if (sound_blaster_) {
    uint16_t base = config_.hardware.sound_blaster_base;
    sound_blaster_ports_ = std::make_unique<SoundDevicePorts<SoundBlaster>>(*sound_blaster_, base,
                                                                            sound_listener());
    ports_.map(base, base + 0x0Fu, *sound_blaster_ports_);
  }
  for (int i = 2; i >= 0; --i) {
    if (!lpt_[i]) continue;
    uint16_t base = config_.hardware.lpt_ports[i];
    lpt_ports_[i] = std::make_unique<SoundDevicePorts<LptDac>>(*lpt_[i], base, sound_listener());
    ports_.map(base, base + 2u, *lpt_ports_[i]);
  }
  ports_.map(kSystemControlPort, kSystemControlPort, timer_ports_);
  ports_.map(kPitChannel0Port, kPitControlPort, timer_ports_);
  ports_.map(kPicCommandPort, kPicMaskPort, pic_ports_);
  // The VGA: attribute, misc output, sequencer, DAC and graphics controller, and the CRTC.
  ports_.map(vga::port::kAttribute, vga::port::kGcData, vga_);
  ports_.map(vga::port::kCrtcIndex, vga::port::kCrtcData, vga_);
}

void Core::set_host(Host* host) {
  host_ = host ? host : &null_host_;
  waits_.set_host(host_);
}

// ---- Running ---------------------------------------------------------------------------------

int Core::run(const std::function<int()>& program) {
  CurrentScope scope(this, g_current);
  int status = 0;
  try {
    status = program();
  } catch (const ProgramExit& exit) {
    status = exit.status;
  } catch (...) {
    // The program crashed: what it was writing must not replace anything.
    files_.close_all(false);
    clock_.end_run();
    throw;
  }
  // Program exit closes its files as the run-time library does.
  files_.close_all(true);
  clock_.end_run();
  render_audio();
  trace(ExitEvent{status});
  return status;
}

// ---- The clock's calls -------------------------------------------------------------------------

void Core::retrace_started(uint64_t frame) {
  vga_.latch_display_start();
  trace_frame_state();
  host_->on_frame(frame);
}

void Core::timer_interrupt() {
  InterruptHandler handler = vectors_[kTimerInterrupt];
  if (handler) handler();
}

void Core::trace_frame_state() {
  // The shown size: pixels of the graphics mode, or of the character cells (720 x 400) in text.
  ModeEvent mode{vga_.text_mode(), vga_.shown_width(), vga_.shown_height()};
  if (!traced_mode_ || *traced_mode_ != mode) {
    traced_mode_ = mode;
    trace(mode);
  }
  ShowEvent show{vga_.latched_start(), vga_.latched_pan()};
  if (show != traced_show_) {
    traced_show_ = show;
    trace(show);
  }
}

// ---- Ports and memory -------------------------------------------------------------------------

uint8_t Core::port_in(uint16_t port) {
  // Input status 1 is read through the wait detector, never through the bus.
  if (port == vga::port::kInputStatus1) return vga_.read_input_status(waits_.status_read());
  waits_.note_access();
  return ports_.read(port);
}

void Core::port_out(uint16_t port, uint8_t value) {
  waits_.note_access();
  ports_.write(port, value);
}

void Core::port_out_block(uint16_t port, const uint8_t* data, uint32_t count) {
  waits_.note_access();
  ports_.write_block(port, data, count);
}

void Core::port_in_block(uint16_t port, uint8_t* data, uint32_t count) {
  if (port == vga::port::kInputStatus1) {
    // Each read is a read of the status port, with its wait rules.
    for (uint32_t i = 0; i < count; ++i) data[i] = port_in(port);
    return;
  }
  waits_.note_access();
  ports_.read_block(port, data, count);
}

uint8_t Core::vmem_read(uint16_t offset) {
  waits_.note_access();
  return vga_.mem_read(offset);
}

void Core::vmem_write(uint16_t offset, uint8_t value) {
  waits_.note_access();
  vga_.mem_write(offset, value);
}

// ---- Sound ------------------------------------------------------------------------------------

void Core::speaker_changed() {
  int hz = speaker_.tone_hz();
  if (hz == traced_tone_hz_) return;
  traced_tone_hz_ = hz;
  trace(ToneEvent{hz});
}

void Core::bell() {
  render_audio();
  beeper_.start(clock_.now());
  trace(BellEvent{});
}

void Core::take_audio(std::vector<int16_t>& out) {
  render_audio();
  mixer_.take(out);
}

// ---- Display ------------------------------------------------------------------------------------

void Core::render_shown_frame(ShownFrame& out, bool cursor_on) const {
  if (vga_.text_mode()) {
    out.text_mode = true;
    out.width = TextConsole::kPixelWidth;
    out.height = TextConsole::kPixelHeight;
    out.rgb.resize(static_cast<size_t>(out.width) * out.height);
    console_.render(out.rgb.data(), kTextFont8x16, true, cursor_on);
    return;
  }
  out.text_mode = false;
  out.width = vga_.shown_width();
  out.height = vga_.shown_height();
  vga_.render(out.rgb);
  out.rgb.resize(static_cast<size_t>(out.width) * out.height);
}

bool Core::take_display_changed() {
  bool changed = vga_.changed || console_.changed;
  vga_.changed = false;
  console_.changed = false;
  return changed;
}

}  // namespace kbpc
