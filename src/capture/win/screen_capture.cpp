#include "capture/win/screen_capture.h"

#include <windows.h>

#include <algorithm>

#include "platform/win/dib.h"
#include "platform/win/gdi.h"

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
    BitBlt(section.Dc(), 0, 0, width, height, desktop.Get(), screen_rect.Left, screen_rect.Top, SRCCOPY);
  }
  bitmap.Assign(section.ToBitmap());
}
