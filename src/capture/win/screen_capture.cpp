#include "capture/win/screen_capture.h"

#include <windows.h>

#include <algorithm>
#include <vector>

#include "platform/win/dib.h"
#include "platform/win/gdi.h"

namespace {

struct MonitorSearch {
  RECT wanted;
  std::vector<RECT> parts;
};

BOOL CALLBACK AddPartOnMonitor(HMONITOR, HDC, LPRECT monitor, LPARAM data) {
  auto* search = reinterpret_cast<MonitorSearch*>(data);
  RECT part;
  if (IntersectRect(&part, monitor, &search->wanted)) search->parts.push_back(part);
  return TRUE;
}

// The parts of a screen rectangle that lie on a monitor, one per monitor.
std::vector<RECT> PartsOnMonitors(const TRect& screen_rect) {
  MonitorSearch search{RECT{screen_rect.Left, screen_rect.Top, screen_rect.Right, screen_rect.Bottom}, {}};
  EnumDisplayMonitors(nullptr, nullptr, AddPartOnMonitor, reinterpret_cast<LPARAM>(&search));
  return search.parts;
}

}  // namespace

void CopyScreenRect(const TRect& screen_rect, TBitmap& bitmap) {
  bitmap.Clear();
  bitmap.SetPixelFormat(TPixelFormat::pf24bit);
  const int width = std::max(screen_rect.Width(), 0), height = std::max(screen_rect.Height(), 0);
  if (width == 0 || height == 0) {
    bitmap.SetSize(width, height);  // nothing to copy
    return;
  }
  // The screen's pixels go straight into a 24-bit DIB section, whose rows the
  // bitmap then takes in one copy: a screenful is tens of megabytes.
  DibSection section(width, height);
  {
    const WindowDc desktop(GetDesktopWindow(), true);  // for this capture only
    // Monitor by monitor: Wine copies nothing at all from a rectangle that
    // reaches past the screen, and between monitors of different sizes lies
    // desktop that no monitor shows. What lies off every monitor stays as the
    // new bitmap starts, white.
    for (const RECT& part : PartsOnMonitors(screen_rect))
      BitBlt(section.Dc(), part.left - screen_rect.Left, part.top - screen_rect.Top, part.right - part.left,
             part.bottom - part.top, desktop.Get(), part.left, part.top, SRCCOPY);
  }
  bitmap.Assign(section.ToBitmap());
}
