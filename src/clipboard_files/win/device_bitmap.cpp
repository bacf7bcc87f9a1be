#include "clipboard_files/win/device_bitmap.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "platform/sysutils.h"
#include "platform/win/dib.h"

namespace {

TPixelFormat ScreenPixelFormat(HDC screen) {
  switch (GetDeviceCaps(screen, BITSPIXEL) * GetDeviceCaps(screen, PLANES)) {
    case 16: return TPixelFormat::pf16bit;
    case 24: return TPixelFormat::pf24bit;
    default: return TPixelFormat::pfDevice;
  }
}

TPixelFormat PaletteFormat(int bits_per_pixel) {
  switch (bits_per_pixel) {
    case 1: return TPixelFormat::pf1bit;
    case 4: return TPixelFormat::pf4bit;
    default: return TPixelFormat::pf8bit;
  }
}

TPalette PaletteColors(HPALETTE palette) {
  const UINT count = GetPaletteEntries(palette, 0, 0, nullptr);
  std::vector<PALETTEENTRY> entries(count);
  if (count) GetPaletteEntries(palette, 0, count, entries.data());
  TPalette colors;
  for (const PALETTEENTRY& e : entries) colors.push_back(TRGBQuad{e.peBlue, e.peGreen, e.peRed, 0});
  return colors;
}

}  // namespace

OwnedBitmap ScreenBitmap(const TBitmap& bitmap) {
  WindowDc screen(nullptr);
  // In the screen's format, 32 bits a pixel at most.
  const size_t bytes = static_cast<size_t>(bitmap.Width()) * static_cast<size_t>(bitmap.Height()) * 4;
  OwnedBitmap result(MakeGdiBitmap(bytes, "CreateCompatibleBitmap", [&] {
    return CreateCompatibleBitmap(screen.Get(), bitmap.Width(), bitmap.Height());
  }));
  DibInfo info(bitmap);
  CheckGdi(SetDIBits(screen.Get(), result.Get(), 0, static_cast<UINT>(bitmap.Height()), bitmap.ScanLine(0), info.Get(),
                     DIB_RGB_COLORS) == bitmap.Height(),
           "SetDIBits");
  return result;
}

OwnedPalette BitmapPalette(const TBitmap& bitmap) {
  if (bitmap.BitsPerPixel() > 8) return OwnedPalette();
  // The colours the pixels are drawn with, the default ones included.
  DibInfo info(bitmap);
  const DWORD count = info.header.biClrUsed;
  std::vector<uint8_t> storage(sizeof(LOGPALETTE) + count * sizeof(PALETTEENTRY));
  auto* logical = reinterpret_cast<LOGPALETTE*>(storage.data());
  logical->palVersion = 0x300;
  logical->palNumEntries = static_cast<WORD>(count);
  for (DWORD i = 0; i < count; ++i) {
    const RGBQUAD& c = info.colors[i];
    logical->palPalEntry[i] = PALETTEENTRY{c.rgbRed, c.rgbGreen, c.rgbBlue, 0};
  }
  OwnedPalette result(CreatePalette(logical));
  CheckGdi(bool(result), "CreatePalette");
  return result;
}

TBitmap BitmapFromHandle(HBITMAP handle, HPALETTE palette) {
  BITMAP object{};
  if (!handle || !GetObjectA(handle, sizeof object, &object)) throw Exception("The clipboard bitmap cannot be read");
  WindowDc screen(nullptr);
  const int bits = object.bmBitsPixel * object.bmPlanes;
  const bool keeps_palette = palette && bits <= 8;
  TBitmap result;
  result.SetPixelFormat(keeps_palette ? PaletteFormat(bits) : ScreenPixelFormat(screen.Get()));
  result.SetSize(object.bmWidth, std::abs(object.bmHeight));
  if (result.Empty()) return result;
  DibInfo info(result);
  HPALETTE old_palette = nullptr;
  if (palette) {
    // Palette indices of a device bitmap mean entries of this palette.
    old_palette = SelectPalette(screen.Get(), palette, FALSE);
    RealizePalette(screen.Get());
  }
  const int rows = GetDIBits(screen.Get(), handle, 0, static_cast<UINT>(result.Height()), result.ScanLine(0),
                             info.Get(), DIB_RGB_COLORS);
  if (palette) SelectPalette(screen.Get(), old_palette, FALSE);
  CheckGdi(rows == result.Height(), "GetDIBits");
  TPalette colors = palette ? PaletteColors(palette) : TPalette();
  if (keeps_palette) {
    // The table GetDIBits returned is what the indices now mean.
    colors.resize(std::min<size_t>(colors.size(), size_t(1) << bits));
    for (size_t i = 0; i < colors.size(); ++i)
      colors[i] = TRGBQuad{info.colors[i].rgbBlue, info.colors[i].rgbGreen, info.colors[i].rgbRed, 0};
  }
  result.SetPalette(colors);
  return result;
}
