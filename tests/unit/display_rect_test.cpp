#include <gtest/gtest.h>

#include <cstdint>

#include "platform/display_rect.h"

namespace {

struct Case {
  int w, h, cw, ch;
  bool stretch, proportional, center;
  TRect expected;
};

class DisplayRectTest : public ::testing::TestWithParam<Case> {};

TEST_P(DisplayRectTest, MatchesTheViewRules) {
  const Case& c = GetParam();
  const TRect r = ComputeDisplayRect(c.w, c.h, c.cw, c.ch, TViewOptions{c.stretch, c.proportional, c.center});
  EXPECT_EQ(r, c.expected) << c.w << "x" << c.h << " in " << c.cw << "x" << c.ch << " -> " << r.Left << " " << r.Top
                           << " " << r.Right << " " << r.Bottom;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DisplayRectTest,
    ::testing::Values(
        // Empty picture: nothing, the whole client when stretched, a point at the centre when centred.
        Case{0, 0, 329, 232, false, false, false, {0, 0, 0, 0}},
        Case{0, 0, 329, 232, true, false, false, {0, 0, 329, 232}},
        Case{0, 0, 329, 232, false, false, true, {164, 116, 164, 116}},
        // Larger than the client with no option: its own size at the origin.
        Case{500, 400, 329, 232, false, false, false, {0, 0, 500, 400}},
        // Centred only: negative offsets truncate toward zero.
        Case{500, 10, 329, 200, false, false, true, {-85, 95, 415, 105}},
        // Proportional alone never enlarges; with Stretch it fits keeping proportions.
        Case{100, 50, 329, 232, false, true, false, {0, 0, 100, 50}},
        Case{100, 50, 329, 232, true, true, false, {0, 0, 329, 164}},
        // Stretch alone fills the client whatever the proportions.
        Case{100, 50, 329, 232, true, false, false, {0, 0, 329, 232}},
        // A side may become 0.
        Case{1000, 1, 300, 200, false, true, false, {0, 0, 300, 0}},
        // Extended precision: 300 x (1/3 as a double) lies just below 100.
        Case{100, 300, 400, 300, true, true, false, {0, 0, 99, 300}},
        // Proportional alone: 100 x 300 fits in 400 x 300 and keeps its size.
        Case{100, 300, 400, 300, false, true, false, {0, 0, 100, 300}},
        Case{300, 100, 150, 400, false, true, false, {0, 0, 150, 50}},
        Case{400, 300, 200, 100, false, true, false, {0, 0, 133, 100}},
        Case{640, 480, 329, 232, false, true, false, {0, 0, 309, 232}},
        Case{640, 480, 329, 232, false, true, true, {10, 0, 319, 232}},
        // Square pictures take the height branch.
        Case{500, 500, 329, 232, false, true, false, {0, 0, 232, 232}}));

TEST(IsNotFullSize, ComparesTheRectangleWithTheBitmap) {
  TBitmap bitmap;
  bitmap.SetSize(20, 10);
  EXPECT_FALSE(IsNotFullSize(Rect(0, 0, 20, 10), bitmap));
  EXPECT_FALSE(IsNotFullSize(Rect(5, 5, 40, 30), bitmap));
  EXPECT_TRUE(IsNotFullSize(Rect(0, 0, 19, 10), bitmap));
  EXPECT_TRUE(IsNotFullSize(Rect(0, 0, 20, 9), bitmap));
}

TEST(PicturePixelsUnder, UndoesTheScaleRoundingOutwardAndCutsToThePicture) {
  const struct {
    TRect area, display;
    int w, h;
    TRect expected;
  } cases[] = {
      // Full size, and moved by centring (a left of -85 for a wide picture).
      {{20, 30, 120, 100}, {0, 0, 200, 150}, 200, 150, {20, 30, 120, 100}},
      {{0, 95, 10, 100}, {-85, 95, 415, 105}, 500, 10, {85, 0, 95, 5}},
      // Enlarged twice: a pixel of the picture under two of the control.
      {{10, 30, 20, 40}, {0, 0, 200, 160}, 100, 80, {5, 15, 10, 20}},
      {{11, 31, 21, 41}, {0, 0, 200, 160}, 100, 80, {5, 15, 11, 21}},
      // Reduced to a third: each control pixel stands for three.
      {{10, 10, 20, 11}, {0, 0, 100, 100}, 300, 300, {30, 30, 60, 33}},
      // 7 pixels shown over 3: [1, 2) covers 7/3 to 14/3.
      {{1, 0, 2, 1}, {0, 0, 3, 1}, 7, 1, {2, 0, 5, 1}},
      // Partly outside the picture, and beyond it or on its margin.
      {{-50, -50, 30, 20}, {10, 10, 110, 60}, 50, 25, {0, 0, 10, 5}},
      {{100, 0, 329, 232}, {0, 0, 100, 80}, 100, 80, {}},
      {{20, 20, 20, 60}, {0, 0, 100, 80}, 100, 80, {}},
      // A picture drawn without height shows nothing.
      {{0, 0, 300, 200}, {0, 0, 300, 0}, 1000, 1, {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(PicturePixelsUnder(c.area, c.display, c.w, c.h), c.expected)
        << c.area.Left << "," << c.area.Top << " " << c.area.Right << "," << c.area.Bottom;
}

TEST(PicturePixelsUnder, HoldsEveryPixelThePlainStretchShowsInTheArea) {
  // Each picture pixel drawn in a colour of its own, by the control's stretch.
  for (const TRect display : {Rect(3, 2, 40, 33), Rect(-4, 0, 17, 9), Rect(0, 5, 13, 50)}) {
    const int w = 23, h = 17;
    TBitmap picture;
    picture.SetPixelFormat(TPixelFormat::pf24bit);
    picture.SetSize(w, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        uint8_t* p = picture.ScanLine(y) + 3 * x;
        p[0] = static_cast<uint8_t>(x);
        p[1] = static_cast<uint8_t>(y);
        p[2] = 1;
      }
    TBitmap control;
    control.SetPixelFormat(TPixelFormat::pf24bit);
    control.SetSize(48, 52);  // white: red 255 marks no picture
    TBitmapCanvas(control).StretchBitmap(display, picture, Rect(0, 0, w, h));
    for (const TRect area : {Rect(0, 0, 48, 52), Rect(5, 4, 6, 5), Rect(7, 3, 19, 30), Rect(20, 10, 47, 51)}) {
      const TRect pixels = PicturePixelsUnder(area, display, w, h);
      for (int y = area.Top; y < area.Bottom; ++y)
        for (int x = area.Left; x < area.Right; ++x) {
          const uint8_t* p = control.ScanLine(y) + 3 * x;
          if (p[2] != 1) continue;
          EXPECT_TRUE(p[0] >= pixels.Left && p[0] < pixels.Right && p[1] >= pixels.Top && p[1] < pixels.Bottom)
              << "picture pixel " << int(p[0]) << "," << int(p[1]) << " seen at " << x << "," << y;
        }
    }
  }
}

}  // namespace
