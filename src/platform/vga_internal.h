// What the VGA's source files share among themselves (no other file includes this).
#pragma once

#include <cstdint>

#include "platform/simd.h"
#include "platform/vga.h"

#if defined(__x86_64__)
#define KB_VGA_X86 1
#endif

namespace kbpc {

constexpr uint32_t kPlaneMask = Vga::kPlaneSize - 1;

// One run of a string store into one plane (vga_memory_runs.cpp): count bytes, every step-th
// source byte, passing over source bytes of 0 when skip_zero is set.
void store_run(uint8_t* d, const uint8_t* s, uint32_t count, int step, bool skip_zero, Simd simd);

// count DAC components from s to d, each keeping its low six bits (vga_memory_runs.cpp).
void copy_6bit(uint8_t* d, const uint8_t* s, uint32_t count, Simd simd);

}  // namespace kbpc
