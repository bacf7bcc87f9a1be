#include "capture/blend_onto.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

constexpr TColor kNoKey = -1;

// Row y + top of the background; sums beyond the range of int count as outside.
uint8_t* BackgroundRow(TBitmap& background, int y, int top) {
  const int64_t row = int64_t(y) + top;
  return background.ScanLine(row < 0 || row >= background.Height() ? -1 : static_cast<int>(row));
}

// Mixes count pixels of src into dst byte by byte; the loop has no branches,
// so the compiler works on many bytes at once. Weight 10 copies.
void MixSpan(uint8_t* dst, const uint8_t* src, int count, unsigned weight) {
  const size_t n = 3 * static_cast<size_t>(count);
  if (weight == 10) {
    std::memcpy(dst, src, n);
    return;
  }
  const unsigned rest = 10 - weight;
  for (size_t i = 0; i < n; ++i) dst[i] = static_cast<uint8_t>((rest * dst[i] + weight * src[i]) / 10);
}

// Mixes the runs of pixels between those of the key colour, given as the
// three bytes of a pixel read as one number.
void MixAroundKey(uint8_t* dst, const uint8_t* src, int count, unsigned weight, uint32_t key) {
  auto is_key = [&](int x) {
    const uint8_t* p = src + 3 * static_cast<size_t>(x);
    return (p[0] | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16)) == key;
  };
  int x = 0;
  while (x < count) {
    while (x < count && is_key(x)) ++x;
    const int start = x;
    while (x < count && !is_key(x)) ++x;
    const size_t offset = 3 * static_cast<size_t>(start);
    MixSpan(dst + offset, src + offset, x - start, weight);
  }
}

}  // namespace

void BlendOnto(TBitmap* background, const TBitmap* foreground, TColor key_color, int left, int top, int weight) {
  if (!background || !foreground) return;
  if (foreground->PixelFormat() != TPixelFormat::pf24bit || background->PixelFormat() != TPixelFormat::pf24bit) return;
  if (weight > 10 || weight < 1) weight = 10;
  const bool keyed = key_color != kNoKey;
  const uint32_t key =
      ColorBlue(key_color) | (uint32_t(ColorGreen(key_color)) << 8) | (uint32_t(ColorRed(key_color)) << 16);

  // Only the columns that land on the background take part.
  const int64_t first = std::max<int64_t>(0, -int64_t(left));
  const int64_t last = std::min<int64_t>(foreground->Width(), int64_t(background->Width()) - left);
  const int count = last > first ? static_cast<int>(last - first) : 0;
  const size_t src_offset = 3 * static_cast<size_t>(first);
  const size_t dst_offset = 3 * static_cast<size_t>(first + left);

  const TBitmapEdit edit(*background);
  for (int y = 0; y < foreground->Height(); ++y) {
    uint8_t* dst = BackgroundRow(*background, y, top);
    const uint8_t* src = foreground->ScanLine(y);
    if (count == 0) continue;
    if (keyed)
      MixAroundKey(dst + dst_offset, src + src_offset, count, static_cast<unsigned>(weight), key);
    else
      MixSpan(dst + dst_offset, src + src_offset, count, static_cast<unsigned>(weight));
  }
}
