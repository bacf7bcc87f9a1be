// TForm: a top-level window with the properties and events the program's
// main window uses; TControl and TImage: window-less controls drawn on it.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/classes.h"
#include "platform/graphics.h"
#include "platform/menus.h"
#include "platform/picture.h"

struct TMessage {
  UINT Msg;
  WPARAM WParam;
  LPARAM LParam;
  LRESULT Result;
};

enum class TMouseButton { mbLeft, mbRight, mbMiddle };

using TShiftState = unsigned;
constexpr TShiftState ssShift = 1, ssAlt = 2, ssCtrl = 4, ssLeft = 8, ssRight = 16, ssMiddle = 32, ssDouble = 64;

enum class TCloseAction { caNone, caHide, caFree, caMinimize };

class TForm;

class TControl : public TObject {
 public:
  explicit TControl(TForm& parent);
  ~TControl() override;

  bool Visible = true;
  // The control fills its parent's client area (alClient).
  TRect BoundsRect() const;
  int ClientWidth() const { return BoundsRect().Width(); }
  int ClientHeight() const { return BoundsRect().Height(); }

  void Invalidate();
  // Invalidates and paints at once.
  void Repaint();
  virtual void Paint(TCanvas& canvas) = 0;

  std::function<void(TObject*)> OnDblClick;
  std::function<void(TObject*, TMouseButton, TShiftState, int, int)> OnMouseDown;
  std::function<void(TObject*, TShiftState, int, int)> OnMouseMove;
  std::function<void(TObject*, TMouseButton, TShiftState, int, int)> OnMouseUp;

 private:
  TForm& parent_;
};

// The picture control: draws its picture at its own size, stretched, scaled
// proportionally or centred, with the window system's plain stretch.
class TImage : public TControl {
 public:
  explicit TImage(TForm& parent);

  TPicture Picture;
  // The canvas of the picture's bitmap.
  TCanvas& Canvas() { return Picture.Bitmap().Canvas(); }

  bool Stretch() const { return stretch_; }
  bool Proportional() const { return proportional_; }
  bool Center() const { return center_; }
  bool Transparent() const { return transparent_; }
  void SetStretch(bool value);
  void SetProportional(bool value);
  void SetCenter(bool value);

  void Paint(TCanvas& canvas) override;

 protected:
  // Where the picture is drawn, in the control's coordinates.
  TRect DestRect() const;

 private:
  void PictureChanged();
  bool stretch_ = false, proportional_ = false, center_ = false, transparent_ = false;
};

enum class TPosition { poDesigned, poScreenCenter };

class TForm : public TObject {
 public:
  TForm();
  ~TForm() override;

  // Design-time properties, read when the window is created.
  struct Design {
    std::string Caption;
    int Left = 0, Top = 0, Width = 0, Height = 0;  // at 96 pixels per inch
    TPosition Position = TPosition::poDesigned;
    bool StayOnTop = false;
    bool AlphaBlend = false;
    uint8_t AlphaBlendValue = 255;
    TColor Color = clBtnFace;
  };
  // Creates the (hidden) window from the design.
  void CreateWnd(const Design& design);
  void DestroyHandle();
  HWND Handle() const { return handle_; }

  std::string Caption() const;
  void SetCaption(const std::string& caption);
  TRect BoundsRect() const;  // outer rectangle in screen coordinates
  int Width() const { return BoundsRect().Width(); }
  int Height() const { return BoundsRect().Height(); }
  int ClientWidth() const;
  int ClientHeight() const;
  void SetClientWidth(int width);
  void SetClientHeight(int height);
  TColor Color() const { return color_; }
  void SetColor(TColor color);
  bool AlphaBlend() const { return alpha_blend_; }
  uint8_t AlphaBlendValue() const { return alpha_value_; }
  void SetAlphaBlendValue(uint8_t value);
  bool DoubleBuffered = false;

  bool Visible() const { return visible_; }
  void Show();
  // Shows the window and raises it, in its band (stay-on-top or not), without
  // activating it: the window that has the focus keeps it.
  void ShowNoActivate();
  void Hide();
  void BringToFront();
  // Runs OnClose; unless it raised or set caNone, the main form ends the application.
  void Close();
  // A screen point of the client area.
  TPoint ClientToScreen(TPoint p) const;
  // The client area as the window shows it, drawn afresh into a 24-bit bitmap
  // (what other windows may cover does not matter).
  TBitmap ClientImage();

  TPopupMenu* PopupMenu = nullptr;
  std::function<void(TObject*, TCloseAction&)> OnClose;
  std::function<void(TObject*)> OnResize;
  std::function<void(TObject*, TShiftState, TPoint, bool&)> OnMouseWheelDown;
  std::function<void(TObject*, TShiftState, TPoint, bool&)> OnMouseWheelUp;

  // A key press matched against the popup menu's shortcuts.
  bool HandleShortCut(uint16_t virtual_key);

  // Asks the system for a key that reaches this window (WM_HOTKEY, wParam id)
  // whichever program has the focus, until the window is destroyed. False
  // when the system refuses it, as it does while another program holds it.
  bool RegisterSystemKey(int id, UINT modifiers, UINT virtual_key);

  void AddControl(TControl* control) { controls_.push_back(control); }
  void RemoveControl(TControl* control);

  // The window system's own handling of a message.
  void DefaultHandler(TMessage& message);

 protected:
  // Messages the form handles itself before the default path; true when handled.
  virtual bool Dispatch(TMessage& message);
  // The form is constructed and its creation handler may run (resizes are
  // reported from then on).
  void Loaded() { loading_ = false; }

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT WndProc(UINT message, WPARAM wparam, LPARAM lparam);
  void Paint();
  void PaintClient(HDC dc);
  void MouseEvent(UINT message, WPARAM wparam, LPARAM lparam);
  void MouseWheel(int delta, WPARAM wparam, LPARAM lparam);
  void Resized();
  void ShowAs(int show_command);
  void ReleaseSystemKeys();

  HWND handle_ = nullptr;
  TColor color_ = clBtnFace;
  bool alpha_blend_ = false;
  uint8_t alpha_value_ = 255;
  bool visible_ = false;
  bool shown_before_ = false;
  bool loading_ = true;
  TPosition position_ = TPosition::poDesigned;
  int wheel_accumulator_ = 0;
  int last_client_width_ = -1, last_client_height_ = -1;
  TControl* captured_ = nullptr;
  std::vector<TControl*> controls_;
  std::vector<int> system_keys_;  // ids of the keys the system gave the window
};

// Whether a key or mouse button is down, as the program's own input queue
// sees it (not the hardware's state right now).
bool KeyDown(int virtual_key);
