// Commands that change the image with the bitmap routines. Each does nothing
// on an empty image and stores an undo copy before its change.
#include "app/win/main_form.h"
#include "image/bitmapstuff.h"

namespace {
constexpr float kSharpenAlpha = 2.0f;
}  // namespace

void TForm1::Resize1Click(TObject*) {
  if (ImageEmpty()) return;
  PushUndo();
  // Without centring the display rectangle starts at 0, 0: its Right and
  // Bottom are the visible size.
  const bool center = Image1.Center();
  Image1.SetCenter(false);
  try {
    ResizeToRect(&CurrentImage(), Image1.DisplayRect(), ResampleFilter::kLanczos3);
  } catch (...) {
    Image1.SetCenter(center);
    throw;
  }
  Image1.SetCenter(center);
}

void TForm1::Rotateright1Click(TObject*) {
  if (ImageEmpty()) return;
  PushUndo();
  RotateRight(&CurrentImage());
}

void TForm1::Rotateleft1Click(TObject*) {
  if (ImageEmpty()) return;
  PushUndo();
  RotateLeft(&CurrentImage());
}

void TForm1::Remove1Click(TObject*) {
  if (ImageEmpty()) return;
  PushUndo();
  Image1.Picture.SetGraphic(nullptr);
  ShowImageSize();
}

void TForm1::Sharpenimage1Click(TObject*) {
  if (ImageEmpty()) return;
  PushUndo();
  SharpenBitmap(&CurrentImage(), kSharpenAlpha);
}
