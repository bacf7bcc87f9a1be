// The capture commands read the screen below the window: the window hides for
// as long as one of these lives and comes back however the capture ends.
#pragma once

#include <windows.h>

#include "platform/win/forms.h"

// Time the window system needs to redraw what the hidden window covered.
constexpr DWORD kCaptureDelayMs = 200;

class HiddenWindow {
 public:
  // Hides the form and waits the capture delay (messages are not processed
  // meanwhile). The form comes back activated, or, with activate false, above
  // the other windows without taking the focus from the one that has it.
  explicit HiddenWindow(TForm& form, bool activate = true) : form_(form), activate_(activate) {
    form_.Hide();
    Sleep(kCaptureDelayMs);
  }
  HiddenWindow(const HiddenWindow&) = delete;
  HiddenWindow& operator=(const HiddenWindow&) = delete;
  ~HiddenWindow() {
    if (!activate_) {
      form_.ShowNoActivate();
      return;
    }
    form_.Show();
    form_.BringToFront();
  }

 private:
  TForm& form_;
  const bool activate_;
};
