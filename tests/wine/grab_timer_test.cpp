// The grab timer: its switch and icons, and its ticks driven with the cursor
// and the Alt key set by the test.
#include "capture_fixture.h"
#include "icon_pixels.h"
#include "platform/win/dib.h"

namespace {

// Whether the image is the window's full rectangle with its client area
// showing the pattern.
bool ShowsWindow(const TBitmap& image, const PatternWindow& pattern) {
  RECT outer;
  GetWindowRect(pattern.Handle(), &outer);
  if (image.Width() != outer.right - outer.left || image.Height() != outer.bottom - outer.top) return false;
  const TRect client = pattern.ClientScreenRect();
  TBitmap inner;
  inner.Assign(image);
  const TBitmap part = inner.Canvas().ReadArea(
      Rect(client.Left - outer.left, client.Top - outer.top, client.Right - outer.left, client.Bottom - outer.top));
  for (int y = 0; y < part.Height(); ++y) {
    const uint8_t* p = part.ScanLine(y);
    for (int x = 0; x < part.Width(); ++x, p += 3)
      if (RGBColor(p[2], p[1], p[0]) != pattern.Color(x, y)) return false;
  }
  return true;
}

TEST_F(CaptureTest, GrabTimerSwitchTicksTheItemAndShowsItsIcon) {
  EXPECT_FALSE(form->Timer1.Enabled());
  PressKey(VK_RETURN, {VK_CONTROL});
  EXPECT_TRUE(form->Timer1.Enabled());
  EXPECT_TRUE(form->Grabtimer1->Checked);
  EXPECT_EQ(form->Timer1.Interval(), 100u);
  // The taskbar entry and the title bar show it.
  EXPECT_TRUE(ShowsIcon(Application.Handle(), "TIMERON"));
  EXPECT_TRUE(ShowsIcon(form->Handle(), "TIMERON"));
  form->Grabtimer1->Click();
  EXPECT_FALSE(form->Timer1.Enabled());
  EXPECT_FALSE(form->Grabtimer1->Checked);
  EXPECT_TRUE(ShowsIcon(Application.Handle(), "TIMEROFF"));
  EXPECT_TRUE(ShowsIcon(form->Handle(), "TIMEROFF"));
  // A tick that disagrees with the timer is put right by the next click.
  form->Grabtimer1->Checked = true;
  form->Grabtimer1Click(form->Grabtimer1);
  EXPECT_TRUE(form->Timer1.Enabled());
  EXPECT_TRUE(form->Grabtimer1->Checked);
  form->Grabtimer1->Click();
  EXPECT_TRUE(boxes.empty());
}

// Each icon holds the ten images of the program's icon set.
TEST(GrabTimerIcons, EachIconHoldsTenImages) {
#pragma pack(push, 2)
  struct GroupEntry {
    BYTE width, height, colors, reserved;
    WORD planes, bit_count;
    DWORD bytes;
    WORD id;
  };
  struct GroupHeader {
    WORD reserved, type, count;
  };
#pragma pack(pop)
  const std::vector<std::pair<int, int>> expected = {{16, 4},  {16, 8},  {128, 32}, {96, 32}, {72, 32},
                                                     {64, 32}, {48, 32}, {32, 32},  {24, 32}, {16, 32}};
  for (const char* name : {"TIMERON", "TIMEROFF"}) {
    HRSRC found = FindResourceA(nullptr, name, MAKEINTRESOURCEA(14));  // RT_GROUP_ICON
    ASSERT_TRUE(found) << name;
    const auto* header = static_cast<const GroupHeader*>(LockResource(LoadResource(nullptr, found)));
    ASSERT_EQ(header->count, 10) << name;
    const auto* entries = reinterpret_cast<const GroupEntry*>(header + 1);
    std::vector<std::pair<int, int>> images;
    for (int i = 0; i < header->count; ++i)
      images.emplace_back(entries[i].width == 0 ? 256 : entries[i].width, entries[i].bit_count);
    EXPECT_EQ(images, expected) << name;
  }
}

// The timer-on icon is a green triangle pointing right: green in the middle
// of its left part, nothing at its right corners.
TEST(GrabTimerIcons, TheTimerOnIconIsAGreenTriangle) {
  const TIcon on = TIcon::FromResource("TIMERON");
  ASSERT_FALSE(on.Empty());
  DibSection section(32, 32);
  ASSERT_TRUE(DrawIconEx(section.Dc(), 0, 0, on.Big(), 32, 32, 0, nullptr, DI_NORMAL));
  const TBitmap drawn = section.ToBitmap();
  const uint8_t* middle = drawn.ScanLine(16) + 3 * 12;
  EXPECT_GT(middle[1], middle[0] + 60);
  EXPECT_GT(middle[1], middle[2] + 60);
  for (int y : {1, 30}) {
    const uint8_t* corner = drawn.ScanLine(y) + 3 * 30;
    EXPECT_EQ(corner[0] + corner[1] + corner[2], 3 * 255) << y;  // white shows through
  }
}

TEST_F(CaptureTest, TimerTickCopiesTheWindowUnderTheCursorWhileAltIsHeld) {
  // Framed windows away from the main window, in the top corners of the screen.
  PatternWindow first(Rect(20, 20, 300, 220), WS_OVERLAPPEDWINDOW, 3);
  PatternWindow second(Rect(900, 30, 1100, 180), WS_OVERLAPPEDWINDOW, 4);
  ASSERT_TRUE(PatternShown(first));
  ASSERT_TRUE(PatternShown(second));
  SetImage(10, 10);
  form->SetCaption("kept");

  auto shows = [&](const PatternWindow& pattern) { return ShowsWindow(form->CurrentImage(), pattern); };

  const TRect client = first.ClientScreenRect();
  ASSERT_TRUE(MoveCursor(client.Left + 30, client.Top + 40));
  SetKeys({});
  form->Timer1Timer(&form->Timer1);
  EXPECT_EQ(form->CurrentImage().Width(), 10);  // Alt is not down

  SetKeys({VK_MENU});
  form->Timer1Timer(&form->Timer1);
  EXPECT_TRUE(shows(first));
  // Following the cursor to the next window.
  const TRect next = second.ClientScreenRect();
  ASSERT_TRUE(MoveCursor(next.Left + 5, next.Top + 5));
  form->Timer1Timer(&form->Timer1);
  EXPECT_TRUE(shows(second));
  EXPECT_EQ(form->backlist.Count(), 0);
  EXPECT_EQ(form->Caption(), "kept");
  EXPECT_TRUE(form->Visible());

  // Over the program's own window nothing happens.
  SetImage(10, 10);
  const TRect own = form->ImageScreenRect();
  ASSERT_TRUE(MoveCursor(own.Left + 50, own.Top + 50));
  form->Timer1Timer(&form->Timer1);
  EXPECT_EQ(form->CurrentImage().Width(), 10);

  // Without an image the first capturing tick makes one.
  form->Image1.Picture.SetGraphic(nullptr);
  ASSERT_TRUE(MoveCursor(client.Left + 30, client.Top + 40));
  form->Timer1Timer(&form->Timer1);
  EXPECT_TRUE(shows(first));
  SetKeys({});
  EXPECT_TRUE(boxes.empty());
}

// The same through the running timer: its ticks arrive while messages are
// processed, and only while Alt is down.
TEST_F(CaptureTest, TheRunningTimerCopiesTheWindowUnderTheCursor) {
  PatternWindow other(Rect(20, 20, 300, 220), WS_OVERLAPPEDWINDOW, 6);
  ASSERT_TRUE(PatternShown(other));
  SetImage(10, 10);
  form->SetCaption("kept");
  const TRect client = other.ClientScreenRect();
  ASSERT_TRUE(MoveCursor(client.Left + 60, client.Top + 20));
  PressKey(VK_RETURN, {VK_CONTROL});
  ASSERT_TRUE(form->Timer1.Enabled());
  // Several intervals pass without Alt: the image stays.
  for (int i = 0; i < 5; ++i) {
    Sleep(100);
    Pump();
  }
  EXPECT_EQ(form->CurrentImage().Width(), 10);
  SetKeys({VK_MENU});
  EXPECT_TRUE(WaitFor([&] { return ShowsWindow(form->CurrentImage(), other); }));
  SetKeys({});
  EXPECT_EQ(form->backlist.Count(), 0);
  EXPECT_EQ(form->Caption(), "kept");
  form->Grabtimer1->Click();
  EXPECT_FALSE(form->Timer1.Enabled());
  EXPECT_TRUE(boxes.empty());
}

}  // namespace
