// The services of the virtual PC as the program sees them: I/O ports, the VGA memory window,
// BIOS and DOS services, the text console, the keyboard and the C run-time pieces the program
// uses. Every call goes to the machine that is current on this thread (see machine.h); the
// program never sees the Machine class itself.
//
// Time moves only while the program waits: polling port 3DAh, reading a key with none waiting,
// or testing for a key and then waiting for a retrace. Interrupts that fall due meanwhile run on
// the program's own thread before the wait returns, never inside another handler.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "platform/pc_ports.h"
#include "platform/vga_registers.h"

// ---- I/O ports ------------------------------------------------------------------------------
uint8_t port_in(uint16_t port);
void port_out(uint16_t port, uint8_t value);
// A 16-bit OUT: the low byte goes to `port`, the high byte to `port + 1` (index/data pairs).
void port_out16(uint16_t port, uint16_t value);

// ---- Video memory, segment A000h --------------------------------------------------------------
// Offsets wrap at 64 KB, as the segment does. Every access goes through the VGA's planar logic
// (map mask, read map select, bit mask and latches); see vmem.h for the string operations.
uint8_t vmem_read(uint16_t offset);
void vmem_write(uint16_t offset, uint8_t value);

// ---- CPU ------------------------------------------------------------------------------------
// CLI / STI. While interrupts are disabled no handler runs, even when the program waits.
void cpu_disable_interrupts();
void cpu_enable_interrupts();

// ---- Interrupt vectors (DOS services 25h and 35h) ---------------------------------------------
// A handler is a plain function. It is called with interrupts disabled; to chain to the previous
// handler it simply calls it. The BIOS handler of interrupt 8 counts the time of day, calls
// interrupt 1Ch and acknowledges the interrupt controller (20h to port 20h).
using InterruptHandler = void (*)();
InterruptHandler dos_get_vector(uint8_t number);
void dos_set_vector(uint8_t number, InterruptHandler handler);

// ---- BIOS -------------------------------------------------------------------------------------
// Video service 0: mode 3 (80 x 25 colour text, screen cleared, cursor at the top left) or
// mode 13h (320 x 200 x 256, the register set that the Mode X library starts from).
void bios_set_video_mode(uint8_t mode);
// Video service 1130h: selector 3 gives the 8 x 8 glyphs of codes 0-127, selector 4 those of
// codes 128-255, 8 bytes a glyph, bit 7 the leftmost pixel. Other selectors give nullptr.
const uint8_t* bios_get_rom_font(uint8_t selector);
// A word of the BIOS data area, segment 40h (for instance the printer ports at 8, 10 and 12).
uint16_t bios_data_word(uint16_t offset);
// Clock service 2 of interrupt 1Ah: the real-time clock, in BCD.
struct RtcTime {
  uint8_t hours_bcd;
  uint8_t minutes_bcd;
  uint8_t seconds_bcd;
};
RtcTime bios_read_rtc();

// ---- Keyboard (the C run-time's kbhit and getch over BIOS service 16h) ------------------------
// key_waiting: is a key (or the second byte of an extended key) waiting?
// key_read: the next key without echo; waits when none is waiting. A key without a character
// gives 0 and then, on the next call, its scan code.
bool key_waiting();
uint8_t key_read();
// The characters key_read gives for the keys the program handles by name are in pc_ports.h
// (kKeyEnter, kKeyEscape, kKeyBackspace, kKeyTab).

// ---- Text console (conio) -----------------------------------------------------------------------
// Colours are the 16 text colours; positions are 1-based columns 1-80 and rows 1-25.
void con_set_background(uint8_t colour);
void con_set_text_colour(uint8_t colour);
void con_clear();  // the whole screen in the background colour, cursor at 1,1
void con_goto(int column, int row);
void con_putch(char c);  // at the cursor in the current colours; 7 sounds the bell

// ---- DOS ----------------------------------------------------------------------------------------
// Find first (service 4Eh) with attribute 0: true only for a normal file (not a directory).
// Names are matched whatever their case on the host disk.
bool dos_find_first(const char* name);

// Buffered binary files, as the C run-time's fopen/fgetc/fread/getw/putw/fclose.
// Modes "rb" and "wb". A file created with "wb" gets the upper-case name it was asked for and
// appears under that name only when it is closed (written beside it, then renamed into place).
struct DosFile;
DosFile* dos_fopen(const char* name, const char* mode);  // nullptr when it cannot be opened
int dos_fgetc(DosFile* handle);                          // -1 at the end
size_t dos_fread(void* buffer, size_t size, size_t count, DosFile* handle);
int dos_getw(DosFile* handle);  // 16-bit little-endian; -1 at the end
int dos_fputc(int c, DosFile* handle);
int dos_putw(int word, DosFile* handle);  // 16-bit little-endian
int dos_fclose(DosFile* handle);

// Far memory (service 48h/49h/4Ah). nullptr when the block does not fit under the limit.
void* dos_alloc(uint32_t bytes);
void* dos_resize(void* block,
                 uint32_t bytes);  // keeps the contents; nullptr on failure, block kept
void dos_free(void* block);

// Time of day (services 2Ch and 2Dh).
struct DosTime {
  uint8_t hour;
  uint8_t minute;
  uint8_t second;
  uint8_t hundredths;
};
DosTime dos_get_time();
void dos_set_time(const DosTime& time);

// Standard output: written at the text cursor (scrolling at the bottom line) and also to the
// process's own standard output, unbuffered.
void dos_write_stdout(const char* text);

// Ends the program with a status (service 4Ch). Unwinds to the front end; never returns.
[[noreturn]] void dos_exit(int status);

// ---- Host notes ---------------------------------------------------------------------------------
// A note to whoever runs the PC: a name, a few numbers and a text, handed on to the host as they
// are (a NoteEvent, stamped with the clock). The PC has no device behind it: a note takes no time
// and does not count as work between two reads of the input status port, so a program runs frame
// for frame, tone for tone and key for key the same with its notes as without them.
void host_note(const char* name, std::initializer_list<int32_t> values, const char* text = "");

// ---- C run-time ---------------------------------------------------------------------------------
// The pseudo-random generator: state = state * 22695477 + 1, result = bits 16 to 30 (0-32767).
void rt_srand(uint32_t seed);
int rt_rand();
// time(): seconds since 1 January 1970 of the machine's date and time of day (the date is a
// fixed setting of the machine; the time of day is the BIOS count). The program's seeds use it.
uint32_t rt_time();
// sound(hz) and nosound(): a square wave on the speaker through timer channel 2 (control B6h,
// divisor 1193181 / hz) and the speaker gate; a frequency of 18 Hz or less is ignored.
void rt_sound(unsigned frequency_hz);
void rt_nosound();
