#include "platform/cpu_features.h"

#include <algorithm>

namespace {

TVectorLevel Detected() {
  // The compiler's run-time check also asks the system whether it saves the
  // wide registers (AVX state), not only the processor.
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2")) return TVectorLevel::Avx2;
  if (__builtin_cpu_supports("ssse3")) return TVectorLevel::Ssse3;
  return TVectorLevel::Sse2;
}

TVectorLevel& Limit() {
  static TVectorLevel limit = TVectorLevel::Avx2;
  return limit;
}

}  // namespace

TVectorLevel VectorLevel() {
  static const TVectorLevel detected = Detected();
  return std::min(detected, Limit());
}

void LimitVectorLevel(TVectorLevel most) { Limit() = most; }
