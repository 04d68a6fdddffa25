// How wide the vector instructions of the virtual PC's bulk paths may be (the VGA's string
// stores, DAC loads and frame composition). Every level gives the same results; a wider one is
// only faster. The machine is told a level in MachineConfig; a level the CPU lacks is narrowed
// to the widest it has, so tests can ask for each in turn on any machine.
#pragma once

#include <cstdint>

namespace kbpc {

enum class Simd : uint8_t {
  kScalar,      // plain C++ (what a build for another CPU, e.g. the web page, runs)
  kSse2,        // 16 bytes at a time (every x86-64 CPU)
  kAvx2,        // 32 bytes at a time
  kAvx512Vbmi,  // 64 bytes at a time, with byte permutes (AVX-512 F, BW and VBMI)
};

// Every level, narrowest first.
constexpr Simd kSimdLevels[] = {Simd::kScalar, Simd::kSse2, Simd::kAvx2, Simd::kAvx512Vbmi};

// `wanted`, or the widest level this CPU has if that is narrower.
Simd usable_simd(Simd wanted);

// A short name for test names and reports: "scalar", "sse2", "avx2", "avx512vbmi".
const char* simd_name(Simd level);

}  // namespace kbpc
