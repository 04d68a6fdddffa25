// String operations on the video memory window at A000h, the bulk counterparts of pc.h's
// vmem_read / vmem_write: rep stosb, rep stosw, rep movsb within video memory, the same
// repeated down rows, the strided store loops of the picture blits, and the string port
// operations (rep outsb / insb) for the DAC. Each has exactly the effect of the byte-wise
// accesses it stands for (map mask, bit mask, latches, write mode); offsets wrap at
// 64 KB, so no call can reach outside the four planes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/pc.h"
#include "platform/vga.h"

// The VGA of the machine that is current on this thread (defined by the machine beside
// vmem_read); never nullptr while a program runs.
kbpc::Vga* vmem_device();

// rep stosb: count bytes of value from offset.
inline void vmem_stosb(uint16_t offset, uint8_t value, uint32_t count) {
  vmem_device()->mem_fill(offset, value, count);
}

// rep stosw: count words, low byte first.
inline void vmem_stosw(uint16_t offset, uint16_t value, uint32_t count) {
  vmem_device()->mem_fill_words(offset, value, count);
}

// rep movsb within video memory, ascending: each byte a read (loading the latches) then a write.
inline void vmem_movsb(uint16_t destination, uint16_t source, uint32_t count) {
  vmem_device()->mem_copy(destination, source, count);
}

// The row forms, as a loop around the string instruction makes them: the operation repeated
// for rows rows, each pitch bytes of video memory (and source_pitch bytes of the source) after
// the one before.
inline void vmem_stosb_rows(uint16_t offset, uint8_t value, uint32_t count, uint32_t rows,
                            uint16_t pitch) {
  vmem_device()->mem_fill_rows(offset, value, count, rows, pitch);
}

// A lodsb / add si / stosb loop per row: count bytes taken every step-th byte of the row's
// source, written to consecutive offsets; with skip_zero a source byte of 0 is passed over
// unwritten.
inline void vmem_store_strided_rows(uint16_t offset, const uint8_t* source, int step,
                                    uint32_t count, bool skip_zero, uint32_t rows,
                                    size_t source_pitch, uint16_t pitch) {
  vmem_device()->mem_write_rows(offset, source, count, step, skip_zero, rows, source_pitch, pitch);
}

inline void vmem_movsb_rows(uint16_t destination, uint16_t source, uint32_t count, uint32_t rows,
                            uint16_t pitch) {
  vmem_device()->mem_copy_rows(destination, source, count, rows, pitch);
}

// rep outsb / rep insb on one port: the device on the port bus takes the block at once (the
// VGA's DAC and registers in bulk); each counts as one access, except that a block read of 3DAh
// is that many reads of the status port.
void port_outsb(uint16_t port, const uint8_t* data, uint32_t count);
void port_insb(uint16_t port, uint8_t* data, uint32_t count);
