#include "platform/simd.h"

#include <algorithm>

namespace kbpc {

namespace {

Simd widest_of_this_cpu() {
#if defined(__x86_64__)
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
      __builtin_cpu_supports("avx512vbmi")) {
    return Simd::kAvx512Vbmi;
  }
  if (__builtin_cpu_supports("avx2")) return Simd::kAvx2;
  return Simd::kSse2;
#else
  return Simd::kScalar;
#endif
}

}  // namespace

Simd usable_simd(Simd wanted) {
  static const Simd widest = widest_of_this_cpu();
  return std::min(wanted, widest);
}

const char* simd_name(Simd level) {
  switch (level) {
    case Simd::kScalar: return "scalar";
    case Simd::kSse2: return "sse2";
    case Simd::kAvx2: return "avx2";
    case Simd::kAvx512Vbmi: return "avx512vbmi";
  }
  return "?";
}

}  // namespace kbpc
