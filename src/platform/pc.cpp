// The program's services: each works on the parts of the machine that runs the program on this
// thread (machine_core.h).
#include "platform/pc.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/fonts.h"
#include "platform/machine_core.h"
#include "platform/vmem.h"

namespace {

using kbpc::Core;

// 1 January 2026, 00:00:00, in seconds since 1970: the machine's fixed date.
constexpr uint32_t kEpochOfStartDate = 1767225600;

Core& current_core() {
  Core* core = Core::current();
  if (!core) {
    std::fprintf(stderr,
                 "kalibagi: kesalahan internal: layanan PC dipanggil di luar Machine::run\n");
    std::abort();
  }
  return *core;
}

// Every service is work done between two reads of the input status port, so that a retrace
// poll after it is never taken for a repeat of the poll before it (wait_detector.h, rule 1).
// Only the port read itself and the key test leave no mark.
Core& bus() {
  Core& core = current_core();
  core.waits().note_access();
  return core;
}

void console_output(Core& core, kbpc::TextConsole::Output output) {
  if (output == kbpc::TextConsole::Output::kBell) core.bell();
}

}  // namespace

uint8_t port_in(uint16_t port) { return current_core().port_in(port); }
void port_out(uint16_t port, uint8_t value) { bus().port_out(port, value); }
void port_outsb(uint16_t port, const uint8_t* data, uint32_t count) {
  bus().port_out_block(port, data, count);
}
void port_insb(uint16_t port, uint8_t* data, uint32_t count) {
  current_core().port_in_block(port, data, count);
}
void port_out16(uint16_t port, uint16_t value) {
  Core& core = bus();
  core.port_out(port, static_cast<uint8_t>(value & 0xFF));
  core.port_out(static_cast<uint16_t>(port + 1), static_cast<uint8_t>(value >> 8));
}

uint8_t vmem_read(uint16_t offset) { return bus().vmem_read(offset); }
void vmem_write(uint16_t offset, uint8_t value) { bus().vmem_write(offset, value); }

// The string operations of vmem.h reach the VGA directly; each counts as an access (through
// bus()), separating two reads of the input status port as any access does.
kbpc::Vga* vmem_device() { return &bus().vga(); }

void cpu_disable_interrupts() { bus().clock().set_interrupts(false); }
void cpu_enable_interrupts() { bus().clock().set_interrupts(true); }

InterruptHandler dos_get_vector(uint8_t number) { return bus().vector(number); }
void dos_set_vector(uint8_t number, InterruptHandler handler) { bus().vector(number) = handler; }

// ---- BIOS -------------------------------------------------------------------------------------

void bios_set_video_mode(uint8_t mode) {
  Core& core = bus();
  if (mode != 0x03 && mode != 0x13) return;  // the modes this VGA's BIOS offers
  core.vga().set_bios_mode(mode);
  if (mode == 0x03) core.console().reset();
}

const uint8_t* bios_get_rom_font(uint8_t selector) {
  bus();
  if (selector == 3) return kbpc::kRomFont8x8;
  if (selector == 4) return kbpc::kRomFont8x8 + 128 * 8;
  return nullptr;
}

uint16_t bios_data_word(uint16_t offset) {
  Core& core = bus();
  const kbpc::BiosClock& clock = core.bios_clock();
  switch (offset) {
    case 0x08: return core.hardware().lpt_ports[0];
    case 0x0A: return core.hardware().lpt_ports[1];
    case 0x0C: return core.hardware().lpt_ports[2];
    case 0x6C: return static_cast<uint16_t>(clock.ticks() & 0xFFFF);
    case 0x6E: return static_cast<uint16_t>(clock.ticks() >> 16);
    default: return 0;
  }
}

RtcTime bios_read_rtc() {
  Core& core = bus();
  kbpc::ClockTime t = core.bios_clock().rtc_time(core.clock().now());
  auto bcd = [](uint8_t v) { return static_cast<uint8_t>(((v / 10) << 4) | (v % 10)); };
  return RtcTime{bcd(t.hour), bcd(t.minute), bcd(t.second)};
}

// ---- Keyboard ---------------------------------------------------------------------------------

bool key_waiting() { return current_core().waits().key_test(); }

uint8_t key_read() {
  Core& core = bus();
  core.waits().wait_for_key();
  uint8_t code = core.keyboard().read();
  core.trace(kbpc::KeyEvent{code});
  return code;
}

// ---- Text console and standard output ----------------------------------------------------------

void con_set_background(uint8_t colour) { bus().console().set_background(colour); }
void con_set_text_colour(uint8_t colour) { bus().console().set_text_colour(colour); }
void con_clear() { bus().console().clear(); }
void con_goto(int column, int row) { bus().console().go_to(column, row); }

void con_putch(char c) {
  Core& core = bus();
  console_output(core, core.console().putch(static_cast<uint8_t>(c)));
}

void dos_write_stdout(const char* text) {
  Core& core = bus();
  if (!text || !*text) return;
  std::string s(text);
  for (unsigned char c : s) console_output(core, core.console().tty_write(c));
  core.to_stdout(s);
  core.trace(kbpc::StdoutEvent{std::move(s)});
}

// ---- DOS ----------------------------------------------------------------------------------------

bool dos_find_first(const char* name) {
  Core& core = bus();
  return name && core.disk().find_first(name);
}

DosFile* dos_fopen(const char* name, const char* mode) {
  Core& core = bus();
  std::string n = name ? name : "";
  std::string m = mode ? mode : "";
  DosFile* file = (name && mode) ? core.files().open(n, m) : nullptr;
  core.trace(kbpc::FileEvent{n, m, file != nullptr});
  return file;
}

int dos_fgetc(DosFile* handle) {
  kbpc::DosDisk::File* f = bus().files().file(handle);
  return f ? f->get() : -1;
}

size_t dos_fread(void* buffer, size_t size, size_t count, DosFile* handle) {
  kbpc::DosDisk::File* f = bus().files().file(handle);
  if (!f || !buffer || size == 0 || count == 0) return 0;
  if (count > static_cast<size_t>(-1) / size) return 0;
  return f->read(buffer, size * count) / size;
}

int dos_getw(DosFile* handle) {
  kbpc::DosDisk::File* f = bus().files().file(handle);
  if (!f) return -1;
  int low = f->get();
  if (low < 0) return -1;
  int high = f->get();
  if (high < 0) return -1;
  return low | (high << 8);
}

int dos_fputc(int c, DosFile* handle) {
  kbpc::DosDisk::File* f = bus().files().file(handle);
  return f ? f->put(c) : -1;
}

int dos_putw(int word, DosFile* handle) {
  kbpc::DosDisk::File* f = bus().files().file(handle);
  if (!f) return -1;
  if (f->put(word & 0xFF) < 0 || f->put((word >> 8) & 0xFF) < 0) return -1;
  return word & 0xFFFF;
}

int dos_fclose(DosFile* handle) { return bus().files().close(handle); }

void* dos_alloc(uint32_t bytes) { return bus().memory().allocate(bytes); }
void* dos_resize(void* block, uint32_t bytes) { return bus().memory().resize(block, bytes); }
void dos_free(void* block) { bus().memory().release(block); }

DosTime dos_get_time() {
  kbpc::ClockTime t = bus().bios_clock().dos_time();
  return DosTime{t.hour, t.minute, t.second, t.hundredths};
}

void dos_set_time(const DosTime& time) {
  bus().bios_clock().set_dos_time(
      kbpc::ClockTime{time.hour, time.minute, time.second, time.hundredths});
}

void dos_exit(int status) {
  bus();  // outside a run there is nothing to end
  throw kbpc::ProgramExit{status};
}

// ---- Host notes ---------------------------------------------------------------------------------

// No mark for the wait detector and no clock movement: the note is invisible to the program.
void host_note(const char* name, std::initializer_list<int32_t> values, const char* text) {
  Core& core = current_core();
  core.trace(kbpc::NoteEvent{name ? name : "", std::vector<int32_t>(values), text ? text : "",
                             core.clock().now()});
}

// ---- C run-time ---------------------------------------------------------------------------------

void rt_srand(uint32_t seed) {
  Core& core = bus();
  core.random_state() = seed;
  core.trace(kbpc::SeedEvent{seed});
}

int rt_rand() {
  uint32_t& state = bus().random_state();
  state = state * 22695477u + 1u;
  return static_cast<int>((state >> 16) & 0x7FFF);
}

uint32_t rt_time() {
  const kbpc::BiosClock& clock = bus().bios_clock();
  return kEpochOfStartDate + clock.days() * 86400u + clock.dos_seconds_of_day();
}

void rt_sound(unsigned frequency_hz) {
  if (frequency_hz <= 18) return;
  Core& core = bus();
  unsigned divisor = 1193181u / frequency_hz;
  core.port_out(kPitControlPort, 0xB6);
  core.port_out(kPitChannel2Port, static_cast<uint8_t>(divisor & 0xFF));
  core.port_out(kPitChannel2Port, static_cast<uint8_t>(divisor >> 8));
  core.port_out(kSystemControlPort, core.port_in(kSystemControlPort) | 0x03);
}

void rt_nosound() {
  Core& core = bus();
  core.port_out(kSystemControlPort, core.port_in(kSystemControlPort) & 0xFC);
}
