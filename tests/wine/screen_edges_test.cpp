// The capture commands at the edges of the desktop: with the title bar hidden,
// and with the window, or the window under the cursor, partly off the screen.
#include "placed_capture_fixture.h"

namespace {

// A colour the main window shows and the patterns never contain.
constexpr TColor kOwnColor = 0xFF00FF;  // magenta

TEST_F(PlacedCaptureTest, GrabWithTheTitleBarHiddenTakesTheTallerImageArea) {
  PatternWindow below(Rect(140, 120, 1140, 920), WS_OVERLAPPEDWINDOW, 11);
  SetImage(60, 40, kOwnColor);
  PressKey('H', {VK_CONTROL});
  ASSERT_FALSE(form->TitleBarShown);
  ASSERT_TRUE(LayOver(below));
  const TRect outer = form->BoundsRect(), area = form->ImageScreenRect();
  ASSERT_GT(area.Height(), 232);  // the caption's height joined the image area

  PressKey('G', {VK_CONTROL});
  const TBitmap& image = form->CurrentImage();
  ASSERT_EQ(image.Width(), area.Width());
  ASSERT_EQ(image.Height(), area.Height());
  const auto behind = PatternOnScreen(below);
  EXPECT_EQ(Mismatches(image, [&](int x, int y) { return behind(area.Left + x, area.Top + y); }), 0);
  EXPECT_EQ(CountColor(image, kOwnColor), 0);
  EXPECT_EQ(form->Caption(), SizeCaption(area.Width(), area.Height()));
  // The window came back as it was: without its title bar, in the same place.
  EXPECT_FALSE(form->TitleBarShown);
  EXPECT_EQ(GetWindowLongPtrA(form->Handle(), GWL_STYLE) & WS_CAPTION, 0);
  EXPECT_EQ(form->BoundsRect(), outer);
  EXPECT_EQ(form->ImageScreenRect(), area);
  EXPECT_TRUE(boxes.empty());
}

// The window reaches past an edge of the screen: the capture keeps the image
// area's size, the part on the screen is what lay there and the rest is white.
TEST_F(PlacedCaptureTest, GrabAndAddBackgroundWithTheWindowPartlyOffTheScreen) {
  const int screen_w = GetSystemMetrics(SM_CXSCREEN), screen_h = GetSystemMetrics(SM_CYSCREEN);
  // Pattern windows reaching past every edge, and the image area's place over each.
  struct Case {
    TRect pattern;
    int x, y;
  };
  const Case cases[] = {
      {Rect(-300, 100, 500, 700), -150, 300},  // left
      {Rect(300, -250, 900, 500), 350, -100},  // top
      {Rect(screen_w - 500, screen_h - 400, screen_w + 300, screen_h + 300), screen_w - 200,
       screen_h - 100},  // right, bottom
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Format("image area at %d, %d", c.x, c.y));
    form->Hide();  // out of the way of the pattern
    PatternWindow below(c.pattern, WS_OVERLAPPEDWINDOW, 12);
    ASSERT_TRUE(PutPattern(below, c.pattern));
    form->backlist.Clear();
    SetImage(60, 40, kOwnColor);
    ASSERT_TRUE(LayOverAt(c.x, c.y));
    const TRect outer = form->BoundsRect(), area = form->ImageScreenRect();
    const auto behind = WhiteOffMonitors(area, PatternOnScreen(below));
    PressKey('G', {VK_CONTROL});
    EXPECT_EQ(form->BoundsRect(), outer);  // back where it was, though partly off the screen
    ASSERT_EQ(form->CurrentImage().Width(), 329);
    ASSERT_EQ(form->CurrentImage().Height(), 232);
    EXPECT_EQ(Mismatches(form->CurrentImage(), [&](int x, int y) { return behind(area.Left + x, area.Top + y); }), 0);
    EXPECT_EQ(form->Caption(), "329 x 232");

    // A centred picture laid on what lies behind, which is partly off the screen.
    form->Centreimage1->Click();
    const PBitmap picture = SetRandomImage(100, 60);
    ASSERT_TRUE(LayOverAt(c.x, c.y));
    form->Addbackground1->Click();
    ASSERT_EQ(form->CurrentImage().Width(), 329);
    ASSERT_EQ(form->CurrentImage().Height(), 232);
    const int left = (329 - 100) / 2, top = (232 - 60) / 2;
    EXPECT_EQ(Mismatches(form->CurrentImage(),
                         [&](int x, int y) {
                           if (x >= left && x < left + 100 && y >= top && y < top + 60)
                             return PixelAt(*picture, x - left, y - top);
                           return behind(area.Left + x, area.Top + y);
                         }),
              0);
    form->Centreimage1->Click();
    EXPECT_TRUE(boxes.empty());
  }
}

// The grab timer copies the whole window under the cursor, the part of it
// off the screen white, and what the screen shows of it exact.
TEST_F(PlacedCaptureTest, TimerTickCopiesAWindowPartlyOffTheScreen) {
  const int screen_w = GetSystemMetrics(SM_CXSCREEN), screen_h = GetSystemMetrics(SM_CYSCREEN);
  for (const TRect& place :
       {Rect(-150, 40, 250, 340), Rect(screen_w - 200, screen_h - 150, screen_w + 200, screen_h + 150)}) {
    SCOPED_TRACE(Format("window at %d, %d", place.Left, place.Top));
    PatternWindow other(place, WS_OVERLAPPEDWINDOW, 13);
    ASSERT_TRUE(PutPattern(other, place));
    const TRect visible = OnMonitors(other.ClientScreenRect()).at(0);
    ASSERT_TRUE(MoveCursor((visible.Left + visible.Right) / 2, (visible.Top + visible.Bottom) / 2));
    SetKeys({VK_MENU});
    form->Timer1Timer(&form->Timer1);
    SetKeys({});
    ASSERT_EQ(form->CurrentImage().Width(), place.Width());
    ASSERT_EQ(form->CurrentImage().Height(), place.Height());
    EXPECT_EQ(WindowMismatches(form->CurrentImage(), other), 0);
    EXPECT_TRUE(boxes.empty());
  }
}

}  // namespace
