// Trying each vector form of a pixel loop on this machine: every level up to
// the widest the processor has, and a guard that holds the limit for a test.
#pragma once

#include <vector>

#include "platform/cpu_features.h"

// The levels this machine can run, plainest first.
inline std::vector<TVectorLevel> VectorLevelsHere() {
  LimitVectorLevel(TVectorLevel::Avx2);
  std::vector<TVectorLevel> levels;
  for (TVectorLevel level : {TVectorLevel::Sse2, TVectorLevel::Ssse3, TVectorLevel::Avx2})
    if (level <= VectorLevel()) levels.push_back(level);
  return levels;
}

inline const char* VectorLevelName(TVectorLevel level) {
  return level == TVectorLevel::Sse2 ? "SSE2" : level == TVectorLevel::Ssse3 ? "SSSE3" : "AVX2";
}

// Uses no vector form above `most` for as long as it lives.
class VectorLevelLimit {
 public:
  explicit VectorLevelLimit(TVectorLevel most) { LimitVectorLevel(most); }
  ~VectorLevelLimit() { LimitVectorLevel(TVectorLevel::Avx2); }
  VectorLevelLimit(const VectorLevelLimit&) = delete;
  VectorLevelLimit& operator=(const VectorLevelLimit&) = delete;
};
