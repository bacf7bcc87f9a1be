/*
 * Tests BlendOnto, which mixes a 24-bit foreground into a 24-bit background at a left and top
 * offset, with a weight in tenths and an optional key colour whose pixels are skipped. Most tests
 * build the expected background with Reference, a pixel-by-pixel version, and compare whole pixel
 * buffers. The rest pin single values, column clipping, the error on rows outside the background,
 * and the cases where nothing is done.
 */
#include <gtest/gtest.h>

#include <vector>

#include "capture/blend_onto.h"
#include "image/bitmapstuff.h"
#include "platform/sysutils.h"
#include "support/pixels.h"

namespace {

// Bytes are stored blue, green, red, so the colour's channels are written in that order.
void SetPixel(TBitmap& b, int x, int y, TColor c) {
  uint8_t* p = b.ScanLine(y) + 3 * x;
  p[0] = ColorBlue(c);
  p[1] = ColorGreen(c);
  p[2] = ColorRed(c);
}

// The blend read pixel by pixel: the expected background, for placements
// whose rows all land on it.
std::vector<uint8_t> Reference(const TBitmap& background, const TBitmap& foreground, TColor key, int left, int top,
                               int weight) {
  // Weights outside 1 to 10 count as 10, so -3, 0, 11 and 255 in the first test expect a full copy
  // of the foreground.
  if (weight < 1 || weight > 10) weight = 10;
  TBitmap out;
  // The blend works on a copy, so the real background is still unchanged when BlendOnto runs
  // afterwards.
  out.Assign(background);
  for (int y = 0; y < foreground.Height(); ++y)
    for (int x = 0; x < foreground.Width(); ++x) {
      const int bx = x + left;
      // Columns off either side are skipped; rows are not checked, which is why placements must
      // keep every row on the background.
      if (bx < 0 || bx >= background.Width()) continue;
      const uint8_t* f = foreground.ScanLine(y) + 3 * x;
      // -1 means no key; otherwise the colour's low byte is compared with red, the next with green
      // and the next with blue, and the top byte is never compared.
      if (key != -1 && f[2] == (key & 0xFF) && f[1] == ((key >> 8) & 0xFF) && f[0] == ((key >> 16) & 0xFF)) continue;
      uint8_t* b = out.ScanLine(y + top) + 3 * bx;
      // Integer division truncates: weight 7 on background 100 and foreground 200 gives (300 +
      // 1400) / 10 = 170.
      for (int c = 0; c < 3; ++c) b[c] = static_cast<uint8_t>(((10 - weight) * b[c] + weight * f[c]) / 10);
    }
  return Pixels(out);
}

TEST(BlendOntoTest, EachByteTakesTheWeightInTenths) {
  // Weights outside 1 to 10 count as 10 (a window opacity under 25 gives 0).
  for (int weight : {-3, 0, 1, 2, 5, 9, 10, 11, 255}) {
    // Fixed seeds make every weight start from the same two images.
    const PBitmap background = RandomImage(41, 29, 1);
    const PBitmap foreground = RandomImage(23, 17, 2);
    const std::vector<uint8_t> expected = Reference(*background, *foreground, -1, 9, 6, weight);
    BlendOnto(background.get(), foreground.get(), -1, 9, 6, weight);
    EXPECT_EQ(Pixels(*background), expected) << "weight " << weight;
  }
}

TEST(BlendOntoTest, HalfAndHalfTruncates) {
  const PBitmap background = CreateBitmap24(1, 1, RGBColor(0, 101, 255));
  const PBitmap foreground = CreateBitmap24(1, 1, RGBColor(255, 0, 4));
  BlendOnto(background.get(), foreground.get(), -1, 0, 0, 5);
  const uint8_t* p = background->ScanLine(0);
  EXPECT_EQ(p[2], 127);  // (5 * 0 + 5 * 255) / 10
  EXPECT_EQ(p[1], 50);   // (5 * 101) / 10
  EXPECT_EQ(p[0], 129);  // (5 * 255 + 5 * 4) / 10
}

TEST(BlendOntoTest, KeyColouredPixelsLeaveTheBackground) {
  const TColor key = RGBColor(10, 200, 30);
  for (int weight : {3, 10}) {
    const PBitmap background = RandomImage(30, 20, 3);
    const PBitmap foreground = RandomImage(30, 20, 4);
    // i * 7 mod 30 and i * 3 mod 20 scatter thirty key pixels over the foreground.
    for (int i = 0; i < 30; ++i) SetPixel(*foreground, (i * 7) % 30, (i * 3) % 20, key);
    // The bottom-left pixel too, whose colour a bitmap reports with the flag set below.
    SetPixel(*foreground, 0, 19, key);
    // The colour a bitmap reports for its bottom-left pixel carries a flag in its top byte.
    const TColor flagged = key | 0x02000000;
    const std::vector<uint8_t> expected = Reference(*background, *foreground, key, 0, 0, weight);
    // BlendOnto gets the flagged key while Reference gets the plain one, so equal results show the
    // flag byte is ignored.
    BlendOnto(background.get(), foreground.get(), flagged, 0, 0, weight);
    EXPECT_EQ(Pixels(*background), expected) << "weight " << weight;
  }
}

TEST(BlendOntoTest, WithoutAKeyEveryPixelIsBlendedWhiteIncluded) {
  const PBitmap background = CreateBitmap24(4, 4, clBlack);
  const PBitmap foreground = CreateBitmap24(4, 4, clWhite);
  // Weight 10 without a key copies white over black: all 4 x 4 x 3 = 48 bytes become 255.
  BlendOnto(background.get(), foreground.get(), -1, 0, 0, 10);
  EXPECT_EQ(Pixels(*background), std::vector<uint8_t>(48, 255));
  // White as the key: nothing moves.
  const PBitmap other = CreateBitmap24(4, 4, clBlack);
  BlendOnto(other.get(), foreground.get(), clWhite, 0, 0, 10);
  EXPECT_EQ(Pixels(*other), std::vector<uint8_t>(48, 0));
}

TEST(BlendOntoTest, ColumnsBesideTheBackgroundAreSkipped) {
  // Offsets from wholly left of the background (-40 + 18 < 0) through partly overlapping (-7, 25)
  // to wholly right of it (60).
  for (int left : {-40, -7, 0, 12, 25, 60}) {
    const PBitmap background = RandomImage(30, 20, 5);
    const PBitmap foreground = RandomImage(18, 9, 6);
    const std::vector<uint8_t> expected = Reference(*background, *foreground, -1, left, 4, 7);
    BlendOnto(background.get(), foreground.get(), -1, left, 4, 7);
    EXPECT_EQ(Pixels(*background), expected) << "left " << left;
  }
}

TEST(BlendOntoTest, ARowOutsideTheBackgroundIsAnError) {
  const PBitmap foreground = RandomImage(10, 10, 7);
  // Reaching below: the rows before the first outside one are done.
  const PBitmap background = RandomImage(20, 14, 8);
  // Top 6 plus 8 rows ends exactly at row 14, the background's height; blending an 8-row image
  // from the foreground's seed onto an identical background gives the expected state after the
  // rows that fit.
  const PBitmap expected_rows = RandomImage(20, 14, 8);
  const PBitmap top_part = RandomImage(10, 8, 7);
  BlendOnto(expected_rows.get(), top_part.get(), -1, 3, 6, 10);
  try {
    BlendOnto(background.get(), foreground.get(), -1, 3, 6, 10);
    FAIL() << "no error";
  } catch (const Exception& e) {
    // The error comes from the row range check, reached at foreground row 8.
    EXPECT_STREQ(e.what(), "Scan line index out of range");
  }
  EXPECT_EQ(Pixels(*background), Pixels(*expected_rows));
  // Reaching above: nothing is done.
  const PBitmap above = RandomImage(20, 14, 8);
  // With top -1 the very first row is outside, so the error comes before any pixel changes.
  EXPECT_THROW(BlendOnto(above.get(), foreground.get(), -1, 0, -1, 10), Exception);
  EXPECT_EQ(Pixels(*above), Pixels(*RandomImage(20, 14, 8)));
  // Far beyond the range of the row numbers.
  EXPECT_THROW(BlendOnto(above.get(), foreground.get(), -1, 0, 2147483647, 10), Exception);
  EXPECT_THROW(BlendOnto(above.get(), foreground.get(), -1, 0, -2147483647 - 1, 10), Exception);
}

TEST(BlendOntoTest, OtherPixelFormatsOrNoBitmapChangeNothing) {
  const PBitmap background = RandomImage(8, 8, 9);
  const std::vector<uint8_t> before = Pixels(*background);
  TBitmap wide;
  wide.Assign(*RandomImage(8, 8, 10));
  // A 32-bit foreground is not blended, whatever its pixels.
  wide.SetPixelFormat(TPixelFormat::pf32bit);
  BlendOnto(background.get(), &wide, -1, 0, 0, 10);
  EXPECT_EQ(Pixels(*background), before);
  BlendOnto(background.get(), nullptr, -1, 0, 0, 10);
  EXPECT_EQ(Pixels(*background), before);
  BlendOnto(&wide, background.get(), -1, 0, 0, 10);  // a 32-bit background is left alone too
  EXPECT_NO_THROW(BlendOnto(nullptr, background.get(), -1, 0, 0, 10));
  // Not even a row outside raises.
  EXPECT_NO_THROW(BlendOnto(background.get(), &wide, -1, 0, 50, 10));
}

TEST(BlendOntoTest, AnEmptyForegroundChangesNothing) {
  const PBitmap background = RandomImage(8, 8, 11);
  const std::vector<uint8_t> before = Pixels(*background);
  const PBitmap empty = NewBitmap24();
  // An empty foreground has no rows, so even top 100 blends nothing and raises nothing.
  BlendOnto(background.get(), empty.get(), -1, 0, 100, 10);
  EXPECT_EQ(Pixels(*background), before);
}

}  // namespace
