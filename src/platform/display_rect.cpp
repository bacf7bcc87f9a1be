#include "platform/display_rect.h"

#include <algorithm>
#include <cstdint>

namespace {

// Truncation toward zero of a quotient or product taken in extended precision.
int TruncExtended(long double value) { return static_cast<int>(value); }

// One axis of PicturePixelsUnder: the control's [from, to) onto the picture's
// [0, size), drawn over [shown_from, shown_to). The offsets are held to the
// drawn span first, so their products with the size stay below 2^62.
void PictureSpan(int from, int to, int shown_from, int shown_to, int size, int& first, int& end) {
  const int64_t shown = int64_t(shown_to) - shown_from;
  const int64_t start = std::clamp<int64_t>(int64_t(from) - shown_from, 0, shown) * size;
  const int64_t stop = std::clamp<int64_t>(int64_t(to) - shown_from, 0, shown) * size;
  first = static_cast<int>(start / shown);
  end = static_cast<int>((stop + shown - 1) / shown);
}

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

TRect PicturePixelsUnder(const TRect& area, const TRect& display_rect, int width, int height) {
  if (display_rect.Right <= display_rect.Left || display_rect.Bottom <= display_rect.Top || width <= 0 || height <= 0)
    return TRect{};
  TRect pixels;
  PictureSpan(area.Left, area.Right, display_rect.Left, display_rect.Right, width, pixels.Left, pixels.Right);
  PictureSpan(area.Top, area.Bottom, display_rect.Top, display_rect.Bottom, height, pixels.Top, pixels.Bottom);
  if (pixels.Left >= pixels.Right || pixels.Top >= pixels.Bottom) return TRect{};
  return pixels;
}
