// The picture classes: TGraphic (anything that can draw itself), TBitmap (an
// in-memory raster in one of the Windows pixel formats) and TCanvas (drawing
// onto a bitmap or, in the Windows build, onto a device context).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/types.h"

class TCanvas;
class TBitmap;

struct TRGBQuad {
  uint8_t Blue = 0;
  uint8_t Green = 0;
  uint8_t Red = 0;
  uint8_t Reserved = 0;
  bool operator==(const TRGBQuad& o) const { return Blue == o.Blue && Green == o.Green && Red == o.Red; }
};

inline TRGBQuad RGBQuad(uint8_t red, uint8_t green, uint8_t blue) {
  TRGBQuad q;
  q.Red = red;
  q.Green = green;
  q.Blue = blue;
  return q;
}
using TPalette = std::vector<TRGBQuad>;

// Anything that can report its size and draw itself: bitmaps, decoded files,
// metafiles.
class TGraphic {
 public:
  virtual ~TGraphic() = default;

  virtual int Width() const = 0;
  virtual int Height() const = 0;
  virtual bool Empty() const { return Width() == 0 || Height() == 0; }
  virtual TPalette Palette() const { return {}; }
  virtual bool Transparent() const { return transparent_; }
  virtual void SetTransparent(bool value) { transparent_ = value; }

  // Draws the whole graphic scaled into rect.
  virtual void Draw(TCanvas& canvas, const TRect& rect) const = 0;

 protected:
  bool transparent_ = false;
};

enum class TPixelFormat { pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit };
enum class TTransparentMode { tmAuto, tmFixed };

int BitsPerPixel(TPixelFormat format);

// Bytes per row of a bitmap in a Windows DIB: rows are padded to 4 bytes.
size_t DibRowBytes(int width, int bits_per_pixel);

// Largest pixel buffer a bitmap may hold; larger sizes fail with a clear message.
constexpr uint64_t kMaxBitmapBytes = uint64_t(1) << 31;

// An in-memory raster. Rows are stored top-down, each padded to 4 bytes, in
// the layout of a Windows DIB of the same format. Copies share their pixels
// until one of them is changed.
class TBitmap : public TGraphic {
 public:
  TBitmap();
  TBitmap(const TBitmap& other);
  TBitmap& operator=(const TBitmap& other);
  ~TBitmap() override;

  int Width() const override { return width_; }
  int Height() const override { return height_; }
  TPalette Palette() const override;
  const TPalette& PaletteEntries() const { return palette_; }
  void SetPalette(const TPalette& palette);

  // Changing the size keeps the overlapping pixels; new pixels are white.
  void SetWidth(int width);
  void SetHeight(int height);
  void SetSize(int width, int height);
  // For makers that write every pixel at once: the old pixels are dropped and
  // the new ones are not filled (only the padding of each row is cleared),
  // which saves a pass over a large image.
  void SetSizeForOverwrite(int width, int height);

  TPixelFormat PixelFormat() const { return format_; }
  // Converts the existing pixels to the new format.
  void SetPixelFormat(TPixelFormat format);
  // Makes a 32-bit bitmap a 24-bit one within its own storage, which then
  // shrinks: no second buffer, no pass over fresh memory. repack writes each
  // row's 24-bit form from its 32-bit form, left to right, reading a pixel
  // before it writes (the new row starts at or before the old one).
  using TRowRepack = void (*)(const uint8_t* from, uint8_t* to, int width);
  void NarrowTo24(TRowRepack repack);
  int BitsPerPixel() const { return ::BitsPerPixel(format_); }
  size_t RowBytes() const;

  TColor TransparentColor() const;
  void SetTransparentColor(TColor color);
  TTransparentMode TransparentMode() const { return transparent_mode_; }
  void SetTransparentMode(TTransparentMode mode) { transparent_mode_ = mode; }
  void SetTransparent(bool value) override;

  // Row y, top row 0. The writable form detaches shared pixels but signals no
  // change: an edit that writes rows signals once, when it ends (TBitmapEdit).
  uint8_t* ScanLine(int y);
  const uint8_t* ScanLine(int y) const;

  // Reads row y as blue, green, red bytes, whatever the pixel format.
  void ReadRowBGR(int y, uint8_t* out) const;

  // What letting go of the pixels would free, for weighing what to release
  // when memory is short: the buffer (the same for copies that share it), how
  // many bitmaps hold it, and its bytes; all 0 without pixels.
  struct TPixelShare {
    const void* buffer;
    long holders;
    size_t bytes;
  };
  TPixelShare PixelShare() const;

  // A copy sharing the pixels; the other graphic is drawn over white when it is no bitmap.
  void Assign(const TBitmap& source);
  // Drops the pixels, leaving an empty bitmap of the same pixel format.
  void Clear();

  TCanvas& Canvas();

  void Draw(TCanvas& canvas, const TRect& rect) const override;

  // Called whenever the pixels, size or format change.
  std::function<void()> OnChange;
  void Changed();

 private:
  struct Storage;
  void Detach();
  void Reallocate(int width, int height, TPixelFormat format, bool keep_pixels = true);

  int width_ = 0;
  int height_ = 0;
  TPixelFormat format_ = TPixelFormat::pfDevice;
  std::shared_ptr<Storage> storage_;
  TPalette palette_;
  TColor transparent_color_ = clNone;
  TTransparentMode transparent_mode_ = TTransparentMode::tmAuto;
  std::unique_ptr<TCanvas> canvas_;
};

// One edit of a bitmap's rows through ScanLine: the bitmap signals its change
// once, when the edit ends however it ends, rather than once per row (a shown
// bitmap repaints at each signal).
class TBitmapEdit {
 public:
  explicit TBitmapEdit(TBitmap& bitmap) : bitmap_(bitmap) {}
  ~TBitmapEdit() { bitmap_.Changed(); }
  TBitmapEdit(const TBitmapEdit&) = delete;
  TBitmapEdit& operator=(const TBitmapEdit&) = delete;

 private:
  TBitmap& bitmap_;
};

struct TBrush {
  TColor Color = clWhite;
};

// Drawing surface. Bitmaps have a portable canvas; windows and the screen have
// device-context canvases in the Windows build.
class TCanvas {
 public:
  virtual ~TCanvas() = default;

  TBrush Brush;

  virtual int ClipWidth() const = 0;
  virtual int ClipHeight() const = 0;

  // Fills rect with the brush colour.
  virtual void FillRect(const TRect& rect) = 0;
  // One-pixel frame inside rect in the brush colour.
  virtual void FrameRect(const TRect& rect);
  // The dotted XOR frame of a focused control; drawing it twice removes it.
  virtual void DrawFocusRect(const TRect& rect) = 0;
  // Plain source copy of source_rect of source into dest; stretches (pixels
  // repeated or dropped) when the sizes differ.
  virtual void CopyRect(const TRect& dest, TCanvas& source, const TRect& source_rect) = 0;
  // Plain stretch of a bitmap's area into dest.
  virtual void StretchBitmap(const TRect& dest, const TBitmap& source, const TRect& source_rect) = 0;
  // Blends a 32-bit bitmap with straight alpha over dest (no scaling).
  virtual void AlphaBitmap(int x, int y, const TBitmap& source) = 0;

  void Draw(int x, int y, const TGraphic& graphic);
  void StretchDraw(const TRect& rect, const TGraphic& graphic);

  // Pixels of an area as a 24-bit bitmap (outside parts stay white).
  virtual TBitmap ReadArea(const TRect& rect) = 0;
};

// The canvas of a TBitmap: pixel work straight on its rows.
class TBitmapCanvas : public TCanvas {
 public:
  explicit TBitmapCanvas(TBitmap& bitmap) : bitmap_(bitmap) {}

  int ClipWidth() const override { return bitmap_.Width(); }
  int ClipHeight() const override { return bitmap_.Height(); }
  void FillRect(const TRect& rect) override;
  void DrawFocusRect(const TRect& rect) override;
  void CopyRect(const TRect& dest, TCanvas& source, const TRect& source_rect) override;
  void StretchBitmap(const TRect& dest, const TBitmap& source, const TRect& source_rect) override;
  void AlphaBitmap(int x, int y, const TBitmap& source) override;
  TBitmap ReadArea(const TRect& rect) override;

  TBitmap& Bitmap() { return bitmap_; }

 private:
  TBitmap& bitmap_;
};
