#include "image/redact.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "platform/types.h"

namespace {

// Sets pixel (x, y) to value in the bitmap's own form: a palette index, a
// 16-bit word, or the bytes of a 24- or 32-bit pixel (alpha included).
void SetRawPixel(TBitmap& b, int x, int y, uint32_t value) {
  const int bpp = b.BitsPerPixel();
  uint8_t* row = b.ScanLine(y);
  if (bpp < 8) {
    const int per_byte = 8 / bpp, shift = 8 - bpp * (x % per_byte + 1);
    const unsigned mask = ((1u << bpp) - 1) << shift;
    row[x / per_byte] = static_cast<uint8_t>((row[x / per_byte] & ~mask) | ((value << shift) & mask));
    return;
  }
  for (int i = 0; i < bpp / 8; ++i) row[x * (bpp / 8) + i] = static_cast<uint8_t>(value >> (8 * i));
}

// A picture of random raw pixels in the format, with a random palette of full
// size where the format has one.
TBitmap RandomPicture(TPixelFormat format, int w, int h, std::mt19937& rng) {
  TBitmap b;
  b.SetPixelFormat(format);
  if (b.BitsPerPixel() <= 8) {
    TPalette palette(size_t(1) << b.BitsPerPixel());
    for (TRGBQuad& q : palette) q = RGBQuad(uint8_t(rng()), uint8_t(rng()), uint8_t(rng()));
    b.SetPalette(palette);
  }
  b.SetSize(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) SetRawPixel(b, x, y, rng());
  return b;
}

bool Inside(const TRect& r, int x, int y) { return x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom; }

// Every pixel as the user sees it, blue, green and red, row after row.
std::vector<uint8_t> Colours(const TBitmap& b) {
  std::vector<uint8_t> all(size_t(b.Width()) * 3 * size_t(b.Height()));
  for (int y = 0; y < b.Height(); ++y) b.ReadRowBGR(y, all.data() + size_t(y) * 3 * size_t(b.Width()));
  return all;
}

TColor ColourAt(const std::vector<uint8_t>& colours, int w, int x, int y) {
  const uint8_t* p = colours.data() + (size_t(y) * size_t(w) + size_t(x)) * 3;
  return RGBColor(p[2], p[1], p[0]);
}

// The raw rows, padding and all: any byte left of a hidden pixel shows here.
std::vector<uint8_t> RawRows(const TBitmap& b) {
  std::vector<uint8_t> raw;
  for (int y = 0; y < b.Height(); ++y) raw.insert(raw.end(), b.ScanLine(y), b.ScanLine(y) + b.RowBytes());
  return raw;
}

TEST(Redact, CoversTheRectangleEdgeToEdgeFromOutsideInEveryPixelFormat) {
  constexpr int w = 13, h = 9;
  const TPixelFormat formats[] = {TPixelFormat::pf1bit,  TPixelFormat::pf4bit,  TPixelFormat::pf8bit,
                                  TPixelFormat::pf15bit, TPixelFormat::pf16bit, TPixelFormat::pf24bit,
                                  TPixelFormat::pf32bit, TPixelFormat::pfDevice};
  const struct {
    const char* what;
    TRect rect, part;
  } cases[] = {
      {"inside", {3, 2, 9, 6}, {3, 2, 9, 6}},
      {"on the left edge", {0, 2, 4, 6}, {0, 2, 4, 6}},
      {"in the bottom-right corner", {9, 5, 13, 9}, {9, 5, 13, 9}},
      {"one pixel", {6, 4, 7, 5}, {6, 4, 7, 5}},
      {"the top-left pixel", {0, 0, 1, 1}, {0, 0, 1, 1}},
      {"whole rows: a ring above and below only", {0, 3, 13, 5}, {0, 3, 13, 5}},
      {"whole image: no ring", {0, 0, 13, 9}, {0, 0, 13, 9}},
      {"beyond every edge", {-1, -1, 20, 20}, {0, 0, 13, 9}},
      {"partly outside", {-5, -5, 3, 3}, {0, 0, 3, 3}},
      {"right of the image", {13, 0, 20, 9}, {}},
      {"above and left of it", {-5, -5, 0, 0}, {}},
      {"no width", {4, 4, 4, 8}, {}},
      {"corners reversed", {9, 6, 3, 2}, {}},
  };
  std::mt19937 rng(29);
  for (const TPixelFormat format : formats) {
    for (const auto& c : cases) {
      SCOPED_TRACE(::testing::Message() << c.what << ", " << static_cast<int>(format) << " format");
      TBitmap a = RandomPicture(format, w, h, rng);
      // b differs from a in every pixel inside the rectangle and nowhere else.
      TBitmap b = a;
      for (int y = c.part.Top; y < c.part.Bottom; ++y)
        for (int x = c.part.Left; x < c.part.Right; ++x) SetRawPixel(b, x, y, ~rng());
      const std::vector<uint8_t> before = Colours(a), raw_before = RawRows(a);

      ASSERT_EQ(RedactBitmap(&a, c.rect), c.part);
      ASSERT_EQ(RedactBitmap(&b, c.rect), c.part);
      if (c.part.Width() == 0) {
        EXPECT_EQ(a.PixelFormat(), format);
        EXPECT_EQ(RawRows(a), raw_before);  // untouched, format and all
        continue;
      }
      EXPECT_EQ(a.PixelFormat(), TPixelFormat::pf24bit);
      EXPECT_TRUE(a.PaletteEntries().empty());
      // Nothing of the hidden pixels survives: the two come out the same.
      EXPECT_TRUE(RawRows(a) == RawRows(b)) << "the hidden pixels show through";

      const std::vector<uint8_t> after = Colours(a);
      const TColor fill = ColourAt(after, w, c.part.Left, c.part.Top);
      bool fill_on_ring = false, ring = false;
      int wrong = 0;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          if (Inside(c.part, x, y)) {
            wrong += ColourAt(after, w, x, y) != fill;
            continue;
          }
          wrong += ColourAt(after, w, x, y) != ColourAt(before, w, x, y);
          if (Inside(Rect(c.part.Left - 1, c.part.Top - 1, c.part.Right + 1, c.part.Bottom + 1), x, y)) {
            ring = true;
            fill_on_ring |= ColourAt(before, w, x, y) == fill;
          }
        }
      EXPECT_EQ(wrong, 0);
      EXPECT_TRUE(ring ? fill_on_ring : fill == clBlack);
    }
  }
}

TEST(Redact, FillsWithTheColourMetMostOftenAroundTheRectangle) {
  // White around black text, with a red pixel and a blue one on the ring.
  TBitmap page;
  page.SetPixelFormat(TPixelFormat::pf24bit);
  page.SetSize(8, 6);
  for (int x = 2; x < 6; ++x) std::fill_n(page.ScanLine(2) + 3 * x, 3, 0);
  page.ScanLine(1)[3 * 3 + 2] = 0;  // above the text: blue
  page.ScanLine(1)[3 * 3 + 1] = 0;
  page.ScanLine(3)[3 * 6] = 0;  // right of it: yellow
  EXPECT_EQ(RedactBitmap(&page, Rect(2, 2, 6, 3)), Rect(2, 2, 6, 3));
  for (int x = 2; x < 6; ++x)
    EXPECT_TRUE(std::all_of(page.ScanLine(2) + 3 * x, page.ScanLine(2) + 3 * x + 3, [](uint8_t v) { return v == 255; }))
        << x;

  // A tie goes to the lowest value: blue (0x0000FF as blue, green, red) before red.
  TBitmap halves;
  halves.SetPixelFormat(TPixelFormat::pf24bit);
  halves.SetSize(3, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 3; ++x) {
      uint8_t* p = halves.ScanLine(y) + 3 * x;
      p[0] = y < 2 ? 0 : 255;
      p[1] = 0;
      p[2] = y < 2 ? 255 : 0;
    }
  RedactBitmap(&halves, Rect(0, 1, 3, 3));  // red row above, blue row below
  for (int y = 1; y < 3; ++y)
    for (int x = 0; x < 3; ++x) {
      EXPECT_EQ(halves.ScanLine(y)[3 * x], 255) << x << "," << y;
      EXPECT_EQ(halves.ScanLine(y)[3 * x + 2], 0) << x << "," << y;
    }
}

}  // namespace
