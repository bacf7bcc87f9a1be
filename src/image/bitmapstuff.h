// Bitmap utilities: every bitmap the program makes for itself is made here,
// always with 24 bits per pixel. A fill colour of -1 means no fill.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "codecs/decoded_graphic.h"
#include "image/resample_filter.h"
#include "platform/graphics.h"

using PBitmap = std::unique_ptr<TBitmap>;

TRect BitmapRect(const TBitmap* bitmap);
PBitmap NewBitmap24();
PBitmap CreateBitmap24(int width, int height, TColor fill = -1);
PBitmap CreateBitmapForRect(const TRect& rect, TColor fill = -1);
void FillBitmap(TBitmap* bitmap, TColor color);
// A 24-bit bitmap of the graphic's size; with copy_content the graphic is
// drawn onto it over white, and its palette and transparency carried over.
PBitmap GraphicToBitmap24(const TGraphic* graphic, bool copy_content);
// Loads through the picture-format registry, as a dropped file is loaded.
PBitmap LoadBitmapFromFile(const std::string& file_name);
// A picture held in memory (a PNG another program put on the clipboard) made
// into exactly the bitmap a file of the same bytes becomes when it is loaded.
PBitmap LoadBitmapFromBytes(DecodeFunction decode, const uint8_t* data, size_t size);
// A 24-bit copy of the canvas area, pixel for pixel.
PBitmap CopyCanvasRect(TCanvas& canvas, const TRect& rect);

// Resamples the bitmap in place to new_width x new_height with the filter at
// its own radius, or with PlainStretch by a plain stretch. The bitmap takes
// the result even when resampling fails.
void ResizeBitmap(TBitmap* bitmap, int new_width, int new_height, ResampleFilter filter);
// Resizes to rect.Right x rect.Bottom (callers pass a rectangle at 0, 0);
// an empty bitmap is left alone.
void ResizeToRect(TBitmap* bitmap, const TRect& rect, ResampleFilter filter);

// Quarter turns clockwise and counter-clockwise; the result is H wide and W high.
void RotateRight(TBitmap* bitmap);
void RotateLeft(TBitmap* bitmap);
// Sharpens with the five-pixel cross, 1 < alpha < 6; the border is kept.
// Raises EAssertionFailed for a bitmap under 3 x 3 or an alpha out of range,
// before changing anything.
void SharpenBitmap(TBitmap* bitmap, float alpha);
// Blurs a 24-bit bitmap in place, top to bottom and left to right, each pixel
// from the already smoothed row above and left neighbour; the border is kept.
void SmoothBitmap(TBitmap* bitmap);
