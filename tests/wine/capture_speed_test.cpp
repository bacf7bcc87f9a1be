// The cost of one screen capture of a 3840 x 2160 area. Disabled: it measures
// and asserts nothing, and needs a screen at least that large. Run it on a 4K
// virtual display with
//   tsl_wine_tests.exe --gtest_also_run_disabled_tests --gtest_filter=CaptureSpeed.*
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "capture/win/screen_capture.h"

TEST(CaptureSpeed, DISABLED_FourKArea) {
  const TRect area = Rect(0, 0, 3840, 2160);
  if (GetSystemMetrics(SM_CXSCREEN) < area.Right || GetSystemMetrics(SM_CYSCREEN) < area.Bottom)
    GTEST_SKIP() << "the screen is smaller than 3840 x 2160";
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  TBitmap image;
  CopyScreenRect(area, image);  // the first capture sets up the screen's buffers
  std::vector<double> ms;
  for (int i = 0; i < 20; ++i) {
    LARGE_INTEGER start, stop;
    QueryPerformanceCounter(&start);
    CopyScreenRect(area, image);
    QueryPerformanceCounter(&stop);
    ms.push_back(1000.0 * double(stop.QuadPart - start.QuadPart) / double(frequency.QuadPart));
  }
  std::sort(ms.begin(), ms.end());
  std::printf("CopyScreenRect 3840x2160: median %.1f ms, fastest %.1f ms, slowest %.1f ms\n", ms[ms.size() / 2],
              ms.front(), ms.back());
}
