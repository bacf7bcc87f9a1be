// "Grab the screen below": hide, wait, capture what the image area covered, show.
#include "app/win/main_form.h"
#include "capture/win/hidden_window.h"
#include "capture/win/screen_capture.h"

TRect TForm1::ImageScreenRect() {
  const TPoint origin = ClientToScreen(TPoint{0, 0});
  return Rect(origin.X, origin.Y, origin.X + Image1.ClientWidth(), origin.Y + Image1.ClientHeight());
}

void TForm1::Grab1Click(TObject*) {
  if (!ImageEmpty()) PushUndo();
  const TRect area = ImageScreenRect();
  {
    const HiddenWindow hidden(*this);  // a failed capture must not leave the window hidden
    CopyScreenRect(area, CurrentImage());
  }
  ShowImageSize();
}
