// The command menu: its items, the first 27 of which the settings file knows by
// index, and the rules that enable them each time the menu opens or a shortcut
// is pressed.
#include <windows.h>

#include <iterator>

#include "app/menu_items.h"
#include "app/win/main_form.h"
#include "clipboard_files/win/clipboard.h"

namespace {

// When an item is enabled; items enabled Always are never disabled.
enum class EnabledWhen { kAlways, kImageNotEmpty, kUndoListNotEmpty, kClipboardOffersPicture };

struct MenuEntry {
  MenuItemIndex index;
  TMenuItem* TForm1::*field;
  const char* name;
  const char* caption;
  TShortCut shortcut;
  bool visible, auto_check;
  EnabledWhen enabled_when;
  void (TForm1::*handler)(TObject*);
};

using I = MenuItemIndex;
using E = EnabledWhen;
constexpr TShortCut ctrl = scCtrl;

// The menu, in the order of its items.
constexpr MenuEntry kMenu[] = {
    {I::Resize1, &TForm1::Resize1, "Resize1", "Resize image to visible size", ShortCut('R', ctrl), true, false,
     E::kImageNotEmpty, &TForm1::Resize1Click},
    {I::Rotateright1, &TForm1::Rotateright1, "Rotateright1", "Rotate image right", ShortCut(VK_RIGHT, ctrl), true,
     false, E::kImageNotEmpty, &TForm1::Rotateright1Click},
    {I::Rotateleft1, &TForm1::Rotateleft1, "Rotateleft1", "Rotate image left", ShortCut(VK_LEFT, ctrl), true, false,
     E::kImageNotEmpty, &TForm1::Rotateleft1Click},
    {I::Remove1, &TForm1::Remove1, "Remove1", "Delete image", ShortCut(VK_DELETE, ctrl), true, false, E::kImageNotEmpty,
     &TForm1::Remove1Click},
    {I::Copy1, &TForm1::Copy1, "Copy1", "Copy image to clipboard", ShortCut('C', ctrl), true, false, E::kImageNotEmpty,
     &TForm1::Copy1Click},
    {I::Paste1, &TForm1::Paste1, "Paste1", "Paste from clipboard", ShortCut('V', ctrl), true, false,
     E::kClipboardOffersPicture, &TForm1::Paste1Click},
    {I::Copywindow1, &TForm1::Copywindow1, "Copywindow1", "Copy window to image", ShortCut('W', ctrl), true, false,
     E::kImageNotEmpty, &TForm1::Copywindow1Click},
    {I::Grab1, &TForm1::Grab1, "Grab1", "Grab the screen below", ShortCut('G', ctrl), true, false, E::kAlways,
     &TForm1::Grab1Click},
    {I::Blendwithbackground1, &TForm1::Blendwithbackground1, "Blendwithbackground1", "Blend with background", scNone,
     false, false, E::kImageNotEmpty, &TForm1::Blendwithbackground1Click},
    {I::Addbackground1, &TForm1::Addbackground1, "Addbackground1", "Add background", scNone, true, false,
     E::kImageNotEmpty, &TForm1::Addbackground1Click},
    {I::Blurbackground1, &TForm1::Blurbackground1, "Blurbackground1", "Blur background", scNone, false, true,
     E::kImageNotEmpty, nullptr},
    {I::Blurforeground1, &TForm1::Blurforeground1, "Blurforeground1", "Blur foreground", scNone, false, true,
     E::kImageNotEmpty, nullptr},
    {I::Proportionalview1, &TForm1::Proportionalview1, "Proportionalview1", "Proportional image", scNone, true, true,
     E::kImageNotEmpty, &TForm1::Proportionalview1Click},
    {I::Stretch1, &TForm1::Stretch1, "Stretch1", "Stretch image", scNone, true, true, E::kImageNotEmpty,
     &TForm1::Stretch1Click},
    {I::Centreimage1, &TForm1::Centreimage1, "Centreimage1", "Centre image", scNone, true, true, E::kImageNotEmpty,
     &TForm1::Centreimage1Click},
    {I::Sharpenimage1, &TForm1::Sharpenimage1, "Sharpenimage1", "Sharpen image", scNone, true, false, E::kImageNotEmpty,
     &TForm1::Sharpenimage1Click},
    {I::N1, &TForm1::N1, "N1", "-", scNone, true, false, E::kImageNotEmpty, nullptr},
    {I::Undo1, &TForm1::Undo1, "Undo1", "Undo", ShortCut('Z', ctrl), true, false, E::kUndoListNotEmpty,
     &TForm1::Undo1Click},
    {I::HideShowtitlebar1, &TForm1::HideShowtitlebar1, "HideShowtitlebar1", "Hide/Show title bar", ShortCut('H', ctrl),
     true, false, E::kAlways, &TForm1::HideShowtitlebar1Click},
    {I::Grabtimer1, &TForm1::Grabtimer1, "Grabtimer1", "Turn grab timer on/off", ShortCut(VK_RETURN, ctrl), true, true,
     E::kAlways, &TForm1::Grabtimer1Click},
    {I::Watchclipboard1, &TForm1::Watchclipboard1, "Watchclipboard1", "Watch clipboard", scNone, true, true, E::kAlways,
     &TForm1::Watchclipboard1Click},
    {I::Backgroundcolor1, &TForm1::Backgroundcolor1, "Backgroundcolor1", "Background color", scNone, true, false,
     E::kAlways, &TForm1::Backgroundcolor1Click},
    {I::EXIT1, &TForm1::EXIT1, "EXIT1", "Minimize window", ShortCut(VK_ESCAPE, 0), true, false, E::kAlways,
     &TForm1::EXIT1Click},
    {I::N2, &TForm1::N2, "N2", "-", scNone, true, false, E::kAlways, nullptr},
    {I::Save1, &TForm1::Save1, "Save1", "Save image to a file", ShortCut('S', ctrl), true, false, E::kImageNotEmpty,
     &TForm1::Save1Click},
    {I::EXIT2, &TForm1::EXIT2, "EXIT2", "EXIT", scNone, true, false, E::kAlways, &TForm1::EXIT2Click},
    {I::About1, &TForm1::About1, "About1", "About", scNone, true, false, E::kAlways, &TForm1::About1Click},
    // The caption names the gesture; choosing the item makes the next left drag one.
    {I::Redact1, &TForm1::Redact1, "Redact1", "Redact area (Ctrl+drag)", scNone, true, false, E::kImageNotEmpty,
     &TForm1::Redact1Click},
};

constexpr bool EveryItemAtItsIndex() {
  for (size_t i = 0; i < std::size(kMenu); ++i)
    if (static_cast<size_t>(kMenu[i].index) != i) return false;
  return std::size(kMenu) == kMenuItemCount;
}
static_assert(EveryItemAtItsIndex(), "each item sits at the index saved settings know it by");

}  // namespace

void TForm1::CreateMenu() {
  for (const MenuEntry& e : kMenu) {
    TMenuItem& item = PopupMenu1.Add(e.name, e.caption, e.shortcut);
    item.Visible = e.visible;
    item.AutoCheck = e.auto_check;
    if (e.handler) {
      const auto handler = e.handler;
      item.OnClick = [this, handler](TObject* sender) { (this->*handler)(sender); };
    }
    this->*e.field = &item;
  }
  PopupMenu1.OnPopup = [this](TObject* sender) { PopupMenu1Popup(sender); };
}

void TForm1::PopupMenu1Popup(TObject*) {
  const bool has_image = !ImageEmpty();
  const bool has_undo = backlist.Count() > 0;
  const bool clipboard_picture = ClipboardOffersPicture();
  for (const MenuEntry& e : kMenu) {
    TMenuItem& item = *(this->*e.field);
    switch (e.enabled_when) {
      case E::kAlways: break;
      case E::kImageNotEmpty: item.Enabled = has_image; break;
      case E::kUndoListNotEmpty: item.Enabled = has_undo; break;
      case E::kClipboardOffersPicture: item.Enabled = clipboard_picture; break;
    }
  }
}
