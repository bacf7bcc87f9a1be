// Redaction by one plain colour from the ring of pixels around the rectangle.
//
// The colour is the one met most often on the ring, the one-pixel frame just
// outside the rectangle: over text on a dialog, a form field or a page that is
// the background the text sat on, so the rectangle reads as blanked out on
// purpose. A mean of the ring would mix colours across any border it crosses
// into one found nowhere around it, and blocks in the colours along the edge
// would look like damage. The ring lies wholly outside the rectangle, so two
// pictures that differ only inside it come out the same.
#include "image/redact.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// A rectangle over the whole picture has no ring: black, the colour of a
// redaction bar, says plainly that everything was covered.
constexpr uint32_t kNoRingColour = 0x000000;

// A 24-bit pixel's blue, green and red bytes as one number.
uint32_t PixelValue(const uint8_t* p) { return p[0] | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16; }

// The colours of the ring around part, where it lies on the 24-bit bitmap.
std::vector<uint32_t> RingColours(const TBitmap& bitmap, const TRect& part) {
  std::vector<uint32_t> ring;
  const int left = std::max(part.Left - 1, 0), right = std::min(part.Right + 1, bitmap.Width());
  for (const int y : {part.Top - 1, part.Bottom}) {
    if (y < 0 || y >= bitmap.Height()) continue;
    const uint8_t* row = bitmap.ScanLine(y);
    for (int x = left; x < right; ++x) ring.push_back(PixelValue(row + 3 * x));
  }
  for (int y = part.Top; y < part.Bottom; ++y) {
    const uint8_t* row = bitmap.ScanLine(y);
    if (part.Left > 0) ring.push_back(PixelValue(row + 3 * (part.Left - 1)));
    if (part.Right < bitmap.Width()) ring.push_back(PixelValue(row + 3 * part.Right));
  }
  return ring;
}

// The colour met most often; a tie goes to the lowest value, so the result
// does not hang on the order the ring was read in.
uint32_t MostFrequent(std::vector<uint32_t> colours) {
  std::sort(colours.begin(), colours.end());
  uint32_t best = kNoRingColour;
  size_t best_count = 0;
  for (auto run = colours.begin(); run != colours.end();) {
    const auto end = std::upper_bound(run, colours.end(), *run);
    if (static_cast<size_t>(end - run) > best_count) {
      best = *run;
      best_count = static_cast<size_t>(end - run);
    }
    run = end;
  }
  return best;
}

}  // namespace

TRect RedactBitmap(TBitmap* bitmap, const TRect& rect) {
  if (!bitmap) return TRect{};
  const TRect part = Rect(std::max(rect.Left, 0), std::max(rect.Top, 0), std::min(rect.Right, bitmap->Width()),
                          std::min(rect.Bottom, bitmap->Height()));
  if (part.Left >= part.Right || part.Top >= part.Bottom) return TRect{};
  bitmap->SetPixelFormat(TPixelFormat::pf24bit);
  bitmap->SetPalette({});
  const uint32_t colour = MostFrequent(RingColours(*bitmap, part));
  const size_t bytes = 3 * static_cast<size_t>(part.Width());
  std::vector<uint8_t> fill(bytes);
  for (size_t i = 0; i < bytes; i += 3) {
    fill[i] = static_cast<uint8_t>(colour);
    fill[i + 1] = static_cast<uint8_t>(colour >> 8);
    fill[i + 2] = static_cast<uint8_t>(colour >> 16);
  }
  const TBitmapEdit edit(*bitmap);
  for (int y = part.Top; y < part.Bottom; ++y)
    std::memcpy(bitmap->ScanLine(y) + 3 * static_cast<size_t>(part.Left), fill.data(), bytes);
  return part;
}
