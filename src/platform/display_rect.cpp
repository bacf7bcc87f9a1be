#include "platform/display_rect.h"

namespace {

// Truncation toward zero of a quotient or product taken in extended precision.
int TruncExtended(long double value) { return static_cast<int>(value); }

}  // namespace

TRect ComputeDisplayRect(int w, int h, int cw, int ch, const TViewOptions& options) {
  if (options.Stretch || (options.Proportional && (w > cw || h > ch))) {
    if (options.Proportional && w > 0 && h > 0) {
      // The ratio is held as a double; the arithmetic on it is extended.
      const double ratio = static_cast<double>(static_cast<long double>(w) / static_cast<long double>(h));
      const long double xratio = ratio;
      if (w > h) {
        w = cw;
        h = TruncExtended(static_cast<long double>(cw) / xratio);
        if (h > ch) {
          h = ch;
          w = TruncExtended(static_cast<long double>(ch) * xratio);
        }
      } else {
        h = ch;
        w = TruncExtended(static_cast<long double>(ch) * xratio);
        if (w > cw) {
          w = cw;
          h = TruncExtended(static_cast<long double>(cw) / xratio);
        }
      }
    } else {
      w = cw;
      h = ch;
    }
  }
  TRect rect{0, 0, w, h};
  if (options.Center) {
    const int dx = (cw - w) / 2, dy = (ch - h) / 2;  // C++ division truncates toward zero
    rect = TRect{dx, dy, dx + w, dy + h};
  }
  return rect;
}

bool IsNotFullSize(const TRect& rect, const TGraphic& graphic) {
  return graphic.Width() > rect.Right - rect.Left || graphic.Height() > rect.Bottom - rect.Top;
}
