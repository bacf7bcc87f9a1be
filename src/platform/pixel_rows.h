// Row conversions between a bitmap's own pixel format and plain blue, green,
// red bytes, so pixel work can treat every format alike.
#pragma once

#include <cstdint>

#include "platform/graphics.h"

// Reads row y of any bitmap as width x 3 bytes (blue, green, red).
void ReadRowBGR(const TBitmap& bitmap, int y, uint8_t* out);
// Row y as blue, green, red bytes: the bitmap's own row when it is in that
// format, else the row read into scratch (width x 3 bytes).
const uint8_t* RowBGR(const TBitmap& bitmap, int y, uint8_t* scratch);
// Writes row y from width x 3 bytes; palette formats take the nearest entry.
void WriteRowBGR(TBitmap& bitmap, int y, const uint8_t* in);

// The palette a bitmap of this format gets when it has none of its own:
// black and white, the 16 VGA colours, or a 6x6x6 colour cube with greys.
TPalette DefaultPalette(TPixelFormat format);

// A colour channel with straight alpha laid over the channel below it.
inline uint8_t BlendOver(unsigned source, unsigned below, unsigned alpha) {
  return static_cast<uint8_t>((source * alpha + below * (255 - alpha) + 127) / 255);
}

// The entry of palette closest to the colour in RGB distance (first wins ties).
int NearestPaletteIndex(const TPalette& palette, uint8_t blue, uint8_t green, uint8_t red);
