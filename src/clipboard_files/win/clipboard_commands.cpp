// Copy, paste and watching the clipboard.
#include <windows.h>

#include <string>

#include "app/win/main_form.h"
#include "clipboard_files/win/clipboard.h"
#include "clipboard_files/win/device_bitmap.h"
#include "codecs/decoders.h"
#include "codecs/encoders.h"
#include "image/bitmapstuff.h"
#include "platform/sysutils.h"

void TForm1::Copy1Click(TObject*) {
  if (ImageEmpty()) return;
  // Made before the clipboard opens, so it stays open only briefly. The PNG
  // is made quickly rather than small: the user waits for it on every Copy,
  // and it is handed over in memory, not stored.
  const UINT png_format = PngClipboardFormat();
  if (!png_format) throw Exception("Cannot register the clipboard format PNG");
  OwnedGlobal png = GlobalBytes(EncodeQuickPng(CurrentImage()));
  OwnedBitmap bitmap = ScreenBitmap(CurrentImage());
  OwnedPalette palette = BitmapPalette(CurrentImage());
  ClipboardLock lock;
  EmptyClipboard();
  // On success the clipboard owns each handle. The PNG goes first: it is the
  // exact picture, where the bitmap has the screen's format.
  if (!SetClipboardData(png_format, png.Get())) throw Exception("Cannot put the image on the clipboard as PNG");
  png.Release();
  if (!SetClipboardData(CF_BITMAP, bitmap.Get())) throw Exception("Cannot put the image on the clipboard");
  bitmap.Release();
  if (palette) {
    if (!SetClipboardData(CF_PALETTE, palette.Get())) throw Exception("Cannot put the palette on the clipboard");
    palette.Release();
  }
}

void TForm1::Paste1Click(TObject*) {
  PushUndo();
  const UINT png_format = PngClipboardFormat();
  // A PNG is taken before a bitmap: browsers and chat programs offer both,
  // and only the PNG keeps the picture's transparency; the bitmap beside it
  // is already flattened, often over black. The PNG is laid over white as a
  // dropped PNG file is.
  if (png_format && IsClipboardFormatAvailable(png_format)) {
    const TBlockArray<uint8_t> bytes = ClipboardBytes(png_format);
    // Decoded with the clipboard closed; a damaged PNG leaves the image as it was.
    Image1.Picture.SetGraphic(LoadBitmapFromBytes(DecodePng, bytes.data(), bytes.size()));
  } else if (IsClipboardFormatAvailable(CF_BITMAP)) {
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
