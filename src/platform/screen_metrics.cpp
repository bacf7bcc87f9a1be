#include "platform/screen_metrics.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {
constexpr ScreenMetrics kDefaultScreen{1920, 1080, 508, 286};
}

ScreenMetrics ReferenceScreenMetrics() {
#ifdef _WIN32
  HDC dc = GetDC(nullptr);
  if (!dc) return kDefaultScreen;
  const ScreenMetrics screen{GetDeviceCaps(dc, HORZRES), GetDeviceCaps(dc, VERTRES), GetDeviceCaps(dc, HORZSIZE),
                             GetDeviceCaps(dc, VERTSIZE)};
  ReleaseDC(nullptr, dc);
  // A display driver that reports no size would make every frame empty.
  if (screen.width_pixels <= 0 || screen.height_pixels <= 0 || screen.width_mm <= 0 || screen.height_mm <= 0)
    return kDefaultScreen;
  return screen;
#else
  return kDefaultScreen;
#endif
}

int ScreenPixelsPerInch() {
#ifdef _WIN32
  HDC screen = GetDC(nullptr);
  const int ppi = GetDeviceCaps(screen, LOGPIXELSX);
  ReleaseDC(nullptr, screen);
  return ppi > 0 ? ppi : 96;
#else
  return 96;
#endif
}
