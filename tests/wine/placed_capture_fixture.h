// The main window put at a chosen place above pattern windows, on any monitor
// or partly off all of them, and its captures compared with the patterns where
// a monitor shows them.
#pragma once

#include <vector>

#include "capture_fixture.h"

class PlacedCaptureTest : public CaptureTest {
 protected:
  // The parts of a screen rectangle that lie on a monitor, one per monitor.
  static std::vector<TRect> OnMonitors(const TRect& r) {
    std::vector<TRect> parts;
    const RECT clip{r.Left, r.Top, r.Right, r.Bottom};
    EnumDisplayMonitors(
        nullptr, &clip,
        [](HMONITOR, HDC, LPRECT part, LPARAM data) -> BOOL {
          if (part->right > part->left && part->bottom > part->top)
            reinterpret_cast<std::vector<TRect>*>(data)->push_back(
                Rect(part->left, part->top, part->right, part->bottom));
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&parts));
    return parts;
  }

  // expected(x, y) at the screen points of the rectangle that lie on a
  // monitor, and elsewhere white, which a capture leaves where no monitor
  // shows the desktop.
  static std::function<TColor(int, int)> WhiteOffMonitors(const TRect& r,
                                                          const std::function<TColor(int, int)>& expected) {
    return [parts = OnMonitors(r), expected](int x, int y) {
      for (const TRect& p : parts)
        if (x >= p.Left && x < p.Right && y >= p.Top && y < p.Bottom) return expected(x, y);
      return clWhite;
    };
  }

  // Whether the monitors show expected(x, y) at each screen point (x, y) of
  // the rectangle that lies on one.
  static bool MonitorsShow(const TRect& r, const std::function<TColor(int, int)>& expected) {
    for (const TRect& part : OnMonitors(r))
      if (Mismatches(Screen(part), [&](int x, int y) { return expected(part.Left + x, part.Top + y); }) != 0)
        return false;
    return true;
  }

  // The pattern's colour at each screen point, for the pattern window where it
  // is now (PatternAt asks the window for its place on every call).
  static std::function<TColor(int, int)> PatternOnScreen(const PatternWindow& pattern) {
    const TRect client = pattern.ClientScreenRect();
    return [&pattern, client](int x, int y) { return pattern.Color(x - client.Left, y - client.Top); };
  }

  // Waits until the monitors show the pattern window's client area.
  static bool PatternShownOnMonitors(const PatternWindow& pattern) {
    return WaitFor([&] { return MonitorsShow(pattern.ClientScreenRect(), PatternOnScreen(pattern)); });
  }

  // Pixels of a copy of the pattern window's whole rectangle that differ from
  // the pattern in its client area, or from white off every monitor.
  static int WindowMismatches(const TBitmap& image, const PatternWindow& pattern) {
    RECT outer;
    GetWindowRect(pattern.Handle(), &outer);
    const TRect client = pattern.ClientScreenRect();
    const auto inside = PatternOnScreen(pattern);
    const auto expected = WhiteOffMonitors(Rect(outer.left, outer.top, outer.right, outer.bottom), [&](int x, int y) {
      if (x >= client.Left && x < client.Right && y >= client.Top && y < client.Bottom) return inside(x, y);
      return PixelAt(image, x - outer.left, y - outer.top);  // the frame, as the window system draws it
    });
    return Mismatches(image, [&](int x, int y) { return expected(outer.left + x, outer.top + y); });
  }

  // Moves a pattern window to the screen rectangle (outer edges) and waits
  // until the monitors show it there. The window manager lays a window that is
  // being shown on one monitor; one already shown stays where it is put.
  static bool PutPattern(const PatternWindow& pattern, const TRect& rect) {
    SetWindowPos(pattern.Handle(), nullptr, rect.Left, rect.Top, rect.Width(), rect.Height(),
                 SWP_NOZORDER | SWP_NOACTIVATE);
    return WaitFor([&] {
             RECT r;
             GetWindowRect(pattern.Handle(), &r);
             return Rect(r.left, r.top, r.right, r.bottom) == rect;
           }) &&
           PatternShownOnMonitors(pattern);
  }

  // Raises the main window above the pattern windows, moves it so that its
  // image area starts at the screen point, and waits until the monitors show
  // its picture there.
  bool LayOverAt(int x, int y) {
    form->Hide();
    form->Show();
    const TRect outer = form->BoundsRect(), area = form->ImageScreenRect();
    SetWindowPos(form->Handle(), nullptr, x - (area.Left - outer.Left), y - (area.Top - outer.Top), 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    return WaitFor([&] {
      const TRect now = form->ImageScreenRect();
      if (now.Left != x || now.Top != y) return false;
      const TBitmap view = form->ClientImage();
      return MonitorsShow(now, [&](int sx, int sy) { return PixelAt(view, sx - x, sy - y); });
    });
  }
};
