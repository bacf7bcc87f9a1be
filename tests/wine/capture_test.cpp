// "Grab the screen below" and "Copy window to image" on the real (virtual) screen.
#include "capture_fixture.h"

namespace {

// A colour the main window shows and the patterns never contain.
constexpr TColor kOwnColor = 0xFF00FF;  // magenta

// A pattern window under the middle of the screen, where the main window opens.
TRect BelowTheWindow() { return Rect(140, 120, 1140, 920); }

TEST_F(CaptureTest, GrabCopiesEveryPixelBelowTheWindowAndNoneOfItsOwn) {
  PatternWindow below(BelowTheWindow(), WS_OVERLAPPEDWINDOW, 1);
  SetImage(60, 40, kOwnColor);
  ASSERT_TRUE(LayOver(below));
  const TRect area = form->ImageScreenRect();

  PressKey('G', {VK_CONTROL});
  EXPECT_TRUE(form->Visible());
  EXPECT_TRUE(IsWindowVisible(form->Handle()));
  const TBitmap& image = form->CurrentImage();
  ASSERT_EQ(image.Width(), 329);
  ASSERT_EQ(image.Height(), 232);
  EXPECT_EQ(image.PixelFormat(), TPixelFormat::pf24bit);
  EXPECT_EQ(Mismatches(image, [&](int x, int y) { return PatternAt(below, area.Left + x, area.Top + y); }), 0);
  EXPECT_EQ(CountColor(image, kOwnColor), 0);
  EXPECT_EQ(form->Caption(), "329 x 232");
  ASSERT_EQ(form->backlist.Count(), 1);
  PressKey('Z', {VK_CONTROL});
  EXPECT_EQ(form->CurrentImage().Width(), 60);
  EXPECT_TRUE(boxes.empty());
}

TEST_F(CaptureTest, GrabStoresThePreviousImageOnlyWhenThereIsOne) {
  PatternWindow below(BelowTheWindow(), WS_OVERLAPPEDWINDOW, 2);
  ASSERT_TRUE(LayOver(below));
  form->Grab1->Click();
  EXPECT_EQ(form->backlist.Count(), 0);
  const TBitmap first = form->CurrentImage();

  // Whatever the size and view of the image before, the grab has the image area's size.
  form->Stretch1->Click();
  SetImage(700, 20, kOwnColor);
  form->Grab1->Click();
  EXPECT_EQ(form->backlist.Count(), 1);
  EXPECT_TRUE(SamePixels(form->CurrentImage(), first));
  form->Undo1->Click();
  EXPECT_EQ(form->CurrentImage().Width(), 700);
}

TEST_F(CaptureTest, CopyWindowTakesTheViewInsideAFrame) {
  form->Centreimage1->Click();
  const PBitmap picture = SetRandomImage(50, 30);
  form->SetCaption("before");
  PressKey('W', {VK_CONTROL});

  const TBitmap& image = form->CurrentImage();
  ASSERT_EQ(image.Width(), 329);
  ASSERT_EQ(image.Height(), 232);
  const int left = (329 - 50) / 2, top = (232 - 30) / 2;
  const TColor frame = ColorToRGB(cl3DLight);
  const TColor window = ColorToRGB(form->Color());
  EXPECT_EQ(Mismatches(image,
                       [&](int x, int y) {
                         if (x == 0 || y == 0 || x == 328 || y == 231) return frame;
                         if (x >= left && x < left + 50 && y >= top && y < top + 30)
                           return PixelAt(*picture, x - left, y - top);
                         return window;
                       }),
            0);
  EXPECT_EQ(form->Caption(), "329 x 232");
  ASSERT_EQ(form->backlist.Count(), 1);
  PressKey('Z', {VK_CONTROL});
  EXPECT_TRUE(SamePixels(form->CurrentImage(), *picture));
}

// A plain stretch: each pixel of the view is the image pixel under its centre,
// the one to the left or above where the centre lies on their border.
int StretchedFrom(int at, int view_size, int image_size) { return ((2 * at + 1) * image_size - 1) / (2 * view_size); }

TEST_F(CaptureTest, CopyWindowTakesAStretchedViewAsShown) {
  // Stretched without keeping proportions, the image fills the whole 329 x 232
  // client area.
  form->Stretch1->Click();
  const PBitmap picture = SetRandomImage(40, 20);
  form->Copywindow1->Click();
  const TBitmap& image = form->CurrentImage();
  ASSERT_EQ(image.Width(), 329);
  ASSERT_EQ(image.Height(), 232);
  EXPECT_EQ(Mismatches(image,
                       [&](int x, int y) {
                         if (x == 0 || y == 0 || x == 328 || y == 231) return ColorToRGB(cl3DLight);
                         return PixelAt(*picture, StretchedFrom(x, 329, 40), StretchedFrom(y, 232, 20));
                       }),
            0);
  EXPECT_EQ(form->Caption(), "329 x 232");
}

TEST_F(CaptureTest, CopyWindowWithoutAnImageDoesNothing) {
  form->SetCaption("kept");
  form->Copywindow1->Click();
  PressKey('W', {VK_CONTROL});
  EXPECT_TRUE(form->ImageEmpty());
  EXPECT_EQ(form->backlist.Count(), 0);
  EXPECT_EQ(form->Caption(), "kept");
}

}  // namespace
