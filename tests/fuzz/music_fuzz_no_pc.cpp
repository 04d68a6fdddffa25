// The fuzzer drives the player through its in-memory entry points only, without the virtual PC.
// The PC services the player's other paths name are not linked; reaching one is a finding.
#include "platform/pc.h"

uint8_t port_in(uint16_t) { __builtin_trap(); }
void port_out(uint16_t, uint8_t) { __builtin_trap(); }
void cpu_enable_interrupts() { __builtin_trap(); }
InterruptHandler dos_get_vector(uint8_t) { __builtin_trap(); }
void dos_set_vector(uint8_t, InterruptHandler) { __builtin_trap(); }
uint16_t bios_data_word(uint16_t) { __builtin_trap(); }
RtcTime bios_read_rtc() { __builtin_trap(); }
DosFile* dos_fopen(const char*, const char*) { __builtin_trap(); }
size_t dos_fread(void*, size_t, size_t, DosFile*) { __builtin_trap(); }
int dos_fclose(DosFile*) { __builtin_trap(); }
void* dos_alloc(uint32_t) { __builtin_trap(); }
void* dos_resize(void*, uint32_t) { __builtin_trap(); }
void dos_free(void*) { __builtin_trap(); }
void dos_set_time(const DosTime&) { __builtin_trap(); }
