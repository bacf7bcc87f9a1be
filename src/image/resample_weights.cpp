/*
 * Turns one axis of a resize into integer weights: each target index gets a centre in source
 * coordinates, the filter is evaluated at every source index within the support, and each value is
 * rounded to 1/256. Only the run between the first and last non-zero weight is kept. All runs
 * share one weight vector, addressed by offset. The lowest and highest source index any run
 * reaches are recorded, and they may lie outside the source.
 */
#include "image/resample_weights.h"

#include <cmath>

#include "platform/sysutils.h"

namespace {

constexpr double kMaxAxisWeights = 1 << 24;

// Under the default rounding mode halves go to the even integer, so 128.5 gives 128.
int NearestEven(double value) { return static_cast<int>(std::nearbyint(value)); }

}  // namespace

// With size 4, -1 gives 1, 4 gives 3 and 5 gives 2, while -5 mirrors to 5 and is then clamped to
// 3.
int MirrorIndex(int index, int size) {
  if (index < 0)
    index = -index;
  else if (index >= size)
    index = 2 * size - 1 - index;
  if (index < 0) return 0;
  if (index >= size) return size - 1;
  return index;
}

AxisWeights ComputeAxisWeights(int source_size, int target_size, ResampleFilter filter, float radius) {
  const FilterKernel& shape = FilterShape(filter);
  if (radius == 0.0f) radius = shape.radius;
  // End samples map to end samples: 5 source to 3 target gives scale 0.5, so target 2 centres on
  // source 4.
  const float scale = (source_size == 1 || target_size == 1)
                          ? static_cast<float>(target_size) / static_cast<float>(source_size)
                          : static_cast<float>(target_size - 1) / static_cast<float>(source_size - 1);
  const bool reducing = scale < 1.0f;
  const float support = reducing ? radius / scale : radius;
  // A cap on the weight lists, which grow with the support: a hostile size
  // gets a clear error instead of exhausting memory.
  if (static_cast<double>(target_size) * (2.0 * support + 2.0) > kMaxAxisWeights)
    throw Exception(Format("Image too large to resample: %d to %d pixels", source_size, target_size));

  AxisWeights axis;
  axis.targets.resize(static_cast<size_t>(target_size));
  axis.lowest = 0;
  axis.highest = 0;
  std::vector<int16_t> run;
  for (int i = 0; i < target_size; ++i) {
    const float center = static_cast<float>(i) / scale;
    const int left = static_cast<int>(std::floor(center - support));
    const int right = static_cast<int>(std::ceil(center + support));
    run.clear();
    int first = left;
    for (int j = left; j <= right; ++j) {
      const float distance = center - static_cast<float>(j);  // exact
      int weight;
      if (reducing) {
        // When reducing, the filter is stretched by 1/scale and its values are multiplied by
        // scale, so the weights of a run still add up to about 256.
        const float value = shape.value(static_cast<float>(static_cast<double>(distance) * scale));
        weight = NearestEven(static_cast<double>(value) * scale * 256.0);  // exact product
      } else {
        weight = NearestEven(static_cast<double>(shape.value(distance)) * 256.0);
      }
      // Leading zeros move first forward, and trailing ones are popped below. For example, 2 to 3
      // with Triangle centres target 1 at 0.5, with j from -1 to 2 and weights 0, 128, 128, 0;
      // this gives first 0, count 2 and sum 256.
      if (run.empty() && weight == 0) {
        first = j + 1;
        continue;
      }
      run.push_back(static_cast<int16_t>(weight));
    }
    while (!run.empty() && run.back() == 0) run.pop_back();

    AxisTarget& target = axis.targets[static_cast<size_t>(i)];
    // A run of all zeros still gets an in-range first. A non-empty run keeps its first unmirrored,
    // so it may be negative or past the end.
    target.first = run.empty() ? MirrorIndex(left, source_size) : first;
    target.count = static_cast<int>(run.size());
    target.offset = static_cast<int>(axis.weights.size());
    for (int16_t w : run) target.sum += w;
    axis.weights.insert(axis.weights.end(), run.begin(), run.end());
    const int last = target.first + (target.count > 0 ? target.count - 1 : 0);
    if (i == 0 || target.first < axis.lowest) axis.lowest = target.first;
    if (i == 0 || last > axis.highest) axis.highest = last;
  }
  return axis;
}
