// The main window shown on the screen above windows of known patterns, with
// helpers to read the screen and compare pixels.
#pragma once

#include <functional>
#include <initializer_list>

#include "capture/win/screen_capture.h"
#include "form_fixture.h"
#include "pattern_window.h"
#include "system_input.h"

class CaptureTest : public FormTest {
 protected:
  void SetUp() override {
    FormTest::SetUp();
    form->SetClientWidth(329);
    form->SetClientHeight(232);
    form->Show();
    form->BringToFront();
    Pump();
  }

  static TBitmap Screen(const TRect& rect) {
    TBitmap b;
    CopyScreenRect(rect, b);
    return b;
  }

  static TColor PixelAt(const TBitmap& b, int x, int y) {
    const uint8_t* p = b.ScanLine(y) + 3 * x;
    return RGBColor(p[2], p[1], p[0]);
  }

  // Pixels of b whose colour differs from expected(x, y).
  static int Mismatches(const TBitmap& b, const std::function<TColor(int, int)>& expected) {
    int wrong = 0;
    for (int y = 0; y < b.Height(); ++y)
      for (int x = 0; x < b.Width(); ++x)
        if (PixelAt(b, x, y) != expected(x, y)) ++wrong;
    return wrong;
  }

  static int CountColor(const TBitmap& b, TColor color) {
    int count = 0;
    for (int y = 0; y < b.Height(); ++y)
      for (int x = 0; x < b.Width(); ++x)
        if (PixelAt(b, x, y) == color) ++count;
    return count;
  }

  // The pattern's colour at a screen point.
  static TColor PatternAt(const PatternWindow& pattern, int screen_x, int screen_y) {
    const TRect client = pattern.ClientScreenRect();
    return pattern.Color(screen_x - client.Left, screen_y - client.Top);
  }

  // Lays the main window over the pattern window, as the user does, and waits
  // until the screen shows the pattern around the main window and the main
  // window's own picture on top of it. (Showing a window raises it.)
  bool LayOver(const PatternWindow& pattern) {
    form->Hide();
    form->Show();
    return WaitFor([&] {
      const TBitmap view = form->ClientImage();
      const TBitmap shown = Screen(form->ImageScreenRect());
      const TRect bounds = form->BoundsRect();
      const TRect above = Rect(bounds.Left - 20, bounds.Top - 12, bounds.Right + 20, bounds.Top - 2);
      return Mismatches(shown, [&](int x, int y) { return PixelAt(view, x, y); }) == 0 &&
             Mismatches(Screen(above),
                        [&](int x, int y) { return PatternAt(pattern, above.Left + x, above.Top + y); }) == 0;
    });
  }

  // Moves the cursor and waits until the window system reports it there: with
  // a window manager on the display the move arrives a moment later, and a
  // tick before it would still see the cursor where it was.
  static bool MoveCursor(int x, int y) {
    if (!SetCursorPos(x, y)) return false;
    return WaitFor([&] {
      POINT p{};
      return GetCursorPos(&p) && p.x == x && p.y == y;
    });
  }

  // A left drag from the input queue with the key held: the cursor moved
  // through the points of the image area (any may lie beyond it), the button
  // pressed at the first and let go at the last. The key is let go once done
  // holds; false if it never does.
  bool DragFromTheSystem(WORD key, std::initializer_list<TPoint> points, const std::function<bool()>& done) {
    SetForegroundWindow(form->Handle());
    Pump();
    const TRect area = form->ImageScreenRect();
    auto move_to = [&](TPoint p) {
      SendMouseMove(area.Left + p.X, area.Top + p.Y);
      Pump();
    };
    const TPoint* point = points.begin();
    move_to(*point);
    SendKey(key);
    SendMouse(MOUSEEVENTF_LEFTDOWN);
    Pump();
    while (++point != points.end()) move_to(*point);
    // A held key repeats. Wine on a virtual display forgets an injected key
    // when the pointer moves, and the repeat brings it back for the release.
    SendKey(key);
    SendMouse(MOUSEEVENTF_LEFTUP);
    const bool finished = WaitFor(done);
    SendKey(key, KEYEVENTF_KEYUP);
    Pump();
    return finished;
  }

  // Waits until the pattern window shows on the screen.
  static bool PatternShown(const PatternWindow& pattern) {
    return WaitFor([&] {
      const TRect client = pattern.ClientScreenRect();
      return Mismatches(Screen(client), [&](int x, int y) { return pattern.Color(x, y); }) == 0;
    });
  }

  std::string SizeCaption(int w, int h) const { return Format("%d x %d", w, h); }
};
