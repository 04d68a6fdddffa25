// The program's services: each goes to the machine that runs the program on this thread.
#include "platform/pc.h"

#include <cstdio>
#include <cstdlib>

#include "platform/machine_core.h"
#include "platform/vmem.h"

namespace {

kbpc::Core& current_core() {
  kbpc::Core* core = kbpc::Core::current();
  if (!core) {
    std::fprintf(stderr, "kalibagi: a PC service was called outside Machine::run\n");
    std::abort();
  }
  return *core;
}

// Every service is work done between two reads of the input status port, so that a retrace
// poll after it is never taken for a repeat of the poll before it. Only the port read itself
// and the key test (whose own repeat rule needs to see nothing in between) leave no mark.
kbpc::Core& bus() {
  kbpc::Core& core = current_core();
  core.note_access();
  return core;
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
  kbpc::Core& core = bus();
  core.port_out(port, static_cast<uint8_t>(value & 0xFF));
  core.port_out(static_cast<uint16_t>(port + 1), static_cast<uint8_t>(value >> 8));
}

uint8_t vmem_read(uint16_t offset) { return bus().vmem_read(offset); }
void vmem_write(uint16_t offset, uint8_t value) { bus().vmem_write(offset, value); }

// The string operations of vmem.h reach the VGA directly; each counts as an access (through
// bus()), separating two reads of the input status port as any access does.
kbpc::Vga* vmem_device() { return &bus().vga(); }

void cpu_disable_interrupts() { bus().set_interrupts(false); }
void cpu_enable_interrupts() { bus().set_interrupts(true); }

InterruptHandler dos_get_vector(uint8_t number) { return bus().vector(number); }
void dos_set_vector(uint8_t number, InterruptHandler handler) { bus().set_vector(number, handler); }

void bios_set_video_mode(uint8_t mode) { bus().set_video_mode(mode); }
const uint8_t* bios_get_rom_font(uint8_t selector) { return bus().rom_font(selector); }
uint16_t bios_data_word(uint16_t offset) { return bus().bios_data_word(offset); }
RtcTime bios_read_rtc() { return bus().read_rtc(); }

bool key_waiting() { return current_core().key_waiting(); }
uint8_t key_read() { return bus().key_read(); }

void con_set_background(uint8_t colour) { bus().con_set_background(colour); }
void con_set_text_colour(uint8_t colour) { bus().con_set_text_colour(colour); }
void con_clear() { bus().con_clear(); }
void con_goto(int column, int row) { bus().con_goto(column, row); }
void con_putch(char c) { bus().con_putch(c); }

bool dos_find_first(const char* name) { return bus().find_first(name); }

DosFile* dos_fopen(const char* name, const char* mode) { return bus().fopen(name, mode); }

int dos_fgetc(DosFile* handle) {
  kbpc::DosDisk::File* f = bus().file(handle);
  return f ? f->get() : -1;
}

size_t dos_fread(void* buffer, size_t size, size_t count, DosFile* handle) {
  kbpc::DosDisk::File* f = bus().file(handle);
  if (!f || !buffer || size == 0 || count == 0) return 0;
  if (count > static_cast<size_t>(-1) / size) return 0;
  return f->read(buffer, size * count) / size;
}

int dos_getw(DosFile* handle) {
  kbpc::DosDisk::File* f = bus().file(handle);
  if (!f) return -1;
  int low = f->get();
  if (low < 0) return -1;
  int high = f->get();
  if (high < 0) return -1;
  return low | (high << 8);
}

int dos_fputc(int c, DosFile* handle) {
  kbpc::DosDisk::File* f = bus().file(handle);
  return f ? f->put(c) : -1;
}

int dos_putw(int word, DosFile* handle) {
  kbpc::DosDisk::File* f = bus().file(handle);
  if (!f) return -1;
  if (f->put(word & 0xFF) < 0 || f->put((word >> 8) & 0xFF) < 0) return -1;
  return word & 0xFFFF;
}

int dos_fclose(DosFile* handle) { return bus().fclose(handle); }

void* dos_alloc(uint32_t bytes) { return bus().memory().allocate(bytes); }
void* dos_resize(void* block, uint32_t bytes) { return bus().memory().resize(block, bytes); }
void dos_free(void* block) { bus().memory().release(block); }

DosTime dos_get_time() { return bus().get_time(); }
void dos_set_time(const DosTime& time) { bus().set_time(time); }

void dos_write_stdout(const char* text) { bus().write_stdout(text); }

void dos_exit(int status) {
  bus();  // outside a run there is nothing to end
  throw kbpc::ProgramExit{status};
}

void rt_srand(uint32_t seed) { bus().srand(seed); }
int rt_rand() { return bus().rand(); }
uint32_t rt_time() { return bus().time_seconds(); }

void rt_sound(unsigned frequency_hz) {
  if (frequency_hz <= 18) return;
  kbpc::Core& core = bus();
  unsigned divisor = 1193181u / frequency_hz;
  core.port_out(0x43, 0xB6);
  core.port_out(0x42, static_cast<uint8_t>(divisor & 0xFF));
  core.port_out(0x42, static_cast<uint8_t>(divisor >> 8));
  core.port_out(0x61, core.port_in(0x61) | 0x03);
}

void rt_nosound() {
  kbpc::Core& core = bus();
  core.port_out(0x61, core.port_in(0x61) & 0xFC);
}
