#include "codecs/orientation.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace {

// The source pixel of target pixel (tx, ty): sx = cx + ax tx + bx ty and
// sy = cy + ay tx + by ty, each factor -1, 0 or 1.
struct SourceMap {
  int cx, ax, bx, cy, ay, by;
};

SourceMap MapOf(int orientation, int w, int h) {
  switch (orientation) {
    case 2: return {w - 1, -1, 0, 0, 0, 1};
    case 3: return {w - 1, -1, 0, h - 1, 0, -1};
    case 4: return {0, 1, 0, h - 1, 0, -1};
    case 5: return {0, 0, 1, 0, 1, 0};
    case 6: return {0, 0, 1, h - 1, -1, 0};
    case 7: return {w - 1, 0, -1, h - 1, -1, 0};
    default: return {w - 1, 0, -1, 0, 1, 0};  // 8
  }
}

// count pixels of kBytes each, the source stepping by step bytes per pixel.
template <int kBytes>
void CopyRun(const uint8_t* source, ptrdiff_t step, uint8_t* target, int count) {
  for (int i = 0; i < count; ++i, source += step, target += kBytes) std::memcpy(target, source, kBytes);
}

// The same for pixels of 1, 2 or 4 bits, packed from the high bits of each
// byte down; target starts on a byte, and a part byte at its end is filled up
// with zero bits.
void CopyBitRun(const uint8_t* base, ptrdiff_t row_bytes, int bits, int sx, int sy, int dx, int dy, uint8_t* target,
                int count) {
  const unsigned mask = (1u << bits) - 1;
  unsigned byte = 0;
  int shift = 8 - bits;
  for (int i = 0; i < count; ++i, sx += dx, sy += dy) {
    const size_t bit = static_cast<size_t>(sx) * static_cast<size_t>(bits);
    const unsigned value = (base[sy * row_bytes + static_cast<ptrdiff_t>(bit / 8)] >> (8 - bits - bit % 8)) & mask;
    byte |= value << shift;
    if (shift == 0) {
      *target++ = static_cast<uint8_t>(byte);
      byte = 0;
      shift = 8;
    }
    shift -= bits;
  }
  if (shift != 8 - bits) *target = static_cast<uint8_t>(byte);
}

}  // namespace

void ApplyOrientation(TBitmap& bitmap, int orientation) {
  if (orientation < 2 || orientation > 8 || bitmap.Empty()) return;
  const int w = bitmap.Width(), h = bitmap.Height();
  const bool swaps = orientation >= 5;
  const int tw = swaps ? h : w, th = swaps ? w : h;
  TBitmap turned;
  turned.SetPalette(bitmap.PaletteEntries());
  turned.SetPixelFormat(bitmap.PixelFormat());
  turned.SetSizeForOverwrite(tw, th);  // every pixel is written below
  turned.SetTransparent(bitmap.Transparent());

  const TBitmap& source = bitmap;
  const uint8_t* base = source.ScanLine(0);  // rows lie one after another
  const auto row_bytes = static_cast<ptrdiff_t>(source.RowBytes());
  const int bits = source.BitsPerPixel();
  const ptrdiff_t pixel_bytes = bits / 8;
  const SourceMap m = MapOf(orientation, w, h);
  // Square tiles of the target: a tile's source pixels lie in a few rows and
  // columns, so a quarter turn reads memory in cache-sized pieces. A tile's
  // width is a whole number of bytes in every pixel format.
  constexpr int kTile = 64;
  for (int ty0 = 0; ty0 < th; ty0 += kTile) {
    const int ty1 = std::min(th, ty0 + kTile);
    for (int tx0 = 0; tx0 < tw; tx0 += kTile) {
      const int count = std::min(tw, tx0 + kTile) - tx0;
      for (int ty = ty0; ty < ty1; ++ty) {
        const int sx = m.cx + m.ax * tx0 + m.bx * ty, sy = m.cy + m.ay * tx0 + m.by * ty;
        uint8_t* target = turned.ScanLine(ty) + static_cast<size_t>(tx0) * static_cast<size_t>(bits) / 8;
        const uint8_t* from = base + sy * row_bytes + sx * pixel_bytes;
        const ptrdiff_t step = m.ax * pixel_bytes + m.ay * row_bytes;
        switch (bits) {
          case 8: CopyRun<1>(from, step, target, count); break;
          case 16: CopyRun<2>(from, step, target, count); break;
          case 24: CopyRun<3>(from, step, target, count); break;
          case 32: CopyRun<4>(from, step, target, count); break;
          default: CopyBitRun(base, row_bytes, bits, sx, sy, m.ax, m.ay, target, count); break;
        }
      }
    }
  }
  bitmap.Assign(turned);
}
