// Copy, paste and watching the clipboard.
#include <windows.h>

#include <string>

#include "app/win/main_form.h"
#include "clipboard_files/win/clipboard.h"
#include "clipboard_files/win/device_bitmap.h"
#include "image/bitmapstuff.h"
#include "platform/sysutils.h"

void TForm1::Copy1Click(TObject*) {
  if (ImageEmpty()) return;
  // Made before the clipboard opens, so it stays open only briefly.
  OwnedBitmap bitmap = ScreenBitmap(CurrentImage());
  OwnedPalette palette = BitmapPalette(CurrentImage());
  ClipboardLock lock;
  EmptyClipboard();
  // On success the clipboard owns the handle.
  if (!SetClipboardData(CF_BITMAP, bitmap.Get())) throw Exception("Cannot put the image on the clipboard");
  bitmap.Release();
  if (palette) {
    if (!SetClipboardData(CF_PALETTE, palette.Get())) throw Exception("Cannot put the palette on the clipboard");
    palette.Release();
  }
}

void TForm1::Paste1Click(TObject*) {
  PushUndo();
  if (IsClipboardFormatAvailable(CF_BITMAP)) {
    TBitmap pasted;
    {
      ClipboardLock lock;
      const auto palette =
          IsClipboardFormatAvailable(CF_PALETTE) ? static_cast<HPALETTE>(GetClipboardData(CF_PALETTE)) : nullptr;
      pasted = BitmapFromHandle(static_cast<HBITMAP>(GetClipboardData(CF_BITMAP)), palette);
    }
    CurrentImage().Assign(pasted);
  } else if (IsClipboardFormatAvailable(CF_HDROP)) {
    const std::string name = ClipboardFileName();
    if (!name.empty()) {
      // Read first: a file that cannot be read leaves the image as it was.
      PBitmap loaded = LoadBitmapFromFile(name);
      Image1.Picture.SetGraphic(std::move(loaded));
    }
  }
  ShowImageSize();
}

void TForm1::ClipNote1ClipboardChange(TObject*) {
  PushUndo();
  // Follows Paste1's state as the enabling rules last left it.
  Paste1->Click();
}

void TForm1::Watchclipboard1Click(TObject*) {
  ClipNote1->Active = !ClipNote1->Active;
  Watchclipboard1->Checked = ClipNote1->Active;
}
