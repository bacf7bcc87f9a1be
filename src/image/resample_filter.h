// The resampling filters, by name: each a function of the distance from a
// target sample's centre in source samples, and the radius beyond which it is
// zero.
#pragma once

// What ResizeBitmap fills the new size with: one of the resampler's seven
// filters, or PlainStretch, the platform's plain stretch (pixels repeated or
// dropped), which is no filter of the resampler.
enum class ResampleFilter { kBox, kTriangle, kHermite, kBell, kCubicBSpline, kLanczos3, kMitchell, kPlainStretch };

struct FilterKernel {
  float (*value)(float x);  // in single precision
  float radius;             // the support the resampler uses when given radius 0
};

// The shape of a resampler filter; anything else (PlainStretch included)
// raises "Unknown resampling filter N".
const FilterKernel& FilterShape(ResampleFilter filter);
