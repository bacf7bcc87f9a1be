// A photo-like 24-bit picture, smooth colour waves with grain: more colours
// than a palette holds. Noise is the repeatable series its grain comes from.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "image/bitmapstuff.h"

inline uint32_t Noise(uint32_t& state) {
  state = state * 1664525u + 1013904223u;
  return state >> 24;
}

inline PBitmap Photo(int w, int h) {
  PBitmap b = CreateBitmap24(w, h);
  uint32_t seed = 3;
  for (int y = 0; y < h; ++y) {
    uint8_t* row = b->ScanLine(y);
    for (int x = 0; x < w; ++x) {
      const int grain = int(Noise(seed) % 9) - 4;
      row[3 * x] = uint8_t(std::clamp(int(128 + 110 * std::sin(x * 0.07 + y * 0.02)) + grain, 0, 255));
      row[3 * x + 1] = uint8_t(std::clamp(x * 255 / w + grain, 0, 255));
      row[3 * x + 2] = uint8_t(std::clamp(int(128 + 100 * std::cos(y * 0.05)) + grain, 0, 255));
    }
  }
  return b;
}
