#include "platform/win/application.h"

#include <utility>

#include "platform/screen_metrics.h"
#include "platform/sysutils.h"
#include "platform/win/forms.h"

TApplication Application;

namespace {
const char kApplicationClass[] = "TApplication";
}

void TApplication::Initialize() {
  if (handle_) return;
  HINSTANCE instance = GetModuleHandleA(nullptr);
  dpi_ = ScreenPixelsPerInch();

  WNDCLASSA wc{};
  wc.lpfnWndProc = WindowProc;
  wc.hInstance = instance;
  wc.lpszClassName = kApplicationClass;
  RegisterClassA(&wc);
  // A zero-sized window off screen: its only job is the taskbar entry.
  handle_ = CreateWindowExA(
      0, kApplicationClass, title_.c_str(), WS_POPUP | WS_CAPTION | WS_CLIPSIBLINGS | WS_SYSMENU | WS_MINIMIZEBOX,
      GetSystemMetrics(SM_CXSCREEN) / 2, GetSystemMetrics(SM_CYSCREEN) / 2, 0, 0, nullptr, nullptr, instance, nullptr);
  if (!handle_) throw Exception("Cannot create the application window");
  SetIcon(TIcon::FromResource("MAINICON"));
}

std::string TApplication::ExeName() const {
  std::string path(MAX_PATH, '\0');
  for (;;) {
    const DWORD n = GetModuleFileNameA(nullptr, &path[0], static_cast<DWORD>(path.size()));
    if (n == 0) throw Exception("Cannot find the program's own path");
    if (n < path.size()) return path.substr(0, n);
    path.resize(path.size() * 2);  // the path was cut off
  }
}

void TApplication::SetTitle(const std::string& title) {
  title_ = title;
  if (handle_) SetWindowTextA(handle_, title.c_str());
}

void TApplication::SetMainForm(TForm* form) {
  main_form_ = form;
  // Given only now: the icon may change while the form is being made (a
  // replayed setting switches the grab timer on), and the form must not keep
  // images the application has destroyed since.
  if (main_form_ && main_form_->Handle()) icon_.ShowOn(main_form_->Handle());
}

void TApplication::SetIcon(TIcon icon) {
  // The windows are given the new images before the old ones are destroyed.
  const TIcon old = std::exchange(icon_, std::move(icon));
  if (handle_) icon_.ShowOn(handle_);
  if (main_form_ && main_form_->Handle()) icon_.ShowOn(main_form_->Handle());
}

int TApplication::Scale(int design_pixels) const { return MulDiv(design_pixels, dpi_, 96); }

bool TApplication::IsShortCutMessage(const MSG& msg) {
  if (msg.message != WM_KEYDOWN && msg.message != WM_SYSKEYDOWN) return false;
  if (!main_form_ || !main_form_->Handle()) return false;
  if (msg.hwnd != main_form_->Handle() && !IsChild(main_form_->Handle(), msg.hwnd)) return false;
  return main_form_->HandleShortCut(static_cast<uint16_t>(msg.wParam));
}

void TApplication::ProcessMessages() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      terminated_ = true;
      break;
    }
    if (IsShortCutMessage(msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

void TApplication::Run() {
  // The zero-sized application window is the program's taskbar entry from the start.
  ShowWindow(handle_, SW_SHOWNOACTIVATE);
  if (main_form_) Guarded([this] { main_form_->Show(); });
  MSG msg;
  while (!terminated_) {
    const BOOL got = GetMessageA(&msg, nullptr, 0, 0);
    if (got == 0 || got == -1) break;
    if (IsShortCutMessage(msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  terminated_ = true;
}

void TApplication::Terminate() {
  terminated_ = true;
  PostQuitMessage(0);
}

void TApplication::Minimize() {
  if (main_form_ && main_form_->Handle()) ShowWindow(main_form_->Handle(), SW_HIDE);
  ShowWindow(handle_, SW_MINIMIZE);
}

void TApplication::Restore() {
  ShowWindow(handle_, SW_RESTORE);
  if (main_form_ && main_form_->Handle() && main_form_->Visible()) {
    ShowWindow(main_form_->Handle(), SW_SHOWNA);
    SetForegroundWindow(main_form_->Handle());
  }
}

LRESULT CALLBACK TApplication::WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  try {
    switch (message) {
      case WM_SYSCOMMAND:
        if ((wparam & 0xFFF0) == SC_RESTORE) {
          Application.Restore();
          return 0;
        }
        if ((wparam & 0xFFF0) == SC_MINIMIZE) {
          Application.Minimize();
          return 0;
        }
        if ((wparam & 0xFFF0) == SC_CLOSE && Application.main_form_) {
          Application.main_form_->Close();
          return 0;
        }
        break;
      case WM_ACTIVATE:
        // The taskbar entry hands the focus on to the main form.
        if (LOWORD(wparam) != WA_INACTIVE && !IsIconic(window) && Application.main_form_ &&
            Application.main_form_->Handle() && IsWindowVisible(Application.main_form_->Handle())) {
          SetFocus(Application.main_form_->Handle());
          return 0;
        }
        break;
      case WM_CLOSE:
        if (Application.main_form_) Application.main_form_->Close();
        return 0;
      default: break;
    }
  } catch (...) {
    Application.HandleException();
    return 0;
  }
  return DefWindowProcA(window, message, wparam, lparam);
}

void TApplication::HandleException() { ShowException(CurrentExceptionMessage()); }

void TApplication::ShowException(const std::string& message) { ShowBox(ErrorBoxText(message), MB_OK | MB_ICONSTOP); }

int TApplication::ShowBox(const std::string& text, UINT flags) {
  if (MessageBoxHook) return MessageBoxHook(text, title_, flags);
  HWND owner =
      main_form_ && main_form_->Handle() && IsWindowVisible(main_form_->Handle()) ? main_form_->Handle() : handle_;
  return MessageBoxA(owner, text.c_str(), title_.c_str(), flags | MB_TASKMODAL);
}
