// The application object: its title and taskbar window, icon, the message
// loop, and the error box every escaped exception ends in.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "platform/win/icon.h"

class TForm;

class TApplication {
 public:
  void Initialize();
  const std::string& Title() const { return title_; }
  // The full path of the running program.
  std::string ExeName() const;
  void SetTitle(const std::string& title);

  // The window that owns the taskbar entry; the main form is owned by it.
  HWND Handle() const { return handle_; }
  TForm* MainForm() const { return main_form_; }
  // The main form shows the application's icon from now on.
  void SetMainForm(TForm* form);

  // The icon of the taskbar entry and of the main form, which has none of its own.
  void SetIcon(TIcon icon);
  const TIcon& Icon() const { return icon_; }

  // Shows the main form, then dispatches messages until the application ends.
  void Run();
  void ProcessMessages();
  void Terminate();
  bool Terminated() const { return terminated_; }
  // Hides the main form behind its taskbar entry, which is minimised.
  void Minimize();
  // Restores the taskbar entry and shows the main form again as it was.
  void Restore();

  // Shows the message of the exception being handled in the error box.
  void HandleException();
  void ShowException(const std::string& message);

  // The modal message box (ShowBox) with the application title as caption; the test
  // program may replace it to see what would be shown.
  std::function<int(const std::string& text, const std::string& caption, UINT flags)> MessageBoxHook;
  int ShowBox(const std::string& text, UINT flags);

  // Translates a key press into a shortcut of the main form's menu.
  bool IsShortCutMessage(const MSG& msg);

  // Scales a size given for 96 pixels per inch to the screen's density.
  int Scale(int design_pixels) const;

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

  std::string title_;
  HWND handle_ = nullptr;
  TForm* main_form_ = nullptr;
  TIcon icon_;
  bool terminated_ = false;
  int dpi_ = 96;
};

extern TApplication Application;

// Runs a handler, showing whatever it throws in the error box instead of
// letting it cross a window-system callback.
template <typename F>
void Guarded(F&& f) {
  try {
    f();
  } catch (...) {
    Application.HandleException();
  }
}
