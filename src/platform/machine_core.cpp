#include "platform/machine_core.h"

#include <algorithm>

#include "platform/fonts.h"

namespace kbpc {

namespace {

thread_local Core* g_current = nullptr;

// 1 January 2026, 00:00:00, in seconds since 1970: the machine's fixed date.
constexpr uint32_t kEpochOfStartDate = 1767225600;

// The vertical retrace takes this share of a frame (bit 3 of 3DAh set).
constexpr int64_t kRetracePercent = 4;

void iret() {}

// Interrupt 8 of the BIOS: counts the time of day, calls interrupt 1Ch, acknowledges the
// interrupt controller.
void bios_timer_interrupt() {
  Core* core = Core::current();
  if (!core) return;
  core->bios_timer_tick();
  InterruptHandler user_tick = core->vector(0x1C);
  if (user_tick) user_tick();
  core->port_out(0x20, 0x20);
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
      disk_(config_.directory),
      memory_(config_.memory_limit_bytes),
      bios_clock_(config_.start_time_of_day_seconds) {
  for (auto& v : vectors_) v = iret;
  vectors_[0x08] = bios_timer_interrupt;
  vectors_[0x1C] = bios_user_tick;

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

  // The machine comes up in text mode, in the display period of frame 0.
  vga_.set_bios_mode(3);
  traced_start_ = vga_.latched_start();
  traced_pan_ = vga_.latched_pan();
  int hz = std::max(1, vga_.refresh_hz());
  next_retrace_start_ = kPitHz / hz;
  frame_remainder_ = kPitHz % hz;
}

Core::~Core() {
  for (auto& file : open_files_) {
    if (file->file) file->file->abandon();
  }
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
    for (auto& file : open_files_) {
      if (file->file) file->file->abandon();
    }
    open_files_.clear();
    handler_depth_ = 0;
    interrupts_enabled_ = true;
    stop_requested_ = false;
    throw;
  }
  // Program exit closes its files as the run-time library does.
  for (auto& file : open_files_) {
    if (file->file) file->file->close();
  }
  open_files_.clear();
  handler_depth_ = 0;
  interrupts_enabled_ = true;
  stop_requested_ = false;
  render_audio();
  trace(ExitEvent{status});
  return status;
}

void Core::request_stop(int status) {
  stop_requested_ = true;
  stop_status_ = status;
}

void Core::check_stop() {
  if (stop_requested_) {
    stop_requested_ = false;
    throw ProgramExit{stop_status_};
  }
}

// ---- The clock -------------------------------------------------------------------------------

void Core::move_clock(int64_t t) {
  if (t <= now_) return;
  // Timer edges in (now_, t] latch IRQ0; several edges while it is held back merge into one.
  if (pit_.next_rising_edge(0, now_) <= t) pic_.raise(0);
  now_ = t;
}

int64_t Core::next_interrupt_time() const {
  if (handler_depth_ > 0 || !interrupts_enabled_) return Pit::kNever;
  if (pic_.pending() == 0) return now_;
  if ((pic_.mask() & 1) || (pic_.in_service() & 1)) return Pit::kNever;
  return pit_.next_rising_edge(0, now_);
}

// Moves the clock to `target`, starting each frame and running each interrupt that falls due on
// the way, in time order (a frame first when both fall on the same tick). A handler that waits
// may carry the clock past the target; what falls due after that waits for the next wait, so
// that the program between two interrupts always gets on.
void Core::advance_to(int64_t target) {
  for (;;) {
    check_stop();
    int64_t limit = target;
    int64_t frame_at = next_retrace_start_;
    int64_t irq_at = next_interrupt_time();
    if (frame_at <= limit && frame_at <= irq_at) {
      move_clock(frame_at);
      start_retrace();
      continue;
    }
    if (irq_at <= limit) {
      move_clock(std::max(now_, irq_at));
      if (pic_.pending() == 0) deliver_irq0();
      continue;
    }
    break;
  }
  move_clock(target);
}

void Core::deliver_irq0() {
  pic_.acknowledge(0);
  struct HandlerScope {
    Core& core;
    bool saved_if;
    explicit HandlerScope(Core& c) : core(c), saved_if(c.interrupts_enabled_) {
      ++core.handler_depth_;
      core.interrupts_enabled_ = false;
    }
    ~HandlerScope() {
      --core.handler_depth_;
      core.interrupts_enabled_ = saved_if;  // IRET restores the flags
    }
  } scope(*this);
  InterruptHandler handler = vectors_[0x08];
  if (handler) handler();
}

void Core::start_retrace() {
  host_->on_frame_end(frame_);
  ++frame_;
  int hz = std::max(1, vga_.refresh_hz());
  int64_t span = kPitHz + frame_remainder_;
  int64_t period = span / hz;
  frame_remainder_ = span % hz;
  retrace_end_ = now_ + std::max<int64_t>(1, period * kRetracePercent / 100);
  next_retrace_start_ = now_ + period;
  vga_.latch_display_start();
  trace_frame_state();
  host_->on_frame(frame_);
}

void Core::trace_frame_state() {
  // The shown size: pixels of the graphics mode, or of the character cells (720 x 400) in text.
  bool text = vga_.text_mode();
  int w = vga_.shown_width();
  int h = vga_.shown_height();
  if (!traced_mode_valid_ || text != traced_text_ || w != traced_w_ || h != traced_h_) {
    traced_mode_valid_ = true;
    traced_text_ = text;
    traced_w_ = w;
    traced_h_ = h;
    trace(ModeEvent{text, w, h});
  }
  uint32_t start = vga_.latched_start();
  uint8_t pan = vga_.latched_pan();
  if (start != traced_start_ || pan != traced_pan_) {
    traced_start_ = start;
    traced_pan_ = pan;
    trace(ShowEvent{start, pan});
  }
}

void Core::wait_one_frame() { advance_to(next_retrace_start_); }

uint8_t Core::read_input_status() {
  bool repeat = status_read_valid_ && status_read_io_ == io_count_ &&
                in_retrace() == last_status_retrace_;
  if (repeat) {
    // The program polls for the retrace bit to change: move the clock to that change at once.
    if (polled_) {
      polled_ = false;
      host_->on_input_wait(false);
    }
    check_stop();
    advance_to(in_retrace() ? retrace_end_ : next_retrace_start_);
  } else if (status_read_valid_) {
    // A read after other work: it takes about a microsecond, so that any polling loop moves on.
    advance_to(now_ + 1);
  }
  bool retrace = in_retrace();
  uint8_t value = vga_.read_input_status(retrace);
  status_read_valid_ = true;
  last_status_retrace_ = retrace;
  status_read_io_ = io_count_;
  return value;
}

// ---- Ports and memory -------------------------------------------------------------------------

uint8_t Core::port_in(uint16_t port) {
  if (port == 0x3DA) return read_input_status();
  ++io_count_;
  if ((port >= 0x3C0 && port <= 0x3CF) || port == 0x3D4 || port == 0x3D5) {
    return vga_.port_read(port);
  }
  if (port == 0x20 || port == 0x21) return pic_.read(port);
  if (port >= 0x40 && port <= 0x43) return port == 0x43 ? 0xFF : pit_.read(port, now_);
  if (port == 0x61) {
    refresh_toggle_ ^= 0x10;  // the refresh bit flips on every read, so that delay loops end
    return static_cast<uint8_t>((port61_ & 0x0F) | refresh_toggle_ |
                                (pit_.output_high(2, now_) ? 0x20 : 0));
  }
  for (int i = 0; i < 3; ++i) {
    uint16_t base = config_.hardware.lpt_ports[i];
    if (lpt_[i] && port >= base && port <= base + 2) return lpt_[i]->read(port - base);
  }
  uint16_t sb = config_.hardware.sound_blaster_base;
  if (sound_blaster_ && port >= sb && port <= sb + 0x0F) return sound_blaster_->read(port - sb);
  return 0xFF;
}

void Core::port_out(uint16_t port, uint8_t value) {
  ++io_count_;
  if ((port >= 0x3C0 && port <= 0x3CF) || port == 0x3D4 || port == 0x3D5) {
    vga_.port_write(port, value);
    return;
  }
  if (port == 0x20 || port == 0x21) {
    pic_.write(port, value);
    return;
  }
  if (port >= 0x40 && port <= 0x43) {
    bool channel2 = port == 0x42 || (port == 0x43 && (value >> 6) == 2);
    if (channel2) render_audio();
    pit_.write(port, value, now_);
    if (channel2) {
      const Pit::Channel& ch = pit_.channel(2);
      if (ch.counting && !ch.awaiting_high) update_tone_trace();
    }
    return;
  }
  if (port == 0x61) {
    render_audio();
    port61_ = value;
    pit_.set_gate(2, (value & 1) != 0, now_);
    speaker_.set_data((value & 2) != 0);
    update_tone_trace();
    return;
  }
  for (int i = 0; i < 3; ++i) {
    uint16_t base = config_.hardware.lpt_ports[i];
    if (lpt_[i] && port >= base && port <= base + 2) {
      render_audio();
      lpt_[i]->write(port - base, value);
      return;
    }
  }
  uint16_t sb = config_.hardware.sound_blaster_base;
  if (sound_blaster_ && port >= sb && port <= sb + 0x0F) {
    render_audio();
    sound_blaster_->write(port - sb, value);
    return;
  }
}

uint8_t Core::vmem_read(uint16_t offset) {
  ++io_count_;
  return vga_.mem_read(offset);
}

void Core::vmem_write(uint16_t offset, uint8_t value) {
  ++io_count_;
  vga_.mem_write(offset, value);
}

// ---- Sound ------------------------------------------------------------------------------------

void Core::update_tone_trace() {
  int hz = speaker_.tone_hz();
  if (hz == traced_tone_hz_) return;
  traced_tone_hz_ = hz;
  trace(ToneEvent{hz});
}

void Core::bell() {
  render_audio();
  beeper_.start(now_);
  trace(BellEvent{});
}

void Core::take_audio(std::vector<int16_t>& out) {
  render_audio();
  mixer_.take(out);
}

// ---- BIOS ---------------------------------------------------------------------------------------

void Core::set_video_mode(uint8_t mode) {
  if (mode != 0x03 && mode != 0x13) return;  // the modes this VGA's BIOS offers
  vga_.set_bios_mode(mode);
  if (mode == 0x03) console_.reset();
}

const uint8_t* Core::rom_font(uint8_t selector) const {
  if (selector == 3) return kRomFont8x8;
  if (selector == 4) return kRomFont8x8 + 128 * 8;
  return nullptr;
}

uint16_t Core::bios_data_word(uint16_t offset) const {
  switch (offset) {
    case 0x08: return config_.hardware.lpt_ports[0];
    case 0x0A: return config_.hardware.lpt_ports[1];
    case 0x0C: return config_.hardware.lpt_ports[2];
    case 0x6C: return static_cast<uint16_t>(bios_clock_.ticks() & 0xFFFF);
    case 0x6E: return static_cast<uint16_t>(bios_clock_.ticks() >> 16);
    default: return 0;
  }
}

RtcTime Core::read_rtc() const {
  ClockTime t = bios_clock_.rtc_time(now_);
  auto bcd = [](uint8_t v) { return static_cast<uint8_t>(((v / 10) << 4) | (v % 10)); };
  return RtcTime{bcd(t.hour), bcd(t.minute), bcd(t.second)};
}

// ---- Keyboard ---------------------------------------------------------------------------------

bool Core::key_waiting() {
  if (keyboard_.waiting()) {
    polled_ = false;  // the key is found: the program waits for input no longer
    return true;
  }
  if (key_test_none_valid_ && key_test_none_time_ == now_ && key_test_none_io_ == io_count_) {
    // Testing again and again with nothing done in between: the program waits for a key.
    host_->on_input_wait(false);
    check_stop();
    if (!keyboard_.waiting()) wait_one_frame();
    if (keyboard_.waiting()) {
      polled_ = false;
      return true;
    }
  }
  polled_ = true;
  key_test_none_valid_ = true;
  key_test_none_time_ = now_;
  key_test_none_io_ = io_count_;
  return false;
}

uint8_t Core::key_read() {
  // A read ends any wait for input that an earlier key test began: the retrace waits after it
  // (a tune, a fade) are not waits for a key.
  polled_ = false;
  while (!keyboard_.waiting()) {
    check_stop();
    host_->on_input_wait(true);
    check_stop();
    if (keyboard_.waiting()) break;
    wait_one_frame();
  }
  uint8_t code = keyboard_.read();
  trace(KeyEvent{code});
  return code;
}

// ---- Console and standard output ---------------------------------------------------------------

void Core::con_putch(char c) {
  if (console_.putch(static_cast<uint8_t>(c)) == TextConsole::Output::kBell) bell();
}

void Core::write_stdout(const char* text) {
  if (!text || !*text) return;
  std::string s(text);
  for (unsigned char c : s) {
    if (console_.tty_write(c) == TextConsole::Output::kBell) bell();
  }
  host_->on_stdout(s);
  trace(StdoutEvent{std::move(s)});
}

// ---- DOS ----------------------------------------------------------------------------------------

bool Core::find_first(const char* name) const { return name && disk_.find_first(name); }

DosFile* Core::fopen(const char* name, const char* mode) {
  std::string n = name ? name : "";
  std::string m = mode ? mode : "";
  std::unique_ptr<DosDisk::File> opened = (name && mode) ? disk_.open(n, m) : nullptr;
  trace(FileEvent{n, m, opened != nullptr});
  if (!opened) return nullptr;
  auto handle = std::make_unique<DosFile>();
  handle->file = std::move(opened);
  DosFile* raw = handle.get();
  open_files_.push_back(std::move(handle));
  return raw;
}

std::vector<std::unique_ptr<DosFile>>::iterator Core::find_open(DosFile* handle) {
  return std::find_if(open_files_.begin(), open_files_.end(),
                      [handle](const std::unique_ptr<DosFile>& f) { return f.get() == handle; });
}

DosDisk::File* Core::file(DosFile* handle) {
  auto it = find_open(handle);
  return it == open_files_.end() ? nullptr : (*it)->file.get();
}

int Core::fclose(DosFile* handle) {
  auto it = find_open(handle);
  if (it == open_files_.end()) return -1;
  bool ok = (*it)->file->close();
  open_files_.erase(it);
  return ok ? 0 : -1;
}

DosTime Core::get_time() const {
  ClockTime t = bios_clock_.dos_time();
  return DosTime{t.hour, t.minute, t.second, t.hundredths};
}

void Core::set_time(const DosTime& time) {
  bios_clock_.set_dos_time(ClockTime{time.hour, time.minute, time.second, time.hundredths});
}

// ---- Run-time library ---------------------------------------------------------------------------

void Core::srand(uint32_t seed) {
  rng_ = seed;
  trace(SeedEvent{seed});
}

int Core::rand() {
  rng_ = rng_ * 22695477u + 1u;
  return static_cast<int>((rng_ >> 16) & 0x7FFF);
}

uint32_t Core::time_seconds() const {
  return kEpochOfStartDate + bios_clock_.days() * 86400u + bios_clock_.dos_seconds_of_day();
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

void Core::trace(const TraceEvent& event) { host_->on_trace(frame_, event); }

}  // namespace kbpc
