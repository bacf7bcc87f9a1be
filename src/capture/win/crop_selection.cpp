// Cropping by a Shift + left drag: a dotted frame, inverted into the image's
// own pixels, follows the mouse; the release cuts the image to it. The same
// handlers pass a redaction's drag on (redact_selection.cpp).
#include "app/win/main_form.h"
#include "capture/crop_rect.h"
#include "capture/win/full_size.h"

namespace {

// Inverting the same frame again restores the pixels under it.
void ToggleFrame(TImage& image, const TRect& selection) { image.Canvas().DrawFocusRect(OrderedRect(selection)); }

}  // namespace

void TForm1::Image1MouseDown(TObject*, TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (Button == TMouseButton::mbLeft && StartRedaction(Shift, X, Y)) return;
  if (ImageEmpty() || !(Shift & ssShift) || Button != TMouseButton::mbLeft) return;
  if (!ShownAtFullSize(*this)) return;
  PushUndo();  // before the frame is drawn
  // Inverting twice gives back 24-bit pixels exactly; palette indices and the
  // alpha of 32-bit pixels would not survive it. The crop has 24 bits anyway.
  CurrentImage().SetPixelFormat(TPixelFormat::pf24bit);
  SelectionAnchor = TPoint{X, Y};
  Selecting = true;
  SelectionRect = DragRect(SelectionAnchor, X, Y, Image1.DisplayRect());
  ToggleFrame(Image1, SelectionRect);
}

void TForm1::Image1MouseMove(TObject*, TShiftState, int X, int Y) {
  if (MarkRedaction(X, Y) || !Selecting) return;
  ToggleFrame(Image1, SelectionRect);
  SelectionRect = DragRect(SelectionAnchor, X, Y, Image1.DisplayRect());
  ToggleFrame(Image1, SelectionRect);
}

void TForm1::Image1MouseUp(TObject*, TMouseButton, TShiftState Shift, int, int) {
  if (FinishRedaction() || !Selecting) return;
  Selecting = false;
  ToggleFrame(Image1, SelectionRect);
  if (Shift & ssShift) PushUndo();
  const TBitmap crop = CropBitmap(CurrentImage(), SelectionRect);
  CurrentImage().Assign(crop);
  ShowImageSize();
}
