// Floyd-Steinberg error diffusion onto a palette of at most 256 entries.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/graphics.h"
#include "platform/palette_lookup.h"

// The palette index of every pixel, row after row. Each colour channel carries
// its error 7/16 ahead, 3/16 below behind, 5/16 below and 1/16 below ahead,
// the running values clamped to 0..255; rows alternate direction, the first
// going left to right; each pixel takes the nearest palette entry in RGB.
std::vector<uint8_t> DitherFloydSteinberg(const TBitmap& bitmap, const TPalette& palette);

// The same, one row at a time, for a writer that takes rows as they come.
class FloydSteinberg {
 public:
  FloydSteinberg(const TBitmap& bitmap, const TPalette& palette);
  // The indices of the next row (0 first) into out, a byte per pixel.
  void NextRow(uint8_t* out);

 private:
  // A pixel's three channels in the order blue, green, red.
  struct Channels {
    int b, g, r;
  };

  const TBitmap& bitmap_;
  PaletteLookup lookup_;
  int y_ = 0;
  // Errors in sixteenths that the row above left for each pixel of this row,
  // and that this row leaves for the next.
  std::vector<Channels> this_row_, next_row_;
  std::vector<uint8_t> bgr_;
};
