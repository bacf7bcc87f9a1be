// Redacting by a Ctrl + left drag, or a left drag after "Redact area": a
// dotted frame over the picture follows the mouse, and the release covers the
// image pixels shown inside it, in any view, with a colour from around them.
#include <utility>

#include "app/win/main_form.h"
#include "capture/crop_rect.h"
#include "image/redact.h"
#include "platform/display_rect.h"

void TForm1::Redact1Click(TObject*) {
  if (ImageEmpty()) return;
  redaction_armed_ = true;
}

bool TForm1::RedactionPressWanted() { return !ImageEmpty() && (redaction_armed_ || KeyDown(VK_CONTROL)); }

bool TForm1::StartRedaction(TShiftState shift, int x, int y) {
  // Every left press uses up the armed item, whatever it starts; Shift keeps
  // the press for the crop.
  const bool armed = std::exchange(redaction_armed_, false);
  if (ImageEmpty() || (shift & ssShift) || !(armed || (shift & ssCtrl))) return false;
  redacting_ = true;
  redaction_anchor_ = TPoint{x, y};
  return true;
}

bool TForm1::MarkRedaction(int x, int y) {
  if (!redacting_) return false;
  Image1.SetMarkFrame(OrderedRect(Rect(redaction_anchor_.X, redaction_anchor_.Y, x, y)));
  return true;
}

bool TForm1::FinishRedaction() {
  // As with the crop, the frame of the last move is what the release takes.
  if (!redacting_) return false;
  redacting_ = false;
  const TRect marked = Image1.MarkFrame();
  Image1.SetMarkFrame(TRect{});
  if (ImageEmpty()) return true;
  const TRect pixels =
      PicturePixelsUnder(marked, Image1.DisplayRect(), CurrentImage().Width(), CurrentImage().Height());
  if (pixels.Width() <= 0 || pixels.Height() <= 0) return true;  // nothing of the image was marked
  PushUndo();
  RedactBitmap(&CurrentImage(), pixels);
  return true;
}
