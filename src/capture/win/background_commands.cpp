// "Add background" and "Blend with background": the screen behind the image
// area, captured with the window hidden, combined with the image.
#include "app/win/main_form.h"
#include "capture/blend_onto.h"
#include "capture/win/full_size.h"
#include "capture/win/hidden_window.h"
#include "capture/win/screen_capture.h"
#include "image/bitmapstuff.h"

namespace {

// Captures the screen behind Image1, smooths what the blur options ask for,
// lets combine put the image onto the capture, and makes the result the
// image. The window comes back however it ends; only success makes it opaque.
template <typename Combine>
void CombineWithScreen(TForm1& form, Combine combine) {
  form.PushUndo();
  {
    const PBitmap background = NewBitmap24();
    const TRect area = form.ImageScreenRect();
    const TRect display = form.Image1.DisplayRect();
    const HiddenWindow hidden(form);
    CopyScreenRect(area, *background);
    if (form.Blurbackground1->Checked) SmoothBitmap(background.get());
    TBitmap& image = form.CurrentImage();
    if (form.Blurforeground1->Checked) SmoothBitmap(&image);
    combine(*background, image, display);
    image.Assign(*background);
  }
  form.ShowImageSize();
  form.SetAlphaBlendValue(255);
}

}  // namespace

void TForm1::Addbackground1Click(TObject*) {
  if (ImageEmpty()) return;
  CombineWithScreen(*this, [](TBitmap& background, const TBitmap& image, const TRect& display) {
    // At its own size and opaque, even when a loaded picture brought its
    // transparency along; what falls outside the background is cut off.
    TBitmap opaque = image;  // shares the pixels
    opaque.SetTransparent(false);
    background.Canvas().Draw(display.Left, display.Top, opaque);
  });
}

void TForm1::Blendwithbackground1Click(TObject*) {
  if (ImageEmpty()) return;
  if (!ShownAtFullSize(*this)) return;
  CombineWithScreen(*this, [this](TBitmap& background, const TBitmap& image, const TRect& display) {
    BlendOnto(&background, &image, image.TransparentColor(), display.Left, display.Top, AlphaBlendValue() / 25);
  });
}
