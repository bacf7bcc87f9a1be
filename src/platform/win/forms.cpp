#include "platform/win/forms.h"

#include <windowsx.h>

#include <algorithm>

#include "platform/display_rect.h"
#include "platform/sysutils.h"
#include "platform/win/application.h"
#include "platform/win/dc_canvas.h"
#include "platform/win/dib.h"
#include "platform/win/gdi.h"

namespace {

const char kFormClass[] = "TTessForm";

TShiftState ShiftFromMouseKeys(WPARAM keys) {
  TShiftState s = 0;
  if (keys & MK_SHIFT) s |= ssShift;
  if (keys & MK_CONTROL) s |= ssCtrl;
  if (KeyDown(VK_MENU)) s |= ssAlt;
  if (keys & MK_LBUTTON) s |= ssLeft;
  if (keys & MK_RBUTTON) s |= ssRight;
  if (keys & MK_MBUTTON) s |= ssMiddle;
  return s;
}

}  // namespace

bool KeyDown(int virtual_key) { return (GetKeyState(virtual_key) & 0x8000) != 0; }

// ---- TControl ----

TControl::TControl(TForm& parent) : parent_(parent) { parent_.AddControl(this); }

TControl::~TControl() { parent_.RemoveControl(this); }

TRect TControl::BoundsRect() const { return Rect(0, 0, parent_.ClientWidth(), parent_.ClientHeight()); }

void TControl::Invalidate() {
  if (!parent_.Handle()) return;
  const TRect b = BoundsRect();
  const RECT r{b.Left, b.Top, b.Right, b.Bottom};
  InvalidateRect(parent_.Handle(), &r, FALSE);
}

void TControl::Repaint() {
  Invalidate();
  if (parent_.Handle()) UpdateWindow(parent_.Handle());
}

// ---- TImage ----

TImage::TImage(TForm& parent) : TControl(parent) {
  Picture.OnChange = [this] { PictureChanged(); };
}

void TImage::PictureChanged() {
  // The picture is always drawn opaque: its bitmap never keeps a transparency flag.
  if (auto* bitmap = dynamic_cast<TBitmap*>(Picture.Graphic())) bitmap->SetTransparent(transparent_);
  Invalidate();
}

void TImage::SetStretch(bool value) {
  if (value == stretch_) return;
  stretch_ = value;
  Invalidate();
}

void TImage::SetProportional(bool value) {
  if (value == proportional_) return;
  proportional_ = value;
  Invalidate();
}

void TImage::SetCenter(bool value) {
  if (value == center_) return;
  center_ = value;
  Invalidate();
}

TRect TImage::DestRect() const {
  return ComputeDisplayRect(Picture.Width(), Picture.Height(), ClientWidth(), ClientHeight(),
                            TViewOptions{stretch_, proportional_, center_});
}

void TImage::Paint(TCanvas& canvas) {
  const TGraphic* graphic = Picture.Graphic();
  if (!graphic || graphic->Empty()) return;
  const TRect origin = BoundsRect();
  TRect dest = DestRect();
  dest = Rect(dest.Left + origin.Left, dest.Top + origin.Top, dest.Right + origin.Left, dest.Bottom + origin.Top);
  canvas.StretchDraw(dest, *graphic);
}

// ---- TForm ----

TForm::TForm() = default;

TForm::~TForm() { DestroyHandle(); }

void TForm::CreateWnd(const Design& design) {
  HINSTANCE instance = GetModuleHandleA(nullptr);
  static bool registered = false;
  if (!registered) {
    WNDCLASSA wc{};
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.lpszClassName = kFormClass;
    if (!RegisterClassA(&wc)) throw Exception("Cannot register the window class");
    registered = true;
  }
  color_ = design.Color;
  alpha_blend_ = design.AlphaBlend;
  alpha_value_ = design.AlphaBlendValue;
  position_ = design.Position;
  DWORD ex_style = WS_EX_CONTROLPARENT;
  if (design.StayOnTop) ex_style |= WS_EX_TOPMOST;
  if (design.AlphaBlend) ex_style |= WS_EX_LAYERED;
  handle_ = CreateWindowExA(ex_style, kFormClass, design.Caption.c_str(),
                            WS_OVERLAPPEDWINDOW | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, Application.Scale(design.Left),
                            Application.Scale(design.Top), Application.Scale(design.Width),
                            Application.Scale(design.Height), Application.Handle(), nullptr, instance, this);
  if (!handle_) throw Exception("Cannot create the main window");
  // Resizes are changes of this first client size.
  last_client_width_ = ClientWidth();
  last_client_height_ = ClientHeight();
  if (alpha_blend_) SetLayeredWindowAttributes(handle_, 0, alpha_value_, LWA_ALPHA);
}

void TForm::DestroyHandle() {
  if (!handle_) return;
  HWND window = handle_;
  DestroyWindow(window);  // WM_NCDESTROY clears handle_
  handle_ = nullptr;
}

void TForm::RemoveControl(TControl* control) {
  controls_.erase(std::remove(controls_.begin(), controls_.end(), control), controls_.end());
  if (captured_ == control) captured_ = nullptr;
}

std::string TForm::Caption() const {
  char buffer[512] = {};
  if (handle_) GetWindowTextA(handle_, buffer, sizeof buffer);
  return buffer;
}

void TForm::SetCaption(const std::string& caption) {
  if (handle_) SetWindowTextA(handle_, caption.c_str());
}

TRect TForm::BoundsRect() const {
  RECT r{};
  if (handle_) GetWindowRect(handle_, &r);
  return Rect(r.left, r.top, r.right, r.bottom);
}

int TForm::ClientWidth() const {
  RECT r{};
  if (handle_) GetClientRect(handle_, &r);
  return r.right;
}

int TForm::ClientHeight() const {
  RECT r{};
  if (handle_) GetClientRect(handle_, &r);
  return r.bottom;
}

void TForm::SetClientWidth(int width) {
  const TRect b = BoundsRect();
  SetWindowPos(handle_, nullptr, 0, 0, b.Width() - ClientWidth() + width, b.Height(),
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TForm::SetClientHeight(int height) {
  const TRect b = BoundsRect();
  SetWindowPos(handle_, nullptr, 0, 0, b.Width(), b.Height() - ClientHeight() + height,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TForm::SetColor(TColor color) {
  color_ = color;
  if (handle_) InvalidateRect(handle_, nullptr, FALSE);
}

void TForm::SetAlphaBlendValue(uint8_t value) {
  alpha_value_ = value;
  if (handle_ && alpha_blend_) SetLayeredWindowAttributes(handle_, 0, value, LWA_ALPHA);
}

void TForm::Show() { ShowAs(SW_SHOW); }

void TForm::ShowNoActivate() {
  ShowAs(SW_SHOWNOACTIVATE);
  SetWindowPos(handle_, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void TForm::ShowAs(int show_command) {
  if (!shown_before_ && position_ == TPosition::poScreenCenter) {
    const TRect b = BoundsRect();
    const int left = std::max(0, (GetSystemMetrics(SM_CXSCREEN) - b.Width()) / 2);
    const int top = std::max(0, (GetSystemMetrics(SM_CYSCREEN) - b.Height()) / 2);
    SetWindowPos(handle_, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  shown_before_ = true;
  visible_ = true;
  ShowWindow(handle_, show_command);
}

void TForm::Hide() {
  visible_ = false;
  ShowWindow(handle_, SW_HIDE);
}

void TForm::BringToFront() {
  SetWindowPos(handle_, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  SetForegroundWindow(handle_);
}

void TForm::Close() {
  TCloseAction action = TCloseAction::caHide;
  try {
    if (OnClose) OnClose(this, action);
  } catch (...) {
    Application.HandleException();
    return;  // the close does not complete
  }
  if (action == TCloseAction::caNone) return;
  if (Application.MainForm() == this)
    Application.Terminate();
  else
    Hide();
}

TPoint TForm::ClientToScreen(TPoint p) const {
  POINT pt{p.X, p.Y};
  ::ClientToScreen(handle_, &pt);
  return TPoint{pt.x, pt.y};
}

bool TForm::HandleShortCut(uint16_t virtual_key) {
  if (!PopupMenu) return false;
  if (virtual_key == VK_SHIFT || virtual_key == VK_CONTROL || virtual_key == VK_MENU) return false;
  TShortCut key = static_cast<TShortCut>(virtual_key & 0xFF);
  if (KeyDown(VK_SHIFT)) key |= scShift;
  if (KeyDown(VK_CONTROL)) key |= scCtrl;
  if (KeyDown(VK_MENU)) key |= scAlt;
  return PopupMenu->IsShortCut(key);
}

bool TForm::RegisterSystemKey(int id, UINT modifiers, UINT virtual_key) {
  if (!handle_ || !RegisterHotKey(handle_, id, modifiers, virtual_key)) return false;
  system_keys_.push_back(id);
  return true;
}

void TForm::ReleaseSystemKeys() {
  for (int id : system_keys_) UnregisterHotKey(handle_, id);
  system_keys_.clear();
}

void TForm::DefaultHandler(TMessage& message) {
  message.Result = DefWindowProcA(handle_, message.Msg, message.WParam, message.LParam);
}

bool TForm::Dispatch(TMessage&) { return false; }

void TForm::PaintClient(HDC dc) {
  const int w = ClientWidth(), h = ClientHeight();
  TDCCanvas canvas(dc, w, h);
  canvas.Brush.Color = color_;
  canvas.FillRect(Rect(0, 0, w, h));
  for (TControl* control : controls_)
    if (control->Visible) control->Paint(canvas);
}

TBitmap TForm::ClientImage() {
  DibSection section(ClientWidth(), ClientHeight());
  PaintClient(section.Dc());
  return section.ToBitmap();
}

void TForm::Paint() {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(handle_, &ps);
  const int w = ClientWidth(), h = ClientHeight();
  try {
    if (DoubleBuffered && w > 0 && h > 0) {
      // Draw off screen first so the image never flickers.
      OwnedMemoryDc memory(CreateCompatibleDC(dc));
      OwnedBitmap buffer(CreateCompatibleBitmap(dc, w, h));
      CheckGdi(memory && buffer, "Double buffer");
      SelectedObject selected(memory.Get(), buffer.Get());
      PaintClient(memory.Get());
      BitBlt(dc, 0, 0, w, h, memory.Get(), 0, 0, SRCCOPY);
    } else {
      PaintClient(dc);
    }
  } catch (...) {
    EndPaint(handle_, &ps);
    throw;
  }
  EndPaint(handle_, &ps);
}

void TForm::MouseEvent(UINT message, WPARAM wparam, LPARAM lparam) {
  const int x = GET_X_LPARAM(lparam), y = GET_Y_LPARAM(lparam);
  TControl* target = captured_;
  if (!target)
    for (auto it = controls_.rbegin(); it != controls_.rend(); ++it) {
      const TRect b = (*it)->BoundsRect();
      if ((*it)->Visible && x >= b.Left && x < b.Right && y >= b.Top && y < b.Bottom) {
        target = *it;
        break;
      }
    }
  if (!target) return;
  const TRect b = target->BoundsRect();
  const int cx = x - b.Left, cy = y - b.Top;
  TShiftState shift = ShiftFromMouseKeys(wparam);
  switch (message) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN: {
      captured_ = target;
      SetCapture(handle_);
      const TMouseButton button = message == WM_LBUTTONDOWN   ? TMouseButton::mbLeft
                                  : message == WM_RBUTTONDOWN ? TMouseButton::mbRight
                                                              : TMouseButton::mbMiddle;
      if (target->OnMouseDown) target->OnMouseDown(target, button, shift, cx, cy);
      break;
    }
    case WM_LBUTTONDBLCLK:
      captured_ = target;
      SetCapture(handle_);
      if (target->OnDblClick) target->OnDblClick(target);
      if (target->OnMouseDown) target->OnMouseDown(target, TMouseButton::mbLeft, shift | ssDouble, cx, cy);
      break;
    case WM_MOUSEMOVE:
      if (target->OnMouseMove) target->OnMouseMove(target, shift, cx, cy);
      break;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP: {
      if (!(wparam & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON))) {
        captured_ = nullptr;
        if (GetCapture() == handle_) ReleaseCapture();
      }
      const TMouseButton button = message == WM_LBUTTONUP   ? TMouseButton::mbLeft
                                  : message == WM_RBUTTONUP ? TMouseButton::mbRight
                                                            : TMouseButton::mbMiddle;
      if (target->OnMouseUp) target->OnMouseUp(target, button, shift, cx, cy);
      break;
    }
    default: break;
  }
}

void TForm::MouseWheel(int delta, WPARAM wparam, LPARAM lparam) {
  // Every 120 units make one notch; the remainder waits for the next turn.
  wheel_accumulator_ += delta;
  const TShiftState shift = ShiftFromMouseKeys(GET_KEYSTATE_WPARAM(wparam));
  const TPoint pos{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
  const bool towards_user = wheel_accumulator_ < 0;
  while (wheel_accumulator_ >= WHEEL_DELTA || wheel_accumulator_ <= -WHEEL_DELTA) {
    bool handled = false;
    if (towards_user) {
      wheel_accumulator_ += WHEEL_DELTA;
      if (OnMouseWheelDown) OnMouseWheelDown(this, shift, pos, handled);
    } else {
      wheel_accumulator_ -= WHEEL_DELTA;
      if (OnMouseWheelUp) OnMouseWheelUp(this, shift, pos, handled);
    }
  }
}

void TForm::Resized() {
  const int w = ClientWidth(), h = ClientHeight();
  if (w == last_client_width_ && h == last_client_height_) return;
  last_client_width_ = w;
  last_client_height_ = h;
  for (TControl* control : controls_) control->Invalidate();
  if (!loading_ && OnResize) OnResize(this);
}

LRESULT TForm::WndProc(UINT message, WPARAM wparam, LPARAM lparam) {
  TMessage m{message, wparam, lparam, 0};
  if (Dispatch(m)) return m.Result;
  switch (message) {
    case WM_PAINT: Paint(); return 0;
    case WM_ERASEBKGND: return 1;  // the paint covers the whole client area
    case WM_SIZE: Resized(); return 0;
    case WM_CLOSE: Close(); return 0;
    case WM_SYSCOMMAND:
      // The minimise box and the system menu minimise the whole application,
      // as Esc does: the main form alone would become an icon that its
      // taskbar entry (the application window) could not bring back.
      if ((wparam & 0xFFF0) == SC_MINIMIZE && Application.MainForm() == this) {
        Application.Minimize();
        return 0;
      }
      break;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      if (HandleShortCut(static_cast<uint16_t>(wparam))) return 0;
      break;
    case WM_CONTEXTMENU:
      if (PopupMenu) {
        int x = GET_X_LPARAM(lparam), y = GET_Y_LPARAM(lparam);
        if (lparam == -1) {
          POINT p;
          GetCursorPos(&p);
          x = p.x;
          y = p.y;
        }
        PopupMenu->Popup(handle_, x, y);
        return 0;
      }
      break;
    case WM_MOUSEWHEEL: MouseWheel(GET_WHEEL_DELTA_WPARAM(wparam), wparam, lparam); return 0;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
      MouseEvent(message, wparam, lparam);
      if (message == WM_RBUTTONUP) break;  // lets the default path raise WM_CONTEXTMENU
      return 0;
    case WM_CAPTURECHANGED:
      if (reinterpret_cast<HWND>(lparam) != handle_) captured_ = nullptr;
      break;
    default: break;
  }
  DefaultHandler(m);
  return m.Result;
}

LRESULT CALLBACK TForm::WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTA*>(lparam);
    auto* form = static_cast<TForm*>(create->lpCreateParams);
    form->handle_ = window;
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
  }
  auto* form = reinterpret_cast<TForm*>(GetWindowLongPtrA(window, GWLP_USERDATA));
  if (!form) return DefWindowProcA(window, message, wparam, lparam);
  LRESULT result = 0;
  try {
    result = form->WndProc(message, wparam, lparam);
  } catch (...) {
    Application.HandleException();
  }
  if (message == WM_NCDESTROY) {
    form->ReleaseSystemKeys();  // the keys go back to the system with the window
    SetWindowLongPtrA(window, GWLP_USERDATA, 0);
    form->handle_ = nullptr;
  }
  return result;
}
