#include "app/win/main_form.h"

#include <shellapi.h>

#include <utility>

#include "app/settings_format.h"
#include "platform/sysutils.h"
#include "platform/win/application.h"

TForm1::TForm1() : TForm1(SettingsFileName(Application.ExeName())) {}

TForm1::TForm1(std::string settings_file) : SettingsFile(std::move(settings_file)) {
  Design design;
  design.Caption = "TSLT";
  design.Left = 343;
  design.Top = 92;
  design.Width = 337;
  design.Height = 266;
  design.Position = TPosition::poScreenCenter;
  design.StayOnTop = true;
  design.AlphaBlend = true;
  design.AlphaBlendValue = 255;
  design.Color = clWhite;
  CreateWnd(design);

  Image1.OnDblClick = [this](TObject* s) { Image1DblClick(s); };
  Image1.OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
    Image1MouseDown(s, b, sh, x, y);
  };
  Image1.OnMouseMove = [this](TObject* s, TShiftState sh, int x, int y) { Image1MouseMove(s, sh, x, y); };
  Image1.OnMouseUp = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
    Image1MouseUp(s, b, sh, x, y);
  };
  Image2.Visible = false;
  Image3.Visible = false;
  Timer1.SetEnabled(false);
  Timer1.SetInterval(100);
  Timer1.OnTimer = [this](TObject* s) { Timer1Timer(s); };
  PackTimer.SetEnabled(false);
  PackTimer.SetInterval(1);
  PackTimer.OnTimer = [this](TObject* s) { PackTimerTimer(s); };
  CreateMenu();
  PopupMenu = &PopupMenu1;
  ClipNote1 = std::make_unique<TClipNote>(this);
  ClipNote1->Active = false;
  ClipNote1->OnClipboardChange = [this](TObject* s) { ClipNote1ClipboardChange(s); };
  RegisterGrabKey();

  OnClose = [this](TObject* s, TCloseAction& a) { FormClose(s, a); };
  OnResize = [this](TObject* s) { FormResize(s); };
  OnMouseWheelDown = [this](TObject* s, TShiftState sh, TPoint p, bool& h) { FormMouseWheelDown(s, sh, p, h); };
  OnMouseWheelUp = [this](TObject* s, TShiftState sh, TPoint p, bool& h) { FormMouseWheelUp(s, sh, p, h); };

  Loaded();
  Guarded([this] { FormCreate(this); });
}

TForm1::~TForm1() {
  // The window goes before its components.
  DestroyHandle();
}

void TForm1::FormCreate(TObject*) {
  DoubleBuffered = true;
  TitleBarShown = true;
  DragAcceptFiles(Handle(), TRUE);
  LoadSettings();
}

void TForm1::FormClose(TObject*, TCloseAction&) {
  SaveSettings();
  backlist.Clear();
}

void TForm1::FormResize(TObject*) { ShowImageSize(); }

void TForm1::ShowImageSize() {
  const TRect r = Image1.DisplayRect();
  SetCaption(Format("%d x %d", r.Right - r.Left, r.Bottom - r.Top));
}

bool TForm1::Dispatch(TMessage& message) {
  switch (message.Msg) {
    case WM_NCHITTEST: HandleNCHitTest(message); return true;
    case WM_DROPFILES: HandleDropFiles(message); return true;
    case WM_HOTKEY: HandleHotKey(message); return true;
    default: return false;
  }
}
