/*
 * Makes and changes the program's 24-bit bitmaps: the creation helpers all build on NewBitmap24
 * and CreateBitmap24, loading goes either through the picture registry or through a decoder that
 * hands over its own bitmap, and resizing draws into a separate work bitmap of the new size, which
 * the caller's bitmap then takes by Assign. ResizeBitmap hands the work bitmap over on both the
 * success and the failure path, so the caller's bitmap takes the new size before any error is
 * rethrown.
 */
#include "image/bitmapstuff.h"

#include "image/resample.h"
#include "platform/picture.h"

TRect BitmapRect(const TBitmap* bitmap) {
  // A null bitmap gives the empty rectangle instead of a fault.
  if (!bitmap) return TRect{};
  return Rect(0, 0, bitmap->Width(), bitmap->Height());
}

PBitmap NewBitmap24() {
  auto bitmap = std::make_unique<TBitmap>();
  bitmap->SetPixelFormat(TPixelFormat::pf24bit);
  return bitmap;
}

PBitmap CreateBitmap24(int width, int height, TColor fill) {
  PBitmap bitmap = NewBitmap24();
  bitmap->SetWidth(width);
  bitmap->SetHeight(height);
  // With -1 the pixels stay as SetWidth and SetHeight left them; any other colour paints the whole
  // bitmap.
  if (fill != -1) FillBitmap(bitmap.get(), fill);
  return bitmap;
}

PBitmap CreateBitmapForRect(const TRect& rect, TColor fill) {
  // Only the size is kept, not the position; for example Left 10 and Right 50 give a width of 40.
  return CreateBitmap24(rect.Right - rect.Left, rect.Bottom - rect.Top, fill);
}

void FillBitmap(TBitmap* bitmap, TColor color) {
  if (!bitmap) return;
  bitmap->Canvas().Brush.Color = color;
  bitmap->Canvas().FillRect(BitmapRect(bitmap));
}

PBitmap GraphicToBitmap24(const TGraphic* graphic, bool copy_content) {
  if (!graphic) return nullptr;
  PBitmap result = CreateBitmap24(graphic->Width(), graphic->Height(), -1);
  if (copy_content) {
    // The bitmap has the graphic's size, so drawing at the origin covers all of it.
    result->Canvas().Draw(0, 0, *graphic);
    result->SetPalette(graphic->Palette());
    if (graphic->Transparent()) {
      result->SetTransparent(true);
      result->SetTransparentMode(TTransparentMode::tmAuto);
    }
  }
  return result;
}

PBitmap LoadBitmapFromFile(const std::string& file_name) {
  TPicture picture;
  picture.LoadFromFile(file_name);
  // A decoded file gives up its own pixels: the same image without a second
  // full-size bitmap to fill and draw on.
  if (auto* decoded = dynamic_cast<TDecodedGraphic*>(picture.Graphic()))
    return std::make_unique<TBitmap>(decoded->ReleaseBitmap24());
  // Any other format is drawn onto a new 24-bit bitmap of its size.
  return GraphicToBitmap24(picture.Graphic(), true);
}

PBitmap LoadBitmapFromBytes(DecodeFunction decode, const uint8_t* data, size_t size) {
  TDecodedGraphic graphic(decode);
  graphic.LoadFromBytes(data, size);
  return std::make_unique<TBitmap>(graphic.ReleaseBitmap24());
}

PBitmap CopyCanvasRect(TCanvas& canvas, const TRect& rect) {
  PBitmap result = CreateBitmapForRect(rect, -1);
  result->Canvas().CopyRect(BitmapRect(result.get()), canvas, rect);
  return result;
}

void ResizeBitmap(TBitmap* bitmap, int new_width, int new_height, ResampleFilter filter) {
  if (!bitmap) return;
  const bool stretch = filter == ResampleFilter::kPlainStretch;
  if (!stretch) FilterShape(filter);  // an unknown filter changes nothing
  // The resampler writes every pixel, or fails before it writes any: its
  // work bitmap is not filled white first, only when it fails.
  PBitmap work = stretch ? CreateBitmap24(new_width, new_height, -1) : NewBitmap24();
  if (!stretch) work->SetSizeForOverwrite(new_width, new_height);
  work->SetPalette(bitmap->PaletteEntries());
  try {
    if (stretch)
      work->Canvas().StretchDraw(BitmapRect(work.get()), *bitmap);
    else
      ResampleBitmap(new_width, new_height, filter, 0.0f, *bitmap, *work);
  } catch (...) {
    // The resampler wrote nothing, so the work bitmap is painted white first; the caller then gets
    // a white picture of the new size, not unwritten bytes.
    if (!stretch) FillBitmap(work.get(), clWhite);
    bitmap->Assign(*work);
    throw;
  }
  bitmap->Assign(*work);
}

void ResizeToRect(TBitmap* bitmap, const TRect& rect, ResampleFilter filter) {
  // rect.Right and rect.Bottom serve as the width and height; for example Rect(0, 0, 640, 480)
  // gives 640 x 480.
  if (bitmap && !bitmap->Empty()) ResizeBitmap(bitmap, rect.Right, rect.Bottom, filter);
}
