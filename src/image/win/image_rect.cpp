#include "image/win/image_rect.h"

TRect TImageRect::DisplayRect() {
  LastDisplayRect = DestRect();
  return LastDisplayRect;
}

void TImageRect::SetMarkFrame(const TRect& frame) {
  if (frame == mark_frame_) return;
  mark_frame_ = frame;
  Invalidate();
}

void TImageRect::Paint(TCanvas& canvas) {
  TImage::Paint(canvas);
  if (mark_frame_.Width() <= 0 || mark_frame_.Height() <= 0) return;
  // Every paint starts from the picture, so the inverted frame is drawn once.
  const TRect origin = BoundsRect();
  canvas.DrawFocusRect(Rect(mark_frame_.Left + origin.Left, mark_frame_.Top + origin.Top,
                            mark_frame_.Right + origin.Left, mark_frame_.Bottom + origin.Top));
}
