// The window on a desktop of two monitors (run_two_monitors.sh): the primary,
// 1024 x 768 at 0, 0, and left of it one of 800 x 600, whose screen
// coordinates are negative. The start on the primary; grabs, the grab timer,
// the crop and "Add background" on the left monitor and across the border.
#include "wine/placed_capture_fixture.h"
#include "wine/system_input.h"
#include "wine/x_display.h"

namespace {

const TRect kPrimary = Rect(0, 0, 1024, 768);
const TRect kLeftMonitor = Rect(-800, 0, 0, 600);
// Both monitors lie side by side on one X screen, the left one first.
constexpr int kXOffset = 800;

// A colour the main window shows and the patterns never contain.
constexpr TColor kOwnColor = 0xFF00FF;  // magenta

// A pattern window and the place of the image area above it. Below the left
// monitor lies desktop that no monitor shows.
struct Placement {
  const char* name;
  TRect pattern;
  int x, y;
};
const Placement kPlacements[] = {
    {"on the left monitor", Rect(-780, 40, -20, 580), -600, 150},
    {"across the border", Rect(-400, 40, 400, 580), -160, 200},
    {"across the border and below the left monitor", Rect(-400, 300, 400, 760), -160, 450},
};

// The monitor holding a screen point, and whether it is the primary.
struct Monitor {
  TRect rect;
  bool primary;
};
Monitor MonitorAt(int x, int y) {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  HMONITOR monitor = MonitorFromPoint(POINT{x, y}, MONITOR_DEFAULTTONULL);
  if (!monitor || !GetMonitorInfoA(monitor, &info)) return Monitor{TRect{}, false};
  const RECT& r = info.rcMonitor;
  return Monitor{Rect(r.left, r.top, r.right, r.bottom), (info.dwFlags & MONITORINFOF_PRIMARY) != 0};
}

class TwoMonitorTest : public PlacedCaptureTest {
 protected:
  void SetUp() override {
    PlacedCaptureTest::SetUp();
    ASSERT_EQ(GetSystemMetrics(SM_CMONITORS), 2) << "run by run_two_monitors.sh";
    const Monitor primary = MonitorAt(0, 0), left = MonitorAt(-1, 0);
    ASSERT_EQ(primary.rect, kPrimary);
    ASSERT_TRUE(primary.primary);
    ASSERT_EQ(left.rect, kLeftMonitor);
  }
};

TEST_F(TwoMonitorTest, TheWindowStartsCentredOnThePrimaryMonitor) {
  // The fixture showed the window for the first time.
  const TRect outer = form->BoundsRect();
  EXPECT_EQ(outer.Left, (kPrimary.Width() - outer.Width()) / 2);
  EXPECT_EQ(outer.Top, (kPrimary.Height() - outer.Height()) / 2);
  // Where the user sees it: the X window Wine shows it in.
  EXPECT_TRUE(WaitFor([&] {
    return RunOnDisplay(Format("xwininfo -id %lu | grep -q 'Absolute upper-left X: *%d$'", XWindowOf(form->Handle()),
                               outer.Left + kXOffset)) == 0 &&
           RunOnDisplay(Format("xwininfo -id %lu | grep -q 'Absolute upper-left Y: *%d$'", XWindowOf(form->Handle()),
                               outer.Top)) == 0;
  }));
}

TEST_F(TwoMonitorTest, GrabCopiesTheScreenBelowOnTheLeftMonitorAndAcrossTheBorder) {
  for (const Placement& place : kPlacements) {
    SCOPED_TRACE(place.name);
    form->Hide();  // out of the way of the pattern
    PatternWindow below(place.pattern, WS_OVERLAPPEDWINDOW, 1);
    ASSERT_TRUE(PutPattern(below, place.pattern));
    form->backlist.Clear();
    SetImage(60, 40, kOwnColor);
    ASSERT_TRUE(LayOverAt(place.x, place.y));
    const auto behind = WhiteOffMonitors(form->ImageScreenRect(), PatternOnScreen(below));
    const TRect outer = form->BoundsRect();

    PressKey('G', {VK_CONTROL});
    EXPECT_TRUE(form->Visible());
    EXPECT_EQ(form->BoundsRect(), outer);  // back where it was, across the border
    const TBitmap& image = form->CurrentImage();
    ASSERT_EQ(image.Width(), 329);
    ASSERT_EQ(image.Height(), 232);
    EXPECT_EQ(Mismatches(image, [&](int x, int y) { return behind(place.x + x, place.y + y); }), 0);
    EXPECT_EQ(CountColor(image, kOwnColor), 0);
    EXPECT_EQ(form->Caption(), "329 x 232");
    EXPECT_EQ(form->backlist.Count(), 1);
    EXPECT_TRUE(boxes.empty());
  }
}

TEST_F(TwoMonitorTest, AddBackgroundOnTheLeftMonitorAndAcrossTheBorder) {
  form->Centreimage1->Click();
  for (const Placement& place : kPlacements) {
    SCOPED_TRACE(place.name);
    form->Hide();
    PatternWindow below(place.pattern, WS_OVERLAPPEDWINDOW, 2);
    ASSERT_TRUE(PutPattern(below, place.pattern));
    const PBitmap picture = SetRandomImage(100, 60);
    ASSERT_TRUE(LayOverAt(place.x, place.y));
    const auto behind = WhiteOffMonitors(form->ImageScreenRect(), PatternOnScreen(below));
    form->SetAlphaBlendValue(90);

    form->Addbackground1->Click();
    EXPECT_EQ(form->AlphaBlendValue(), 255);
    const TBitmap& image = form->CurrentImage();
    ASSERT_EQ(image.Width(), 329);
    ASSERT_EQ(image.Height(), 232);
    const int left = (329 - 100) / 2, top = (232 - 60) / 2;
    EXPECT_EQ(Mismatches(image,
                         [&](int x, int y) {
                           if (x >= left && x < left + 100 && y >= top && y < top + 60)
                             return PixelAt(*picture, x - left, y - top);
                           return behind(place.x + x, place.y + y);
                         }),
              0);
    EXPECT_TRUE(boxes.empty());
  }
}

TEST_F(TwoMonitorTest, TimerTickCopiesAWindowOnTheLeftMonitorAndAcrossTheBorder) {
  // Away from the main window, which stays on the primary.
  for (const TRect& place : {Rect(-700, 60, -420, 260), Rect(-150, 300, 150, 500)}) {
    SCOPED_TRACE(Format("window at %d, %d", place.Left, place.Top));
    PatternWindow other(place, WS_OVERLAPPEDWINDOW, 3);
    ASSERT_TRUE(PutPattern(other, place));
    const TRect client = other.ClientScreenRect();
    ASSERT_TRUE(MoveCursor(client.Left + 20, client.Top + 30));  // on the left monitor
    SetKeys({VK_MENU});
    form->Timer1Timer(&form->Timer1);
    SetKeys({});
    ASSERT_EQ(form->CurrentImage().Width(), place.Width());
    ASSERT_EQ(form->CurrentImage().Height(), place.Height());
    EXPECT_EQ(WindowMismatches(form->CurrentImage(), other), 0);
    EXPECT_EQ(form->backlist.Count(), 0);
    EXPECT_TRUE(boxes.empty());
  }
}

// Shift and a left drag from the input queue, on the left monitor, across the
// border, and out of the window past its left edge.
TEST_F(TwoMonitorTest, CropByInputFromTheSystemOnTheLeftMonitorAndAcrossTheBorder) {
  ASSERT_TRUE(LayOverAt(-200, 150));
  struct Drag {
    TPoint from, to;
    TRect crop;
  };
  const Drag drags[] = {
      {{40, 30}, {260, 140}, Rect(40, 30, 260, 140)},   // from the left monitor to the primary
      {{250, 170}, {-100, -60}, Rect(0, 0, 250, 170)},  // from the primary to beyond the window
  };
  for (const Drag& d : drags) {
    SCOPED_TRACE(Format("drag to %d, %d", d.to.X, d.to.Y));
    form->backlist.Clear();
    const PBitmap picture = SetRandomImage(300, 200);
    SetForegroundWindow(form->Handle());
    Pump();
    const TRect area = form->ImageScreenRect();
    const auto move_to = [&](TPoint p) {
      SendMouseMove(area.Left + p.X, area.Top + p.Y);
      Pump();
    };
    move_to(d.from);
    SendKey(VK_SHIFT);
    SendMouse(MOUSEEVENTF_LEFTDOWN);
    Pump();
    move_to(TPoint{(d.from.X + d.to.X) / 2, (d.from.Y + d.to.Y) / 2});
    move_to(d.to);
    // Wine forgets an injected Shift when the pointer moves; a repeat brings it back.
    SendKey(VK_SHIFT);
    SendMouse(MOUSEEVENTF_LEFTUP);
    EXPECT_TRUE(WaitFor([&] { return form->CurrentImage().Width() != 300; }));
    SendKey(VK_SHIFT, KEYEVENTF_KEYUP);
    Pump();
    const TBitmap& image = form->CurrentImage();
    ASSERT_EQ(image.Width(), d.crop.Width());
    ASSERT_EQ(image.Height(), d.crop.Height());
    EXPECT_EQ(Mismatches(image, [&](int x, int y) { return PixelAt(*picture, d.crop.Left + x, d.crop.Top + y); }), 0);
    EXPECT_EQ(form->Caption(), SizeCaption(d.crop.Width(), d.crop.Height()));
    EXPECT_TRUE(boxes.empty());
  }
}

}  // namespace
