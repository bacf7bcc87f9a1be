// "Grab the screen below": hide, wait, capture what the image area covered,
// show; by Ctrl+G in the window, or by Ctrl+Alt+PrintScreen in any program.
#include <windows.h>

#include "app/win/main_form.h"
#include "capture/win/hidden_window.h"
#include "capture/win/screen_capture.h"

namespace {

// The id the window knows its system-wide grab key by.
constexpr int kGrabKeyId = 1;

}  // namespace

TRect TForm1::ImageScreenRect() {
  const TPoint origin = ClientToScreen(TPoint{0, 0});
  return Rect(origin.X, origin.Y, origin.X + Image1.ClientWidth(), origin.Y + Image1.ClientHeight());
}

void TForm1::Grab1Click(TObject*) {
  if (!ImageEmpty()) PushUndo();
  const TRect area = ImageScreenRect();
  {
    const HiddenWindow hidden(*this, !grab_leaves_focus_);  // a failed capture must not leave the window hidden
    CopyScreenRect(area, CurrentImage());
  }
  ShowImageSize();
}

void TForm1::RegisterGrabKey() {
  // Held down, the key grabs once, not on every repeat.
  grab_key_registered_ = RegisterSystemKey(kGrabKeyId, MOD_CONTROL | MOD_ALT | MOD_NOREPEAT, VK_SNAPSHOT);
}

void TForm1::HandleHotKey(TMessage& Msg) {
  if (Msg.WParam != kGrabKeyId) return;
  // While a box or dialog of the program is open the window is disabled and
  // no shortcut reaches it; the system-wide key is dropped the same way.
  if (!IsWindowEnabled(Handle())) return;
  // Pressed while another program has the focus (over an open menu, say),
  // the grab leaves the focus with it.
  grab_leaves_focus_ = GetForegroundWindow() != Handle();
  struct ClearOnExit {
    bool& flag;
    ~ClearOnExit() { flag = false; }
  } const clear{grab_leaves_focus_};
  PopupMenu1.ChooseByKey(*Grab1);
}

std::string TForm1::GrabKeyStatus() const {
  return grab_key_registered_ ? "Ctrl+Alt+PrintScreen grabs the screen below from any program."
                              : "Ctrl+Alt+PrintScreen is taken by another program; Ctrl+G grabs here.";
}
