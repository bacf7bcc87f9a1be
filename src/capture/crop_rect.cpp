#include "capture/crop_rect.h"

#include <algorithm>

TRect DragRect(TPoint anchor, int x, int y, const TRect& display_rect) {
  return Rect(anchor.X - display_rect.Left, anchor.Y - display_rect.Top, x - display_rect.Left, y - display_rect.Top);
}

TRect OrderedRect(const TRect& rect) {
  return Rect(std::min(rect.Left, rect.Right), std::min(rect.Top, rect.Bottom), std::max(rect.Left, rect.Right),
              std::max(rect.Top, rect.Bottom));
}

TRect CropRect(const TRect& selection, int image_width, int image_height) {
  const TRect r = OrderedRect(selection);
  const int w = std::max(image_width, 0), h = std::max(image_height, 0);
  const int left = std::clamp(r.Left, 0, w), top = std::clamp(r.Top, 0, h);
  return Rect(left, top, std::clamp(r.Right, left, w), std::clamp(r.Bottom, top, h));
}

TBitmap CropBitmap(TBitmap& image, const TRect& selection) {
  // ReadArea copies the rows of the rectangle, which lies wholly on the image.
  return image.Canvas().ReadArea(CropRect(selection, image.Width(), image.Height()));
}
