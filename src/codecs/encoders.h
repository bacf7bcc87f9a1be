// The file writers behind saving: each turns a bitmap into the whole file's
// bytes with its format's fixed settings, so nothing touches the disk until
// the file is complete.
#pragma once

#include <cstdint>
#include <vector>

#include "codecs/bmp.h"
#include "platform/graphics.h"
#include "platform/screen_metrics.h"

// Baseline JFIF JPEG at quality 80: YCbCr, luminance sampled 2 x 2 and chroma
// 1 x 1, standard Huffman tables.
std::vector<uint8_t> EncodeJpeg(const TBitmap& bitmap);

// PNG at zlib level 8, each row filtered with Average or Paeth (or none) by
// the repeated-byte score; palette bitmaps of 1, 4 or 8 bits keep their palette.
std::vector<uint8_t> EncodePng(const TBitmap& bitmap);
// The same rows at zlib level 3, for a picture handed over at once (the
// clipboard's), where the wait counts for more than the size: on screenshots
// about a third of level 8's time for 10 to 15% more bytes.
std::vector<uint8_t> EncodeQuickPng(const TBitmap& bitmap);

// Single-image GIF: palette bitmaps keep their palette, anything else is
// reduced to the system colours plus an octree palette with Floyd-Steinberg
// dithering.
std::vector<uint8_t> EncodeGif(const TBitmap& bitmap);

// An enhanced metafile that draws the bitmap at (0, 0) at its own size, its
// frame in hundredths of a millimetre on the given screen.
std::vector<uint8_t> EncodeEmf(const TBitmap& bitmap, const ScreenMetrics& screen);
