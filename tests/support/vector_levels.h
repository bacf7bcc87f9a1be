// Trying each vector form of a pixel loop on this machine: every level up to
// the widest the processor has, and a guard that holds the limit for a test.
#pragma once

#include <vector>

#include "platform/cpu_features.h"

// The levels this machine can run, plainest first.
inline std::vector<VectorLevel> VectorLevelsHere() {
  LimitVectorLevel(VectorLevel::kAvx512);
  std::vector<VectorLevel> levels;
  for (VectorLevel level : {VectorLevel::kSse2, VectorLevel::kSsse3, VectorLevel::kAvx2, VectorLevel::kAvx512})
    if (level <= UsableVectorLevel()) levels.push_back(level);
  return levels;
}

inline const char* VectorLevelName(VectorLevel level) {
  return level == VectorLevel::kSse2    ? "SSE2"
         : level == VectorLevel::kSsse3 ? "SSSE3"
         : level == VectorLevel::kAvx2  ? "AVX2"
                                        : "AVX-512";
}

// Uses no vector form above `most` for as long as it lives.
class VectorLevelLimit {
 public:
  explicit VectorLevelLimit(VectorLevel most) { LimitVectorLevel(most); }
  ~VectorLevelLimit() { LimitVectorLevel(VectorLevel::kAvx512); }
  VectorLevelLimit(const VectorLevelLimit&) = delete;
  VectorLevelLimit& operator=(const VectorLevelLimit&) = delete;
};
