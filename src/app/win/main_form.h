// The main window: its components, its handlers (each defined in the folder
// of its subsystem) and the small helpers they share.
#pragma once

#include <memory>
#include <string>

#include "clipboard_files/win/clip_note.h"
#include "image/bitmap_list.h"
#include "image/win/image_rect.h"
#include "platform/menus.h"
#include "platform/win/color_dialog.h"
#include "platform/win/forms.h"
#include "platform/win/save_dialog.h"
#include "platform/win/timer.h"

class TForm1 : public TForm {
 public:
  TForm1();
  // A window whose settings live in the given file instead of beside the program.
  explicit TForm1(std::string settings_file);
  ~TForm1() override;

  // Components, in the order of the form.
  TImageRect Image1{*this};
  TImage Image2{*this};  // holds the grab-timer-on icon
  TImage Image3{*this};  // holds the grab-timer-off icon
  TTimer Timer1;
  TPopupMenu PopupMenu1;
  std::unique_ptr<TClipNote> ClipNote1;  // made once the window exists
  TColorDialog CD1{cdFullOpen};
  TJvSaveDialog SD1{"jpg",
                    "JPEG Image (*.jpg)|*.jpg;*.jpeg|Windows Bitmap (*.bmp)|*.bmp|PNGImage (*.png)|*.png|"
                    "GIFImage (*.gif)|*.gif|Enhanced Metafile (*.emf)|*.emf",
                    563, 419};
  TBitMapList backlist;
  TTimer PackTimer;  // packs older undo copies while the program is idle

  // The items of PopupMenu1, in the order of their indices (MenuItemIndex).
  TMenuItem *Resize1, *Rotateright1, *Rotateleft1, *Remove1, *Copy1, *Paste1, *Copywindow1, *Grab1,
      *Blendwithbackground1, *Addbackground1, *Blurbackground1, *Blurforeground1, *Proportionalview1, *Stretch1,
      *Centreimage1, *Sharpenimage1, *N1, *Undo1, *HideShowtitlebar1, *Grabtimer1, *Watchclipboard1, *Backgroundcolor1,
      *EXIT1, *N2, *Save1, *EXIT2, *About1;
  // Items after the 27 the settings file knows.
  TMenuItem* Redact1;

  bool TitleBarShown = false;
  const std::string SettingsFile;

  // Window events.
  void FormCreate(TObject* Sender);
  void FormClose(TObject* Sender, TCloseAction& Action);
  void FormResize(TObject* Sender);
  void FormMouseWheelDown(TObject* Sender, TShiftState Shift, TPoint MousePos, bool& Handled);
  void FormMouseWheelUp(TObject* Sender, TShiftState Shift, TPoint MousePos, bool& Handled);
  void Image1DblClick(TObject* Sender);
  void Image1MouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
  void Image1MouseMove(TObject* Sender, TShiftState Shift, int X, int Y);
  void Image1MouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
  void PopupMenu1Popup(TObject* Sender);
  void Timer1Timer(TObject* Sender);
  void ClipNote1ClipboardChange(TObject* Sender);
  void PackTimerTimer(TObject* Sender);

  // Menu commands.
  void Resize1Click(TObject* Sender);
  void Rotateright1Click(TObject* Sender);
  void Rotateleft1Click(TObject* Sender);
  void Remove1Click(TObject* Sender);
  void Copy1Click(TObject* Sender);
  void Paste1Click(TObject* Sender);
  void Copywindow1Click(TObject* Sender);
  void Grab1Click(TObject* Sender);
  void Blendwithbackground1Click(TObject* Sender);
  void Addbackground1Click(TObject* Sender);
  void Proportionalview1Click(TObject* Sender);
  void Stretch1Click(TObject* Sender);
  void Centreimage1Click(TObject* Sender);
  void Sharpenimage1Click(TObject* Sender);
  void Undo1Click(TObject* Sender);
  void HideShowtitlebar1Click(TObject* Sender);
  void Grabtimer1Click(TObject* Sender);
  void Watchclipboard1Click(TObject* Sender);
  void Backgroundcolor1Click(TObject* Sender);
  void EXIT1Click(TObject* Sender);
  void Save1Click(TObject* Sender);
  void EXIT2Click(TObject* Sender);
  void About1Click(TObject* Sender);
  void Redact1Click(TObject* Sender);

  // Messages the window handles itself.
  void HandleNCHitTest(TMessage& Msg);
  void HandleDropFiles(TMessage& Msg);
  void HandleHotKey(TMessage& Msg);

  // The current image: the bitmap of Image1's picture.
  TBitmap& CurrentImage() { return Image1.Picture.Bitmap(); }
  bool ImageEmpty() { return CurrentImage().Empty(); }

  void PushUndo();
  void PopUndo();
  // The screen area the image control covers.
  TRect ImageScreenRect();
  void ShowImageSize();
  // The About box's line on the system-wide grab key: whether it grabs from
  // any program or another program holds it.
  std::string GrabKeyStatus() const;
  // Whether a left press on the image now would mark a redaction (Ctrl held,
  // or the menu's redaction armed, and an image to redact).
  bool RedactionPressWanted();

 protected:
  bool Dispatch(TMessage& message) override;

 private:
  void CreateMenu();
  // Asks the system for Ctrl+Alt+PrintScreen; the window works on without it.
  void RegisterGrabKey();
  // The settings file beside the executable.
  void LoadSettings();
  void SaveSettings();

  // The crop selection in progress; only the three mouse handlers of Image1 use it.
  TPoint SelectionAnchor;  // where the drag started, in Image1's coordinates
  bool Selecting = false;
  TRect SelectionRect;  // in image coordinates, corners in the order of the drag

  // The redaction being marked with Ctrl + left drag, or a drag after its menu
  // item. Image1's mouse handlers drive it; each returns true when the event was its.
  bool StartRedaction(TShiftState shift, int x, int y);
  bool MarkRedaction(int x, int y);
  bool FinishRedaction();
  bool redaction_armed_ = false;  // the menu item makes the next left press a redaction
  bool redacting_ = false;
  TPoint redaction_anchor_;  // where the drag started, in Image1's coordinates

  // Set while the grab timer cannot read the cursor position (on a locked
  // desktop, say): the failure is reported once, not by a box on every tick.
  bool cursor_failure_reported_ = false;

  // Whether the system gave the window Ctrl+Alt+PrintScreen when it was made.
  bool grab_key_registered_ = false;
  // Set while a grab that key started in another program runs: the window
  // comes back without taking the focus from that program.
  bool grab_leaves_focus_ = false;
};
