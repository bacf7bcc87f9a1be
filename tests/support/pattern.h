// A 24-bit picture whose every pixel differs from its neighbours, so a
// shifted, flipped or rescaled copy never matches it by chance.
#pragma once

#include <cstdint>

#include "image/bitmapstuff.h"

inline PBitmap Pattern(int w, int h) {
  PBitmap b = CreateBitmap24(w, h);
  for (int y = 0; y < h; ++y) {
    uint8_t* row = b->ScanLine(y);
    for (int x = 0; x < w; ++x)
      row[3 * x] = uint8_t(x * 9), row[3 * x + 1] = uint8_t(y * 13), row[3 * x + 2] = uint8_t(x ^ y);
  }
  return b;
}
