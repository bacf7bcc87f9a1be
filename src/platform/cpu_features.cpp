#include "platform/cpu_features.h"

#include <algorithm>

namespace {

VectorLevel Detected() {
  // The compiler's run-time check also asks the system whether it saves the
  // wide registers (AVX state), not only the processor.
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2")) return VectorLevel::kAvx2;
  if (__builtin_cpu_supports("ssse3")) return VectorLevel::kSsse3;
  return VectorLevel::kSse2;
}

VectorLevel& Limit() {
  static VectorLevel limit = VectorLevel::kAvx2;
  return limit;
}

}  // namespace

VectorLevel UsableVectorLevel() {
  static const VectorLevel detected = Detected();
  return std::min(detected, Limit());
}

void LimitVectorLevel(VectorLevel most) { Limit() = most; }
