#include "pixels/floyd_steinberg.h"

#include <algorithm>

#include "platform/pixel_rows.h"

namespace {

inline int Clamp(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

}  // namespace

FloydSteinberg::FloydSteinberg(const TBitmap& bitmap, const TPalette& palette)
    : bitmap_(bitmap),
      lookup_(palette),
      this_row_(size_t(bitmap.Width()), Channels{0, 0, 0}),
      next_row_(size_t(bitmap.Width()), Channels{0, 0, 0}),
      bgr_(size_t(bitmap.Width()) * 3) {}

void FloydSteinberg::NextRow(uint8_t* out) {
  const int width = bitmap_.Width();
  if (width <= 0) return;
  const uint8_t* row = RowBGR(bitmap_, y_, bgr_.data());
  const bool forward = y_ % 2 == 0;
  const int step = forward ? 1 : -1;
  // What this row has given so far to the pixel ahead (7/16), to the next row
  // below this pixel (from the pixel behind: 1/16, then 5/16 from this one)
  // and below the pixel behind (5/16 and 1/16 from before, 3/16 from this
  // one): that one is complete then and stored.
  Channels ahead{0, 0, 0}, below{0, 0, 0}, below_behind{0, 0, 0};
  int x = forward ? 0 : width - 1;
  for (int i = 0; i < width; ++i, x += step) {
    const Channels here = this_row_[size_t(x)];
    const uint8_t* pixel = row + size_t(x) * 3;
    const int blue = Clamp(pixel[0] + ((here.b + ahead.b + 8) >> 4));
    const int green = Clamp(pixel[1] + ((here.g + ahead.g + 8) >> 4));
    const int red = Clamp(pixel[2] + ((here.r + ahead.r + 8) >> 4));
    const uint32_t chosen = lookup_.NearestEntry(red, green, blue);
    out[x] = static_cast<uint8_t>(chosen >> 24);
    const Channels error{blue - int(chosen >> 16 & 0xFF), green - int(chosen >> 8 & 0xFF), red - int(chosen & 0xFF)};
    if (i > 0)
      next_row_[size_t(x - step)] = {below_behind.b + 3 * error.b, below_behind.g + 3 * error.g,
                                     below_behind.r + 3 * error.r};
    below_behind = {below.b + 5 * error.b, below.g + 5 * error.g, below.r + 5 * error.r};
    below = error;
    ahead = {7 * error.b, 7 * error.g, 7 * error.r};
  }
  // The last pixel's share below itself; what went past the row's ends is dropped.
  next_row_[size_t(x - step)] = below_behind;
  this_row_.swap(next_row_);
  ++y_;
}

std::vector<uint8_t> DitherFloydSteinberg(const TBitmap& bitmap, const TPalette& palette) {
  const size_t width = size_t(std::max(bitmap.Width(), 0));
  std::vector<uint8_t> indices(width * size_t(std::max(bitmap.Height(), 0)));
  if (indices.empty()) return indices;
  FloydSteinberg dither(bitmap, palette);
  for (int y = 0; y < bitmap.Height(); ++y) dither.NextRow(indices.data() + size_t(y) * width);
  return indices;
}
