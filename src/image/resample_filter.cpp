#include "image/resample_filter.h"

#include <cmath>
#include <iterator>

#include "platform/sysutils.h"

// Every single-precision quantity below is the correctly rounded result of its
// operation on single-precision operands: the operation runs in double and is
// rounded once, which gives the same weights on every compiler and C library.

namespace {

float Single(double value) { return static_cast<float>(value); }

float Sinc(float x) {
  if (x == 0.0f) return 1.0f;
  const float px = Single(static_cast<double>(x) * 3.14159265358979323846);
  return Single(std::sin(static_cast<double>(px)) / static_cast<double>(px));
}

// The polynomial filters are even: they take t = |x| as a double.
double Distance(float x) { return static_cast<double>(std::fabs(x)); }

float Box(float x) { return (x > -0.5f && x <= 0.5f) ? 1.0f : 0.0f; }

float Triangle(float x) {
  const double t = Distance(x);
  return Single(t < 1.0 ? 1.0 - t : 0.0);
}

float Hermite(float x) {
  const double t = Distance(x);
  return Single(t < 1.0 ? (2.0 * t - 3.0) * t * t + 1.0 : 0.0);
}

float Bell(float x) {
  const double t = Distance(x);
  if (t < 0.5) return Single(0.75 - t * t);
  if (t < 1.5) return Single(0.5 * (t - 1.5) * (t - 1.5));
  return 0.0f;
}

float CubicBSpline(float x) {
  const double t = Distance(x);
  if (t < 1.0) return Single(0.5 * t * t * t - t * t + 2.0 / 3.0);
  if (t < 2.0) return Single((2.0 - t) * (2.0 - t) * (2.0 - t) / 6.0);
  return 0.0f;
}

float Lanczos3(float x) {
  const float t = std::fabs(x);
  if (!(t < 3.0f)) return 0.0f;
  const float third = Single(static_cast<double>(t) / 3.0);
  return Single(static_cast<double>(Sinc(t)) * static_cast<double>(Sinc(third)));
}

// Mitchell-Netravali with B = C = 1/3.
float Mitchell(float x) {
  const double t = Distance(x);
  if (t < 1.0) return Single((7.0 * t * t * t - 12.0 * t * t + 16.0 / 3.0) / 6.0);
  if (t < 2.0) return Single((-7.0 / 3.0 * t * t * t + 12.0 * t * t - 20.0 * t + 32.0 / 3.0) / 6.0);
  return 0.0f;
}

// In the order of ResampleFilter.
constexpr FilterKernel kShapes[] = {
    {Box, 0.5f},          {Triangle, 1.0f}, {Hermite, 1.0f},  {Bell, 1.5f},
    {CubicBSpline, 2.0f}, {Lanczos3, 3.0f}, {Mitchell, 2.0f},
};
static_assert(std::size(kShapes) == static_cast<size_t>(ResampleFilter::kPlainStretch),
              "a shape for every filter of the resampler");

}  // namespace

const FilterKernel& FilterShape(ResampleFilter filter) {
  const int index = static_cast<int>(filter);
  if (index < 0 || index >= static_cast<int>(std::size(kShapes)))
    throw Exception(Format("Unknown resampling filter %d", index));
  return kShapes[index];
}
