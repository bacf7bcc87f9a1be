#include "platform/win/dib.h"

#include <cstring>

#include "platform/memory_blocks.h"
#include "platform/pixel_rows.h"
#include "platform/sysutils.h"

void CheckGdi(bool ok, const char* what) {
  if (!ok) throw Exception(Format("%s failed: %s", what, "Not enough storage is available to process this command"));
}

HBITMAP MakeGdiBitmap(size_t bytes, const char* what, const std::function<HBITMAP()>& make) {
  if (HBITMAP bitmap = make()) return bitmap;
  TReleaseRound round(bytes);
  HBITMAP bitmap = round.Released() ? make() : nullptr;
  CheckGdi(bitmap != nullptr, what);
  round.Keep();
  return bitmap;
}

DibInfo::DibInfo(const TBitmap& bitmap) {
  header.biSize = sizeof(BITMAPINFOHEADER);
  header.biWidth = bitmap.Width();
  header.biHeight = -bitmap.Height();
  header.biPlanes = 1;
  header.biBitCount = static_cast<WORD>(bitmap.BitsPerPixel());
  header.biCompression = BI_RGB;
  if (bitmap.PixelFormat() == TPixelFormat::pf16bit) {
    header.biCompression = BI_BITFIELDS;
    const DWORD masks[3] = {0xF800, 0x07E0, 0x001F};
    std::memcpy(colors, masks, sizeof masks);
  } else if (bitmap.BitsPerPixel() <= 8) {
    TPalette palette = bitmap.PaletteEntries();
    if (palette.empty()) palette = DefaultPalette(bitmap.PixelFormat());
    const size_t count = palette.size() < 256 ? palette.size() : 256;
    for (size_t i = 0; i < count; ++i) {
      colors[i].rgbBlue = palette[i].Blue;
      colors[i].rgbGreen = palette[i].Green;
      colors[i].rgbRed = palette[i].Red;
    }
    header.biClrUsed = static_cast<DWORD>(count);
  }
}

DibSection::DibSection(int width, int height) : width_(width), height_(height) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  bitmap_.Reset(MakeGdiBitmap(DibRowBytes(width, 24) * static_cast<size_t>(height), "CreateDIBSection",
                              [&] { return CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0); }));
  bits_ = static_cast<uint8_t*>(bits);
  std::memset(bits_, 0xFF, DibRowBytes(width, 24) * static_cast<size_t>(height));
  dc_.Reset(CreateCompatibleDC(nullptr));
  CheckGdi(bool(dc_), "CreateCompatibleDC");
  old_ = SelectObject(dc_.Get(), bitmap_.Get());
}

DibSection::~DibSection() {
  if (old_) SelectObject(dc_.Get(), old_);
}

TBitmap DibSection::ToBitmap() const {
  GdiFlush();
  TBitmap result;
  result.SetPixelFormat(TPixelFormat::pf24bit);
  result.SetSize(width_, height_);
  const size_t stride = DibRowBytes(width_, 24);
  for (int y = 0; y < height_; ++y) std::memcpy(result.ScanLine(y), bits_ + stride * y, stride);
  return result;
}

void DibSection::Load(const TBitmap& bitmap) {
  GdiFlush();
  const size_t stride = DibRowBytes(width_, 24);
  for (int y = 0; y < height_ && y < bitmap.Height(); ++y) ReadRowBGR(bitmap, y, bits_ + stride * y);
}
