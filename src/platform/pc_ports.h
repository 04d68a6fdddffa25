// The PC's fixed numbers: its port and interrupt numbers, the timer's input clock and the
// characters of the keys the program handles by name, as the program, the virtual PC's devices
// and the front ends all know them (the program reaches them through pc.h).
#pragma once

#include <cstdint>

// Interrupts.
// IRQ0: the BIOS handler counts the time of day and calls the user tick, 18.2 times a second.
constexpr uint8_t kTimerInterrupt = 0x08;
constexpr uint8_t kUserTickInterrupt = 0x1C;

// The interrupt controller (8259).
constexpr uint16_t kPicCommandPort = 0x20;
constexpr uint16_t kPicMaskPort = 0x21;
constexpr uint8_t kEndOfInterrupt = 0x20;  // non-specific, written to the command port

// The timer (8253/8254) and the system control port. The timer's input clock, 1193182 ticks a
// second, is the virtual PC's one unit of time.
constexpr int64_t kPitHz = 1193182;
constexpr uint16_t kPitChannel0Port = 0x40;  // the time-of-day tick (IRQ0)
constexpr uint16_t kPitChannel2Port = 0x42;  // the speaker's tone
constexpr uint16_t kPitControlPort = 0x43;
constexpr uint16_t kSystemControlPort = 0x61;  // bit 0: channel 2's gate; bit 1: speaker data

// The characters the BIOS gives for the keys with a name (the keyboard service's ASCII byte).
constexpr uint8_t kKeyBackspace = 8;
constexpr uint8_t kKeyTab = 9;
constexpr uint8_t kKeyEnter = 13;
constexpr uint8_t kKeyEscape = 27;
