#include <gtest/gtest.h>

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

}  // namespace
