/*
 * Tests the selection behind a crop: DragRect turns a mouse drag into image coordinates, CropRect
 * orders and clamps it to the image, and CropBitmap copies those pixels into a new 24-bit bitmap.
 * The fixture's Expected reads the same rectangle pixel by pixel as the reference.
 */
#include <gtest/gtest.h>

#include <vector>

#include "capture/crop_rect.h"
#include "image/bitmapstuff.h"
#include "support/pixels.h"

namespace {

TEST(CropRectTest, DragIsMovedByTheDisplayCornerAndKeepsTheDragOrder) {
  // The display corner (10, 20) is subtracted from both points, (30, 40) becoming (20, 20) and
  // (90, 70) becoming (80, 50); the second call shows the points are not reordered.
  EXPECT_EQ(DragRect(TPoint{30, 40}, 90, 70, Rect(10, 20, 110, 120)), Rect(20, 20, 80, 50));
  EXPECT_EQ(DragRect(TPoint{90, 70}, 30, 40, Rect(10, 20, 110, 120)), Rect(80, 50, 20, 20));
  EXPECT_EQ(DragRect(TPoint{5, 5}, 5, 5, Rect(0, 0, 50, 50)), Rect(5, 5, 5, 5));
}

TEST(CropRectTest, OrderedAndCutToTheImage) {
  struct Case {
    TRect selection, expected;
  };
  const Case cases[] = {
      {Rect(2, 3, 7, 9), Rect(2, 3, 7, 9)},        // dragged down and right
      {Rect(7, 9, 2, 3), Rect(2, 3, 7, 9)},        // up and left
      {Rect(7, 3, 2, 9), Rect(2, 3, 7, 9)},        // left only
      {Rect(2, 9, 7, 3), Rect(2, 3, 7, 9)},        // up only
      {Rect(-5, -6, 4, 5), Rect(0, 0, 4, 5)},      // over the top-left corner
      {Rect(15, 25, 4, 5), Rect(4, 5, 10, 20)},    // beyond the bottom-right corner, dragged back
      {Rect(-3, -3, 30, 40), Rect(0, 0, 10, 20)},  // around the whole image
      {Rect(12, 2, 18, 8), Rect(10, 2, 10, 8)},    // beside the image: nothing
      {Rect(2, -9, 8, -1), Rect(2, 0, 8, 0)},      // above it: nothing
      {Rect(4, 4, 4, 4), Rect(4, 4, 4, 4)},        // a click without moving
      {Rect(4, 1, 4, 9), Rect(4, 1, 4, 9)},        // no width
  };
  for (const Case& c : cases) {
    // Each coordinate is clamped to 0..10 or 0..20, then the corners are ordered: (15, 25, 4, 5)
    // becomes (10, 20, 4, 5) and then (4, 5, 10, 20); a selection beside the image collapses to
    // zero width.
    const TRect r = CropRect(c.selection, 10, 20);
    EXPECT_EQ(r, c.expected) << c.selection.Left << "," << c.selection.Top << "," << c.selection.Right << ","
                             << c.selection.Bottom;
  }
  // An image of no size gives the empty rectangle at the origin.
  EXPECT_EQ(CropRect(Rect(-4, -4, 4, 4), 0, 0), Rect(0, 0, 0, 0));
}

class CropBitmapTest : public ::testing::Test {
 protected:
  void SetUp() override { image = RandomImage(37, 23, 7); }

  // The image's pixels in the rectangle, read one by one.
  std::vector<uint8_t> Expected(const TRect& r) const {
    std::vector<uint8_t> out;
    // Assumes a 24-bit image and a rectangle inside it; pixels are appended row by row, blue,
    // green, red.
    for (int y = r.Top; y < r.Bottom; ++y)
      for (int x = r.Left; x < r.Right; ++x)
        out.insert(out.end(), image->ScanLine(y) + 3 * x, image->ScanLine(y) + 3 * x + 3);
    return out;
  }

  PBitmap image;
};

TEST_F(CropBitmapTest, TakesExactlyTheSelectedPixels) {
  // 30 - 5 = 25 wide and 17 - 3 = 14 high.
  const TBitmap crop = CropBitmap(*image, Rect(5, 3, 30, 17));
  EXPECT_EQ(crop.PixelFormat(), TPixelFormat::pf24bit);
  EXPECT_EQ(crop.Width(), 25);
  EXPECT_EQ(crop.Height(), 14);
  EXPECT_EQ(Pixels(crop), Expected(Rect(5, 3, 30, 17)));
}

TEST_F(CropBitmapTest, EveryDragDirectionTakesTheSamePixels) {
  const std::vector<uint8_t> forward = Pixels(CropBitmap(*image, Rect(4, 6, 20, 19)));
  // The same two corners given in the three other orders.
  for (const TRect& other : {Rect(20, 19, 4, 6), Rect(20, 6, 4, 19), Rect(4, 19, 20, 6)}) {
    const TBitmap crop = CropBitmap(*image, other);
    EXPECT_EQ(crop.Width(), 16);
    EXPECT_EQ(crop.Height(), 13);
    EXPECT_EQ(Pixels(crop), forward);
  }
}

TEST_F(CropBitmapTest, NothingFromOutsideTheImage) {
  // Clamped to (37, 23, 30, 0) and ordered to (30, 0, 37, 23): 7 columns and all 23 rows.
  const TBitmap crop = CropBitmap(*image, Rect(60, 40, 30, -8));
  EXPECT_EQ(crop.Width(), 7);
  EXPECT_EQ(crop.Height(), 23);
  EXPECT_EQ(Pixels(crop), Expected(Rect(30, 0, 37, 23)));
  EXPECT_TRUE(CropBitmap(*image, Rect(40, 0, 50, 10)).Empty());
  EXPECT_TRUE(CropBitmap(*image, Rect(8, 8, 8, 8)).Empty());
}

TEST_F(CropBitmapTest, OtherPixelFormatsGiveTwentyFourBits) {
  TBitmap wide;
  wide.Assign(*image);
  // A 32-bit source still crops to 24 bits with the same colours.
  wide.SetPixelFormat(TPixelFormat::pf32bit);
  const TBitmap crop = CropBitmap(wide, Rect(1, 2, 9, 12));
  EXPECT_EQ(crop.PixelFormat(), TPixelFormat::pf24bit);
  EXPECT_EQ(Pixels(crop), Expected(Rect(1, 2, 9, 12)));
}

}  // namespace
