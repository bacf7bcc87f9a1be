#include "platform/cpu_features.h"

#include <cpuid.h>

#include <algorithm>
#include <cstdint>

namespace {

// Whether the system saves the opmask and all of the ZMM registers on a
// switch (XCR0 bits 5 to 7, with the SSE and AVX state of bits 1 and 2).
bool SystemSavesZmm() {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx) || !(ecx & bit_OSXSAVE)) return false;
  uint32_t low = 0, high = 0;
  __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  return (low & 0xE6) == 0xE6;
}

VectorLevel Detected() {
  // The compiler's run-time check also asks the system whether it saves the
  // wide registers (AVX state), not only the processor.
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") && SystemSavesZmm())
    return VectorLevel::kAvx512;
  if (__builtin_cpu_supports("avx2")) return VectorLevel::kAvx2;
  if (__builtin_cpu_supports("ssse3")) return VectorLevel::kSsse3;
  return VectorLevel::kSse2;
}

VectorLevel& Limit() {
  static VectorLevel limit = VectorLevel::kAvx512;
  return limit;
}

}  // namespace

VectorLevel UsableVectorLevel() {
  static const VectorLevel detected = Detected();
  return std::min(detected, Limit());
}

void LimitVectorLevel(VectorLevel most) { Limit() = most; }
