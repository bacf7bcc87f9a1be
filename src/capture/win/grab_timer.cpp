// The grab timer: while it runs and Alt is held, the window under the mouse
// cursor becomes the image, ten times a second.
#include <windows.h>

#include "app/win/main_form.h"
#include "capture/win/screen_capture.h"
#include "platform/files.h"
#include "platform/sysutils.h"
#include "platform/win/application.h"

namespace {

// The icons live in the program's resources.
TIcon TimerIcon(bool on) {
  const char* name = on ? "TIMERON" : "TIMEROFF";
  TIcon icon = TIcon::FromResource(name);
  if (icon.Empty()) throw Exception(Format("Cannot load the icon %s. %s", name, LastSystemErrorText().c_str()));
  return icon;
}

}  // namespace

void TForm1::Grabtimer1Click(TObject*) {
  Timer1.SetEnabled(!Timer1.Enabled());
  Grabtimer1->Checked = Timer1.Enabled();
  Application.SetIcon(TimerIcon(Timer1.Enabled()));
}

void TForm1::Timer1Timer(TObject*) {
  POINT cursor;
  if (!GetCursorPos(&cursor)) {
    if (cursor_failure_reported_) return;
    cursor_failure_reported_ = true;
    throw Exception(Format("Cannot read the mouse cursor position. %s", LastSystemErrorText().c_str()));
  }
  cursor_failure_reported_ = false;
  const HWND window = WindowFromPoint(cursor);
  if (window == Handle()) return;
  if (!KeyDown(VK_MENU)) return;
  RECT r;
  if (!window || !GetWindowRect(window, &r)) return;  // nothing under the cursor to copy
  CopyScreenRect(Rect(r.left, r.top, r.right, r.bottom), CurrentImage());
}
