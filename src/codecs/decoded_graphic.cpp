#include "codecs/decoded_graphic.h"

#include <cstring>

#include "platform/sysutils.h"

void CheckImageSize(int64_t width, int64_t height, const char* format_name) {
  if (width <= 0 || height <= 0 || width > kMaxImageSide || height > kMaxImageSide ||
      width * height > kMaxImagePixels)
    throw Exception(Format("%s image: invalid size %lldx%lld", format_name, static_cast<long long>(width),
                           static_cast<long long>(height)));
}

bool AnyAlpha(const TBitmap& bitmap) {
  for (int y = 0; y < bitmap.Height(); ++y) {
    const uint8_t* row = bitmap.ScanLine(y);
    for (int x = 0; x < bitmap.Width(); ++x)
      if (row[4 * x + 3]) return true;
  }
  return false;
}

void TDecodedGraphic::Draw(TCanvas& canvas, const TRect& rect) const {
  const TBitmap& bitmap = image_.bitmap;
  if (bitmap.Empty()) return;
  if (!image_.alpha) {
    canvas.StretchBitmap(rect, bitmap, Rect(0, 0, bitmap.Width(), bitmap.Height()));
    return;
  }
  if (rect.Width() == bitmap.Width() && rect.Height() == bitmap.Height()) {
    canvas.AlphaBitmap(rect.Left, rect.Top, bitmap);
    return;
  }
  // Scale the pixels with their alpha first, then blend.
  TBitmap scaled;
  scaled.SetPixelFormat(TPixelFormat::pf32bit);
  scaled.SetSize(rect.Width(), rect.Height());
  for (int y = 0; y < scaled.Height(); ++y) {
    const uint8_t* src = bitmap.ScanLine(static_cast<int>(int64_t(y) * bitmap.Height() / scaled.Height()));
    uint8_t* dst = scaled.ScanLine(y);
    for (int x = 0; x < scaled.Width(); ++x)
      std::memcpy(dst + 4 * x, src + 4 * (int64_t(x) * bitmap.Width() / scaled.Width()), 4);
  }
  canvas.AlphaBitmap(rect.Left, rect.Top, scaled);
}

void TDecodedGraphic::LoadFromFile(const std::string& file_name) {
  file_name_ = file_name;
  TGraphic::LoadFromFile(file_name);
}

void TDecodedGraphic::LoadFromBytes(const uint8_t* data, size_t size) {
  DecodedImage decoded = decode_(data, size, file_name_);
  image_ = std::move(decoded);
  transparent_ = image_.alpha;
}
