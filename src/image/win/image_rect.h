// The image control of the main window: a TImage that reports where it draws
// its picture.
#pragma once

#include "platform/win/forms.h"

class TImageRect : public TImage {
 public:
  using TImage::TImage;

  // Computes the display rectangle and records it in LastDisplayRect.
  TRect DisplayRect();
  TRect LastDisplayRect;

  // A dotted frame drawn over the picture, in the control's coordinates, that
  // follows the mouse where the picture may be shown scaled (marking a
  // redaction); no part of the picture's pixels. An empty rectangle draws none.
  void SetMarkFrame(const TRect& frame);
  const TRect& MarkFrame() const { return mark_frame_; }

  void Paint(TCanvas& canvas) override;

 private:
  TRect mark_frame_;
};
