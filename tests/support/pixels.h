// Pixels for the tests: random pictures, and a bitmap's or a decoding's
// pixels read back as bytes or colours.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "codecs/decoded_graphic.h"
#include "image/bitmapstuff.h"

// A 24-bit picture of random bytes, row after row, from rng.
inline PBitmap RandomImage(int w, int h, std::mt19937& rng) {
  PBitmap b = CreateBitmap24(w, h);
  for (int y = 0; y < h; ++y) {
    uint8_t* row = b->ScanLine(y);
    for (int i = 0; i < 3 * w; ++i) row[i] = static_cast<uint8_t>(rng());
  }
  return b;
}

inline PBitmap RandomImage(int w, int h, uint32_t seed) {
  std::mt19937 rng(seed);
  return RandomImage(w, h, rng);
}

// The bytes of a 24-bit bitmap's pixels, row after row, without the padding.
inline std::vector<uint8_t> Pixels(const TBitmap& b) {
  std::vector<uint8_t> out;
  for (int y = 0; y < b.Height(); ++y) out.insert(out.end(), b.ScanLine(y), b.ScanLine(y) + 3 * b.Width());
  return out;
}

// Row y of an 8-bit decoding: its palette indices.
inline std::vector<uint8_t> Row(const DecodedImage& image, int y) {
  const uint8_t* p = image.bitmap.ScanLine(y);
  return std::vector<uint8_t>(p, p + image.bitmap.Width());
}

// Pixel (x, y) of a decoding as stored: one byte per channel (blue, green, red
// and, in 32-bit pictures, alpha).
inline std::vector<uint8_t> PixelAt(const DecodedImage& image, int x, int y) {
  const int channels = image.bitmap.BitsPerPixel() / 8;
  const uint8_t* p = image.bitmap.ScanLine(y) + channels * x;
  return std::vector<uint8_t>(p, p + channels);
}

struct Rgba {
  int r, g, b, a;
};

// Pixel (x, y) of a decoding as the user sees it; alpha 255 when it has none.
inline Rgba At(const DecodedImage& image, int x, int y) {
  std::vector<uint8_t> row(size_t(image.bitmap.Width()) * 3);
  image.bitmap.ReadRowBGR(y, row.data());
  const int a = image.alpha ? image.bitmap.ScanLine(y)[4 * x + 3] : 255;
  return {row[3 * size_t(x) + 2], row[3 * size_t(x) + 1], row[3 * size_t(x)], a};
}

// Colours within tolerance of want, alpha exactly.
inline void ExpectPixel(const DecodedImage& image, int x, int y, Rgba want, int tolerance = 0) {
  const Rgba got = At(image, x, y);
  EXPECT_NEAR(got.r, want.r, tolerance) << x << "," << y;
  EXPECT_NEAR(got.g, want.g, tolerance) << x << "," << y;
  EXPECT_NEAR(got.b, want.b, tolerance) << x << "," << y;
  EXPECT_EQ(got.a, want.a) << x << "," << y;
}
