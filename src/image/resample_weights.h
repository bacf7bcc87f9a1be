// The integer weights of the separable resampler, one axis at a time.
#pragma once

#include <cstdint>
#include <vector>

#include "image/resample_filter.h"

// One target index along an axis: a run of consecutive source indices
// (before mirroring at the edges), their weights in 1/256 and the weight sum.
struct AxisTarget {
  int first = 0;   // source index of weights[offset]
  int count = 0;   // run length; zero weights at the ends are trimmed
  int offset = 0;  // into AxisWeights::weights
  int sum = 0;
};

struct AxisWeights {
  std::vector<AxisTarget> targets;
  std::vector<int16_t> weights;
  int lowest = 0;   // smallest source index any run starts at
  int highest = 0;  // largest source index any run reaches
};

// Weights for resampling source_size samples to target_size (both > 0).
// Radius 0 selects the filter's own.
AxisWeights ComputeAxisWeights(int source_size, int target_size, ResampleFilter filter, float radius);

// The source sample an index outside 0..size-1 stands for: mirrored once at
// the edge, then clamped to the nearest edge sample.
int MirrorIndex(int index, int size);
