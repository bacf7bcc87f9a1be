// The screen as a drawing's reference device: its size in pixels and in
// millimetres, which turns pixel sizes into physical ones.
#pragma once

struct ScreenMetrics {
  int width_pixels, height_pixels;
  int width_mm, height_mm;
};

// The screen's own figures on Windows; elsewhere a 1920 x 1080 screen at 96
// pixels per inch.
ScreenMetrics ReferenceScreenMetrics();

// The screen's logical pixels per inch (96 where it reports none, and
// elsewhere than on Windows).
int ScreenPixelsPerInch();
