/*
 * Tests for the bitmap type and its canvas: construction and row padding, resizing, shared copies,
 * range and memory errors, pixel-format conversions, BMP round trips, stretched, transparent and
 * focus-frame drawing, change signals and the conversion to 24 bits. Pixels are read back through
 * RowBGR and PixelColor, which use ReadRowBGR instead of raw scan lines, so a check reads a bitmap
 * the same way whatever its format or padding. Pattern supplies inputs in which a misplaced,
 * repeated or dropped pixel shows up in the comparison.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "capture/blend_onto.h"
#include "codecs/bmp.h"
#include "image/bitmapstuff.h"
#include "platform/pixel_rows.h"
#include "platform/sysutils.h"

namespace {

// The buffer holds exactly Width * 3 bytes with no padding, filled blue, green, red per pixel; the
// round-trip test compares bitmaps of other pixel formats this way too.
std::vector<uint8_t> RowBGR(const TBitmap& b, int y) {
  std::vector<uint8_t> row(static_cast<size_t>(b.Width()) * 3);
  b.ReadRowBGR(y, row.data());
  return row;
}

// Rows are blue-green-red, so red sits at byte 3x + 2 and blue at 3x; the whole row is read even
// for one pixel.
TColor PixelColor(const TBitmap& b, int x, int y) {
  const auto row = RowBGR(b, y);
  return RGBColor(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
}

// A 24-bit test picture whose every pixel differs.
PBitmap Pattern(int w, int h) {
  PBitmap b = CreateBitmap24(w, h);
  for (int y = 0; y < h; ++y) {
    uint8_t* row = b->ScanLine(y);
    for (int x = 0; x < w; ++x) {
      // Each channel mixes x and y differently and wraps through the uint8_t cast, so horizontal
      // and vertical neighbours differ in at least one channel.
      row[3 * x] = static_cast<uint8_t>(x * 7 + y);
      row[3 * x + 1] = static_cast<uint8_t>(y * 13 + x);
      row[3 * x + 2] = static_cast<uint8_t>(x ^ y);
    }
  }
  return b;
}

}  // namespace

TEST(Bitmap, NewBitmapsAreWhiteAndRowsArePaddedToFourBytes) {
  PBitmap b = CreateBitmap24(5, 4);
  EXPECT_EQ(b->PixelFormat(), TPixelFormat::pf24bit);
  // Five pixels take 15 bytes, padded up to the next multiple of four, 16.
  EXPECT_EQ(b->RowBytes(), 16u);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(PixelColor(*b, x, y), clWhite);
  // The third argument is the fill colour; 255 as a colour is pure red, stored in byte 2 of each
  // pixel, as the two checks below show.
  PBitmap red = CreateBitmap24(5, 4, 255);
  EXPECT_EQ(PixelColor(*red, 4, 3), clRed);
  EXPECT_EQ(red->ScanLine(0)[2], 255);
  // The bitmap takes the rectangle's size: 30 - 10 = 20 wide and 25 - 20 = 5 high.
  EXPECT_EQ(CreateBitmapForRect(Rect(10, 20, 30, 25))->Width(), 20);
  EXPECT_EQ(CreateBitmapForRect(Rect(10, 20, 30, 25))->Height(), 5);
  EXPECT_TRUE(NewBitmap24()->Empty());
}

TEST(Bitmap, ResizingKeepsTheOverlapAndWhitensTheRest) {
  PBitmap b = Pattern(4, 3);
  const auto top = RowBGR(*b, 0);
  // Width grows and height shrinks at once: the 12 bytes of the old top row must survive at the
  // start of the new one, and the added column 5 is white.
  b->SetSize(6, 2);
  const auto row = RowBGR(*b, 0);
  EXPECT_TRUE(std::equal(top.begin(), top.end(), row.begin()));
  EXPECT_EQ(PixelColor(*b, 5, 1), clWhite);
  // A zero width alone makes the bitmap empty, though the height is still 2.
  b->SetWidth(0);
  EXPECT_TRUE(b->Empty());
}

// A bitmap made for overwriting is not filled, but its row padding is
// cleared: memory that held other bytes must not reach saved files.
TEST(Bitmap, BitmapsMadeForOverwritingHaveClearedPadding) {
  // Several rounds give the allocator more chances to hand the dirtied block back to the fresh
  // bitmap.
  for (int round = 0; round < 3; ++round) {
    {
      TBitmap used;  // leaves memory full of 0xAB for the allocator to hand out again
      used.SetPixelFormat(TPixelFormat::pf24bit);
      // Seven pixels take 21 bytes per row, padded to 24, so bytes 21 to 23 of each row are the
      // padding checked below.
      used.SetSize(7, 64);
      for (int y = 0; y < used.Height(); ++y) std::memset(used.ScanLine(y), 0xAB, used.RowBytes());
    }
    TBitmap fresh;
    fresh.SetPixelFormat(TPixelFormat::pf24bit);
    // Only the padding is checked: the 21 pixel bytes of each row are left for the caller to
    // overwrite.
    fresh.SetSizeForOverwrite(7, 64);
    ASSERT_EQ(fresh.RowBytes(), 24u);
    for (int y = 0; y < fresh.Height(); ++y)
      for (size_t i = 21; i < 24; ++i) EXPECT_EQ(fresh.ScanLine(y)[i], 0) << y;
  }
}

TEST(Bitmap, CopiesShareUntilOneChanges) {
  PBitmap a = Pattern(3, 3);
  // b starts out sharing a's pixels; the write through a's ScanLine must give a its own copy
  // first, so b keeps the old byte.
  TBitmap b(*a);
  a->ScanLine(1)[0] = 0xAB;
  EXPECT_NE(b.ScanLine(1)[0], 0xAB);
  EXPECT_EQ(a->ScanLine(1)[0], 0xAB);
}

TEST(Bitmap, ScanLineOutsideTheBitmapRaises) {
  PBitmap a = Pattern(3, 3);
  // Valid rows are 0 to Height - 1; the indices just past either end raise.
  EXPECT_THROW(a->ScanLine(3), Exception);
  EXPECT_THROW(a->ScanLine(-1), Exception);
}

TEST(Bitmap, HugeSizesFailWithAClearMessage) {
  TBitmap b;
  b.SetPixelFormat(TPixelFormat::pf24bit);
  try {
    // 100000 x 100000 pixels at three bytes each is about 30 GB, so the allocation fails; the
    // message names the size and the bitmap is left empty, not half resized.
    b.SetSize(100000, 100000);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Not enough memory for a 100000 x 100000 bitmap");
  }
  EXPECT_TRUE(b.Empty());
}

TEST(Bitmap, FormatConversionsKeepColoursTheFormatCanHold) {
  // A red 3 x 2 bitmap whose middle column, x = 1, is filled blue, so every format sees two pure
  // colours side by side.
  PBitmap b = CreateBitmap24(3, 2, RGBColor(255, 0, 0));
  b->Canvas().Brush.Color = RGBColor(0, 0, 255);
  b->Canvas().FillRect(Rect(1, 0, 2, 2));
  for (TPixelFormat f : {TPixelFormat::pf1bit, TPixelFormat::pf4bit, TPixelFormat::pf8bit, TPixelFormat::pf15bit,
                         TPixelFormat::pf16bit, TPixelFormat::pf32bit, TPixelFormat::pfDevice}) {
    TBitmap c(*b);
    c.SetPixelFormat(f);
    // Converting back to 24 bits lets PixelColor read the result; pure red and blue must survive
    // every format except 1 bit, which holds only black and white.
    c.SetPixelFormat(TPixelFormat::pf24bit);
    if (f == TPixelFormat::pf1bit) {
      EXPECT_EQ(PixelColor(c, 1, 1), clBlack);  // nearest of black and white
      continue;
    }
    EXPECT_EQ(PixelColor(c, 0, 0), RGBColor(255, 0, 0)) << static_cast<int>(f);
    EXPECT_EQ(PixelColor(c, 1, 1), RGBColor(0, 0, 255)) << static_cast<int>(f);
  }
}

TEST(Bitmap, BmpRoundTripKeepsEveryPixelFormat) {
  PBitmap source = Pattern(13, 5);
  for (TPixelFormat f : {TPixelFormat::pf1bit, TPixelFormat::pf4bit, TPixelFormat::pf8bit, TPixelFormat::pf15bit,
                         TPixelFormat::pf16bit, TPixelFormat::pf24bit, TPixelFormat::pf32bit}) {
    // The decoded file is compared with the converted bitmap, not the source, since formats below
    // 24 bits lose colours on conversion; only encoding and decoding must be lossless.
    TBitmap b(*source);
    b.SetPixelFormat(f);
    const std::vector<uint8_t> file = EncodeBmp(b);
    const TBitmap back = DecodeBmp(file.data(), file.size());
    ASSERT_EQ(back.Width(), 13);
    ASSERT_EQ(back.Height(), 5);
    EXPECT_EQ(back.BitsPerPixel(), b.BitsPerPixel());
    for (int y = 0; y < 5; ++y) EXPECT_EQ(RowBGR(back, y), RowBGR(b, y)) << static_cast<int>(f) << " row " << y;
  }
}

TEST(Canvas, PlainStretchRepeatsAndDropsPixels) {
  PBitmap source = Pattern(2, 2);
  PBitmap target = CreateBitmap24(4, 4, clBlack);
  // Doubling a 2 x 2 picture: target pixel (x, y) takes source pixel (x / 2, y / 2), so each
  // source pixel fills a 2 x 2 block.
  target->Canvas().StretchDraw(Rect(0, 0, 4, 4), *source);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(PixelColor(*target, x, y), PixelColor(*source, x / 2, y / 2));
  PBitmap small = CreateBitmap24(1, 1);
  // Shrinking to one pixel keeps the top-left source pixel and drops the other three.
  small->Canvas().StretchDraw(Rect(0, 0, 1, 1), *source);
  EXPECT_EQ(PixelColor(*small, 0, 0), PixelColor(*source, 0, 0));
}

TEST(Canvas, TransparentBitmapsLeaveTheirKeyColourUnpainted) {
  PBitmap source = CreateBitmap24(2, 2, clRed);
  source->ScanLine(0)[0] = 0;  // top-left becomes black; bottom-left stays the key
  source->ScanLine(0)[1] = 0;
  source->ScanLine(0)[2] = 0;
  // The key is the bottom-left pixel's colour, red here, so the three red pixels are skipped and
  // only the black one is painted.
  source->SetTransparent(true);
  PBitmap target = CreateBitmap24(2, 2, clWhite);
  target->Canvas().Draw(0, 0, *source);
  EXPECT_EQ(PixelColor(*target, 0, 0), clBlack);
  EXPECT_EQ(PixelColor(*target, 1, 1), clWhite);
}

TEST(Canvas, FocusRectIsDottedAndRemovedByDrawingItAgain) {
  PBitmap b = Pattern(8, 6);
  const TBitmap before(*b);
  // The frame is dotted and inverted: its corner (1, 1) changes, the next pixel along the top edge
  // (2, 1) is a gap, and the inside (3, 3) is untouched.
  b->Canvas().DrawFocusRect(Rect(1, 1, 7, 5));
  EXPECT_NE(PixelColor(*b, 1, 1), PixelColor(before, 1, 1));
  EXPECT_EQ(PixelColor(*b, 2, 1), PixelColor(before, 2, 1));
  EXPECT_EQ(PixelColor(*b, 3, 3), PixelColor(before, 3, 3));
  // Drawing the same frame a second time inverts the same pixels back, restoring every row.
  b->Canvas().DrawFocusRect(Rect(1, 1, 7, 5));
  for (int y = 0; y < 6; ++y) EXPECT_EQ(RowBGR(*b, y), RowBGR(before, y));
}

TEST(Canvas, CopyCanvasRectCopiesOneToOneAndLeavesOutsideWhite) {
  PBitmap source = Pattern(5, 5);
  // The rectangle reaches columns 5 and 6, past the 5-pixel-wide source; the copy keeps the
  // rectangle's 4 x 2 size and those columns stay white.
  PBitmap copy = CopyCanvasRect(source->Canvas(), Rect(3, 2, 7, 4));
  ASSERT_EQ(copy->Width(), 4);
  ASSERT_EQ(copy->Height(), 2);
  EXPECT_EQ(PixelColor(*copy, 0, 0), PixelColor(*source, 3, 2));
  EXPECT_EQ(PixelColor(*copy, 1, 1), PixelColor(*source, 4, 3));
  EXPECT_EQ(PixelColor(*copy, 2, 0), clWhite);
}

// A shown bitmap repaints at each change signal: an edit signals once, when it
// ends, however many rows it writes and however it ends.
TEST(Canvas, AnEditSignalsOneChangeHoweverManyRowsItWrites) {
  // The 31-row picture makes the stretch really rescale, and in the failed blend its last row
  // lands past the 30-row background.
  const PBitmap picture = Pattern(40, 30);
  const PBitmap taller = Pattern(40, 31);
  TBitmap indexed;  // its rows go through a conversion
  indexed.SetPixelFormat(TPixelFormat::pf8bit);
  indexed.SetSize(40, 30);
  // Writing through ScanLine alone sends no change signal, which is why the first case expects 0.
  const auto write_rows = [](TBitmap& b) {
    for (int y = 0; y < b.Height(); ++y) b.ScanLine(y)[0] = 1;
  };
  const struct {
    const char* name;
    const TBitmap& start;
    std::function<void(TBitmap&)> edit;
    int signals;
  } cases[] = {
      {"rows written alone", *picture, write_rows, 0},
      {"fill", *picture, [](TBitmap& b) { b.Canvas().FillRect(Rect(0, 0, 40, 30)); }, 1},
      {"fill of indices", indexed, [](TBitmap& b) { b.Canvas().FillRect(Rect(0, 0, 40, 30)); }, 1},
      {"focus frame", *picture, [](TBitmap& b) { b.Canvas().DrawFocusRect(Rect(2, 2, 38, 28)); }, 1},
      {"focus frame on indices", indexed, [](TBitmap& b) { b.Canvas().DrawFocusRect(Rect(2, 2, 38, 28)); }, 1},
      {"stretch", *picture, [&](TBitmap& b) { b.Canvas().StretchDraw(Rect(0, 0, 40, 30), *taller); }, 1},
      {"smooth", *picture, [](TBitmap& b) { SmoothBitmap(&b); }, 1},
      {"blend", *picture, [&](TBitmap& b) { BlendOnto(&b, picture.get(), -1, 0, 0, 5); }, 1},
      // Rows past the background's end fail the blend after it changed the rows above.
      {"failed blend", *picture, [&](TBitmap& b) { EXPECT_THROW(BlendOnto(&b, taller.get(), -1, 0, 0, 5), Exception); },
       1},
  };
  // Each case edits its own copy of the start bitmap, so the shared pictures stay unchanged for
  // later cases.
  for (const auto& c : cases) {
    TBitmap b(c.start);
    int signals = 0;
    // The handler only counts calls, so the count shows how many signals an edit sent, including
    // one that ends by throwing.
    b.OnChange = [&] { ++signals; };
    c.edit(b);
    EXPECT_EQ(signals, c.signals) << c.name;
  }
}

TEST(BitmapStuff, GraphicToBitmap24DrawsOverWhiteAndKeepsTransparency) {
  TBitmap paletted;
  paletted.SetPixelFormat(TPixelFormat::pf8bit);
  paletted.SetSize(3, 1);
  // An 8-bit bitmap becomes a 24-bit copy; transparency is carried over only when the source has
  // it, and then in automatic mode.
  PBitmap copy = GraphicToBitmap24(&paletted, true);
  EXPECT_EQ(copy->PixelFormat(), TPixelFormat::pf24bit);
  EXPECT_FALSE(copy->Transparent());
  paletted.SetTransparent(true);
  copy = GraphicToBitmap24(&paletted, true);
  EXPECT_TRUE(copy->Transparent());
  EXPECT_EQ(copy->TransparentMode(), TTransparentMode::tmAuto);
  // No graphic gives no bitmap, not an empty one.
  EXPECT_EQ(GraphicToBitmap24(nullptr, true), nullptr);
  // With false, the first pixel of the copy reads white.
  copy = GraphicToBitmap24(&paletted, false);
  EXPECT_EQ(PixelColor(*copy, 0, 0), clWhite);
}
