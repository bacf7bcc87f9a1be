// Row conversions between a bitmap's own pixel format and plain blue, green,
// red bytes, so pixel work can treat every format alike.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/graphics.h"
#include "platform/palette_lookup.h"

// Reads row y of any bitmap as width x 3 bytes (blue, green, red).
void ReadRowBGR(const TBitmap& bitmap, int y, uint8_t* out);
// Row y as blue, green, red bytes: the bitmap's own row when it is in that
// format, else the row read into scratch (width x 3 bytes).
const uint8_t* RowBGR(const TBitmap& bitmap, int y, uint8_t* scratch);

// Writes rows of a bitmap from width x 3 bytes each. Palette formats take the
// nearest entry (platform/palette_lookup.h) of the bitmap's palette, or of its
// format's default palette when it has none, as it stood when the writer was
// made; the look-up lasts for all the rows written.
class BgrRowWriter {
 public:
  explicit BgrRowWriter(TBitmap& bitmap);
  void Write(int y, const uint8_t* in);

 private:
  TBitmap& bitmap_;
  std::optional<PaletteLookup> lookup_;  // palette formats only
};

// The palette a bitmap of this format gets when it has none of its own:
// black and white, the 16 VGA colours, or a 6x6x6 colour cube with greys.
TPalette DefaultPalette(TPixelFormat format);

// A colour channel with straight alpha laid over the channel below it.
inline uint8_t BlendOver(unsigned source, unsigned below, unsigned alpha) {
  return static_cast<uint8_t>((source * alpha + below * (255 - alpha) + 127) / 255);
}
