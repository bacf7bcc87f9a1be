#include "codecs/decoded_graphic.h"

#include <cstring>
#include <vector>

#include "platform/files.h"
#include "platform/pixel_rows.h"
#include "platform/sysutils.h"

bool AnyAlpha(const TBitmap& bitmap) {
  for (int y = 0; y < bitmap.Height(); ++y) {
    const uint8_t* row = bitmap.ScanLine(y);
    for (int x = 0; x < bitmap.Width(); ++x)
      if (row[4 * x + 3]) return true;
  }
  return false;
}

namespace {

// Rows of a 32-bit bitmap as 24-bit rows in the same place: each pixel is read
// whole before its three bytes are written.
void DropAlphaRow(const uint8_t* from, uint8_t* to, int width) {
  for (int x = 0; x < width; ++x, from += 4, to += 3) {
    const uint8_t b = from[0], g = from[1], r = from[2];
    to[0] = b, to[1] = g, to[2] = r;
  }
}

void OverWhiteRow(const uint8_t* from, uint8_t* to, int width) {
  for (int x = 0; x < width; ++x, from += 4, to += 3) {
    const uint8_t b = from[0], g = from[1], r = from[2], a = from[3];
    if (a == 255) {  // most pixels of most pictures: blending would give them back unchanged
      to[0] = b, to[1] = g, to[2] = r;
      continue;
    }
    to[0] = BlendOver(b, 255, a), to[1] = BlendOver(g, 255, a), to[2] = BlendOver(r, 255, a);
  }
}

}  // namespace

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
  const std::vector<uint8_t> bytes = ReadFileBytes(file_name);
  LoadFromBytes(bytes.data(), bytes.size());
}

void TDecodedGraphic::LoadFromBytes(const uint8_t* data, size_t size) {
  DecodedImage decoded = decode_(data, size, file_name_);
  image_ = std::move(decoded);
  transparent_ = image_.alpha;
}

TBitmap TDecodedGraphic::ReleaseBitmap24() {
  TBitmap result;
  TBitmap& decoded = image_.bitmap;
  if (decoded.PixelFormat() == TPixelFormat::pf24bit || decoded.PixelFormat() == TPixelFormat::pf32bit) {
    result.Assign(decoded);
    decoded.Clear();  // the result's pixels are its own now, so writing them copies nothing
    if (result.PixelFormat() == TPixelFormat::pf32bit) result.NarrowTo24(image_.alpha ? OverWhiteRow : DropAlphaRow);
  } else {
    result.SetPalette(decoded.PaletteEntries());
    result.SetPixelFormat(TPixelFormat::pf24bit);
    result.SetSizeForOverwrite(decoded.Width(), decoded.Height());
    for (int y = 0; y < result.Height(); ++y) decoded.ReadRowBGR(y, result.ScanLine(y));
    decoded.Clear();
  }
  result.SetTransparent(transparent_);
  result.SetTransparentMode(TTransparentMode::tmAuto);
  image_ = DecodedImage();
  return result;
}
