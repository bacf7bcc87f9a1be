/*
 * Tests the rotate, sharpen and smooth filters on 24-bit bitmaps. Grey builds images whose three
 * channels agree, and Rows reads them back while checking that they still agree. Copy keeps the
 * source untouched so it can be compared afterwards. The sharpen and smooth results are recomputed
 * here, by the same integer formulas, and compared byte for byte over kSizes and, for sharpening,
 * every vector level available. Random images use fixed seeds so a failure repeats.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "image/bitmapstuff.h"
#include "platform/sysutils.h"
#include "support/pixels.h"
#include "support/vector_levels.h"

namespace {

// A bitmap from rows of grey values (every channel the same).
PBitmap Grey(const std::vector<std::vector<int>>& rows) {
  PBitmap b = CreateBitmap24(int(rows[0].size()), int(rows.size()));
  for (int y = 0; y < b->Height(); ++y) {
    uint8_t* row = b->ScanLine(y);
    for (int x = 0; x < b->Width(); ++x) row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = uint8_t(rows[y][x]);
  }
  return b;
}

// The grey rows of a bitmap, checking that the channels agree.
std::vector<std::vector<int>> Rows(const TBitmap& b) {
  // EXPECT rather than ASSERT, so every channel mismatch is reported and the rows are still
  // returned.
  std::vector<std::vector<int>> rows(b.Height());
  for (int y = 0; y < b.Height(); ++y) {
    const uint8_t* row = b.ScanLine(y);
    for (int x = 0; x < b.Width(); ++x) {
      EXPECT_EQ(row[3 * x], row[3 * x + 1]);
      EXPECT_EQ(row[3 * x], row[3 * x + 2]);
      rows[y].push_back(row[3 * x]);
    }
  }
  return rows;
}

PBitmap Copy(const TBitmap& b) {
  // Assign replaces the 1x1 bitmap's size and pixels with those of b.
  PBitmap c = CreateBitmap24(1, 1);
  c->Assign(b);
  return c;
}

// Returns the message of the EAssertionFailed that SharpenBitmap throws, or "no error".
std::string AssertionText(TBitmap* b, float alpha) {
  try {
    SharpenBitmap(b, alpha);
  } catch (const EAssertionFailed& e) {
    return e.Message();
  }
  return "no error";
}

// Single rows and columns, sizes under 3 and odd widths reach the edge cases; the sharpen tests
// skip sizes under 3.
const std::vector<std::pair<int, int>> kSizes = {{1, 1}, {3, 2},  {1, 9},   {9, 1},  {5, 3},
                                                 {4, 4}, {37, 1}, {33, 70}, {70, 33}};

}  // namespace

// A right turn sends pixel (x, y) to row x, column h - 1 - y, so value 1 at (0, 0) ends at row 0,
// column 1.
TEST(Rotate, TurnsAThreeByTwoBitmap) {
  // Rows (a b c) and (d e f).
  const std::vector<std::vector<int>> abc = {{1, 2, 3}, {4, 5, 6}};
  PBitmap right = Grey(abc);
  RotateRight(right.get());
  EXPECT_EQ(Rows(*right), (std::vector<std::vector<int>>{{4, 1}, {5, 2}, {6, 3}}));
  PBitmap left = Grey(abc);
  RotateLeft(left.get());
  EXPECT_EQ(Rows(*left), (std::vector<std::vector<int>>{{3, 6}, {2, 5}, {1, 4}}));
}

TEST(Rotate, FourRightTurnsAndRightThenLeftGiveTheInputBack) {
  std::mt19937 rng(1);
  for (const auto& size : kSizes) {
    const PBitmap source = RandomImage(size.first, size.second, rng);
    PBitmap image = Copy(*source);
    RotateRight(image.get());
    EXPECT_EQ(image->Width(), size.second);
    EXPECT_EQ(image->Height(), size.first);
    RotateLeft(image.get());
    EXPECT_EQ(Pixels(*image), Pixels(*source));
    for (int k = 0; k < 4; ++k) RotateRight(image.get());
    EXPECT_EQ(Pixels(*image), Pixels(*source)) << size.first << "x" << size.second;
  }
}

TEST(Rotate, EveryPixelGoesWhereTheMappingSays) {
  std::mt19937 rng(2);
  for (const auto& size : {std::pair<int, int>{70, 33}, {1, 40}, {100, 65}}) {
    const int w = size.first, h = size.second;
    const PBitmap source = RandomImage(w, h, rng);
    PBitmap right = Copy(*source), left = Copy(*source);
    RotateRight(right.get());
    RotateLeft(left.get());
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        for (int c = 0; c < 3; ++c) {
          const uint8_t v = source->ScanLine(y)[3 * x + c];
          ASSERT_EQ(right->ScanLine(x)[3 * (h - 1 - y) + c], v);
          ASSERT_EQ(left->ScanLine(w - 1 - x)[3 * y + c], v);
        }
  }
}

// A 32-bit input comes out 24-bit with its transparent flag kept; an empty bitmap and nullptr are
// left alone without error.
TEST(Rotate, ConvertsTo24BitsKeepsTransparencyAndIgnoresNoBitmap) {
  PBitmap image = Grey({{10, 20}, {30, 40}});
  image->SetPixelFormat(TPixelFormat::pf32bit);
  image->SetTransparent(true);
  RotateRight(image.get());
  EXPECT_EQ(image->PixelFormat(), TPixelFormat::pf24bit);
  EXPECT_TRUE(image->Transparent());
  EXPECT_EQ(Rows(*image), (std::vector<std::vector<int>>{{30, 10}, {40, 20}}));
  PBitmap empty = NewBitmap24();
  RotateLeft(empty.get());
  EXPECT_TRUE(empty->Empty());
  RotateRight(nullptr);
  RotateLeft(nullptr);
}

// Worked through the formula with alpha 2 (a = 131072, k = 13107): the dot gives 200 - round(100 *
// 0.2) = 180, and the framed one 200 - round(300 * 0.2) = 140. Only the inside pixel changes.
TEST(Sharpen, WorkedExamples) {
  PBitmap dot = Grey({{0, 0, 0}, {0, 100, 0}, {0, 0, 0}});
  SharpenBitmap(dot.get(), 2.0f);
  EXPECT_EQ(Rows(*dot), (std::vector<std::vector<int>>{{0, 0, 0}, {0, 180, 0}, {0, 0, 0}}));
  PBitmap framed = Grey({{50, 50, 50}, {50, 100, 50}, {50, 50, 50}});
  SharpenBitmap(framed.get(), 2.0f);
  EXPECT_EQ(Rows(*framed), (std::vector<std::vector<int>>{{50, 50, 50}, {50, 140, 50}, {50, 50, 50}}));
  // Next to a bright pixel a dark one goes below 0 and is clamped to 0.
  PBitmap edge = Grey({{0, 0, 0, 0}, {0, 0, 255, 0}, {0, 0, 0, 0}});
  SharpenBitmap(edge.get(), 2.0f);
  EXPECT_EQ(Rows(*edge), (std::vector<std::vector<int>>{{0, 0, 0, 0}, {0, 0, 255, 0}, {0, 0, 0, 0}}));
}

// With flat value 100: 200 - ((500 * 13107 + 32767) >> 16) = 200 - 100 = 100, so the rounding
// keeps flat areas exact.
TEST(Sharpen, FlatImagesSurvive) {
  for (int value : {0, 1, 100, 255}) {
    PBitmap flat = CreateBitmap24(41, 7, RGBColor(value, value, value));
    const std::vector<uint8_t> before = Pixels(*flat);
    SharpenBitmap(flat.get(), 2.0f);
    EXPECT_EQ(Pixels(*flat), before) << value;
  }
}

// Expects image to be source sharpened with alpha, byte for byte by the formula.
void ExpectSharpened(const TBitmap& source, const TBitmap& image, float alpha) {
  const int w = source.Width(), h = source.Height();
  // a and k are alpha and (alpha - 1) / 5 in 16.16 fixed point. Each product rounds by adding
  // 32767 and shifting, then the difference is clamped to 0 to 255. The border rows and the first
  // and last pixel of each row stay as they were.
  const uint32_t k = uint32_t(std::nearbyint(double((alpha - 1.0f) / 5.0f) * 65536.0));
  const uint32_t a = uint32_t(std::nearbyint(double(alpha) * 65536.0));
  for (int y = 0; y < h; ++y)
    for (int i = 0; i < 3 * w; ++i) {
      const uint8_t* s = source.ScanLine(y);
      int expected = s[i];
      if (y > 0 && y < h - 1 && i >= 3 && i < 3 * w - 3) {
        // i counts bytes, so i - 3 and i + 3 are the same channel of the neighbouring pixels.
        const uint32_t cross = source.ScanLine(y - 1)[i] + s[i - 3] + s[i] + s[i + 3] + source.ScanLine(y + 1)[i];
        const int v = int((s[i] * a + 32767) >> 16) - int((cross * k + 32767) >> 16);
        expected = v < 0 ? 0 : v > 255 ? 255 : v;
      }
      ASSERT_EQ(image.ScanLine(y)[i], expected) << w << "x" << h << " alpha " << alpha << " at " << i << "," << y;
    }
}

TEST(Sharpen, OnlyTheInsideChangesAndEveryByteFollowsTheFormula) {
  std::mt19937 rng(4);
  for (const auto& size : kSizes) {
    if (size.first < 3 || size.second < 3) continue;
    // 1.01 and 5.99 sit just inside the allowed range, which excludes 1 and 6.
    for (float alpha : {2.0f, 1.01f, 3.7f, 5.99f}) {
      const PBitmap source = RandomImage(size.first, size.second, rng);
      PBitmap image = Copy(*source);
      SharpenBitmap(image.get(), alpha);
      ExpectSharpened(*source, *image, alpha);
    }
  }
}

// Every vector form follows the formula: rows whose inside ends anywhere in
// or after a 16-, 32- or 64-byte step, alphas with a fraction (1.5 has a
// high-multiply form for its cross term, 3.7 none), and the alpha closest to
// 6, whose K is 65536.
TEST(Sharpen, EveryVectorFormFollowsTheFormula) {
  std::mt19937 rng(5);
  // For each level that VectorLevelsHere lists, the loop runs with a VectorLevelLimit for that
  // level.
  for (VectorLevel level : VectorLevelsHere()) {
    const VectorLevelLimit limit(level);
    SCOPED_TRACE(VectorLevelName(level));
    for (int w : {3, 7, 8, 12, 13, 14, 19, 24, 25, 40, 77})
      for (float alpha : {2.0f, 1.5f, 3.7f, std::nextafter(6.0f, 0.0f)}) {
        const PBitmap source = RandomImage(w, 5, rng);
        PBitmap image = Copy(*source);
        SharpenBitmap(image.get(), alpha);
        ExpectSharpened(*source, *image, alpha);
      }
  }
}

// A bitmap under 3x3 is refused before any change, so its 32-bit format survives. Alphas outside
// the open range (1, 6) are refused with the pixels untouched. nullptr is accepted.
TEST(Sharpen, ChecksComeFirstAndNameTheUnitAndLine) {
  for (const auto& size : {std::pair<int, int>{2, 5}, {5, 2}, {2, 2}}) {
    PBitmap small = CreateBitmap24(size.first, size.second, clRed);
    small->SetPixelFormat(TPixelFormat::pf32bit);
    EXPECT_EQ(AssertionText(small.get(), 2.0f), "Bitmap must be at least 3x3 (bitmapstuff, line 810)");
    EXPECT_EQ(small->PixelFormat(), TPixelFormat::pf32bit);  // unchanged
  }
  for (float alpha : {1.0f, 6.0f, 0.0f, 7.5f}) {
    PBitmap image = Grey({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
    EXPECT_EQ(AssertionText(image.get(), alpha), "Alpha must be >1 and <6 (bitmapstuff, line 811)");
    EXPECT_EQ(Rows(*image), (std::vector<std::vector<int>>{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}));
  }
  SharpenBitmap(nullptr, 2.0f);
}

// Each inside byte becomes (2 left + 2 right + three above + itself) >> 3, using values already
// smoothed. In the pair case, (2 * 0 + 2 * 80 + 80) >> 3 = 30, then (2 * 30 + 0 + 80) >> 3 = 17.
// The row below is never read, so the bottom case stays 0.
TEST(Smooth, WorkedExamples) {
  PBitmap dot = Grey({{0, 0, 0}, {0, 80, 0}, {0, 0, 0}});
  SmoothBitmap(dot.get());
  EXPECT_EQ(Rows(*dot)[1][1], 10);
  PBitmap pair = Grey({{0, 0, 0, 0}, {0, 80, 80, 0}, {0, 0, 0, 0}});
  SmoothBitmap(pair.get());
  EXPECT_EQ(Rows(*pair), (std::vector<std::vector<int>>{{0, 0, 0, 0}, {0, 30, 17, 0}, {0, 0, 0, 0}}));
  PBitmap top = Grey({{240, 240, 240}, {0, 0, 0}, {0, 0, 0}});
  SmoothBitmap(top.get());
  EXPECT_EQ(Rows(*top)[1][1], 90);
  PBitmap bottom = Grey({{0, 0, 0}, {0, 0, 0}, {240, 240, 240}});
  SmoothBitmap(bottom.get());
  EXPECT_EQ(Rows(*bottom)[1][1], 0);
}

TEST(Smooth, ReadsTheSmoothedRowAboveAndLeftNeighbour) {
  std::mt19937 rng(6);
  for (const auto& size : kSizes) {
    const int w = size.first, h = size.second;
    const PBitmap source = RandomImage(w, h, rng);
    // p is updated in place in raster order, so the row above and the left neighbour already hold
    // smoothed values, as in the filter.
    std::vector<std::vector<int>> p(h, std::vector<int>(3 * w));
    for (int y = 0; y < h; ++y)
      for (int i = 0; i < 3 * w; ++i) p[y][i] = source->ScanLine(y)[i];
    // Bitmaps under 3 in either side are expected unchanged.
    if (w >= 3 && h >= 3)
      for (int y = 1; y < h - 1; ++y)
        for (int i = 3; i < 3 * w - 3; ++i)
          p[y][i] =
              (2 * p[y][i - 3] + 2 * p[y][i + 3] + p[y - 1][i - 3] + p[y - 1][i] + p[y - 1][i + 3] + p[y][i]) >> 3;
    PBitmap image = Copy(*source);
    SmoothBitmap(image.get());
    for (int y = 0; y < h; ++y)
      for (int i = 0; i < 3 * w; ++i) ASSERT_EQ(image->ScanLine(y)[i], p[y][i]) << w << "x" << h;
  }
  SmoothBitmap(nullptr);
}
