// An icon as a window shows it: the small image in its title bar, the large
// one where the system shows programs (task switcher, taskbar).
#pragma once

#include <windows.h>

#include "platform/win/gdi.h"

class TIcon {
 public:
  TIcon() = default;
  // The images of an icon resource of the program nearest the screen's small
  // and large icon sizes (16 and 32 pixels at 96 pixels per inch, larger at
  // higher densities); empty when the program has no such icon.
  static TIcon FromResource(const char* name);

  bool Empty() const { return !small_ || !big_; }
  HICON Small() const { return small_.Get(); }
  HICON Big() const { return big_.Get(); }
  // Gives a window both images.
  void ShowOn(HWND window) const;

 private:
  OwnedIcon small_, big_;
};
