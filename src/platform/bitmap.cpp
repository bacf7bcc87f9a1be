/*
 * Implements the bitmap's pixel store: rows are padded to four bytes, as in a DIB, and held in one
 * block that is shared through a shared pointer between bitmaps copied or assigned from each
 * other. Writers go through the non-const ScanLine or Detach, which copy the block first while
 * another bitmap still shares it; const readers do not. Resizing and format changes build a fresh
 * block and swap it in, and each visible change ends in Changed, which fires OnChange.
 */
#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/graphics.h"
#include "platform/memory_blocks.h"
#include "platform/pixel_rows.h"
#include "platform/sysutils.h"

// Pixels not initialised; when memory is short the low-memory handlers make
// room before the allocation fails.
struct TBitmap::Storage {
  explicit Storage(size_t bytes) : block(AllocateBlock(bytes)), size(bytes), pixels(block.Data()) {}
  // A deep copy: a fresh block of the same size, used by Detach when the pixels are shared.
  Storage(const Storage& other) : Storage(other.size) { std::memcpy(pixels, other.pixels, size); }
  // Keeps the first bytes and gives the rest of the block back.
  void Shrink(size_t bytes) {
    block.Shrink(bytes);
    // The pointer is read again because the block may have moved when it shrank.
    pixels = block.Data();
    size = std::min(size, bytes);
  }
  TMemoryBlock block;
  size_t size;
  uint8_t* pixels;
};

// Both 15-bit and 16-bit pixels take two bytes each; a value outside the listed formats falls back
// to 32.
int BitsPerPixel(TPixelFormat format) {
  switch (format) {
    case TPixelFormat::pf1bit: return 1;
    case TPixelFormat::pf4bit: return 4;
    case TPixelFormat::pf8bit: return 8;
    case TPixelFormat::pf15bit:
    case TPixelFormat::pf16bit: return 16;
    case TPixelFormat::pf24bit: return 24;
    case TPixelFormat::pf32bit:
    case TPixelFormat::pfDevice: return 32;  // the screen's format on every display we run on
  }
  return 32;
}

size_t DibRowBytes(int width, int bits_per_pixel) {
  // Rounds each row up to whole 32-bit words, e.g. width 3 at 24 bits is 72 bits, (72 + 31) / 32 =
  // 3 words, 12 bytes; width 5 at 1 bit still takes 4 bytes.
  return ((static_cast<size_t>(width) * static_cast<size_t>(bits_per_pixel) + 31) / 32) * 4;
}

TBitmap::TBitmap() = default;

// Assign shares the pixel block rather than copying it; the copy happens on the first write.
TBitmap::TBitmap(const TBitmap& other) : TGraphic(other) { Assign(other); }

TBitmap& TBitmap::operator=(const TBitmap& other) {
  if (this != &other) Assign(other);
  return *this;
}

TBitmap::~TBitmap() = default;

TPalette TBitmap::Palette() const { return palette_; }

void TBitmap::SetPalette(const TPalette& palette) {
  palette_ = palette;
  Changed();
}

size_t TBitmap::RowBytes() const { return DibRowBytes(width_, BitsPerPixel()); }

void TBitmap::Reallocate(int width, int height, TPixelFormat format, bool keep_pixels) {
  if (width < 0 || height < 0) throw Exception(Format("Invalid bitmap size %d x %d", width, height));
  const size_t new_row = DibRowBytes(width, ::BitsPerPixel(format));
  // Computed in 64 bits so that a huge width times height cannot wrap before it is checked against
  // the limit.
  const uint64_t bytes = uint64_t(new_row) * uint64_t(height);
  if (bytes > kMaxBitmapBytes) throw Exception(Format("Not enough memory for a %d x %d bitmap", width, height));
  auto fresh = std::make_shared<Storage>(static_cast<size_t>(bytes));
  if (keep_pixels) {
    std::memset(fresh->pixels, 0xFF, fresh->size);  // new pixels are white
    if (storage_ && format == format_ && bytes > 0) {
      // RowBytes and height_ still describe the old size here, because the fields are only updated
      // below; pixels are kept only when the format is unchanged, otherwise the whole bitmap stays
      // white.
      const size_t keep = std::min(RowBytes(), new_row);
      const int rows = std::min(height, height_);
      for (int y = 0; y < rows; ++y) std::memcpy(fresh->pixels + y * new_row, storage_->pixels + y * RowBytes(), keep);
    }
  } else {
    // Only the padding is cleared, so that files written from the rows never
    // hold stray bytes.
    const size_t used = (static_cast<size_t>(width) * static_cast<size_t>(::BitsPerPixel(format)) + 7) / 8;
    // `used` is the byte count that pixels fill, e.g. width 5 at 1 bit is 1 byte of a 4-byte row,
    // so 3 padding bytes are zeroed; with no padding the loop does not run.
    for (int y = 0; y < height && used < new_row; ++y)
      std::memset(fresh->pixels + y * new_row + used, 0, new_row - used);
  }
  width_ = width;
  height_ = height;
  format_ = format;
  // A bitmap with a zero side keeps no storage, which the ScanLine and Empty checks rely on.
  storage_ = (width > 0 && height > 0) ? fresh : nullptr;
}

void TBitmap::SetSizeForOverwrite(int width, int height) {
  Reallocate(width, height, format_, false);
  Changed();
}

void TBitmap::NarrowTo24(TRowRepack repack) {
  if (format_ != TPixelFormat::pf32bit) throw Exception("Only a 32-bit bitmap can be narrowed in place");
  if (storage_) {
    // Detach must come first, since the rows are rewritten in place and another bitmap may share
    // the block.
    Detach();
    const size_t from_row = RowBytes(), to_row = DibRowBytes(width_, 24), used = static_cast<size_t>(width_) * 3;
    uint8_t* pixels = storage_->pixels;
    // Row y moves to y * to_row, never past its old start: every row is read
    // before a later one is written, and a row's padding ends where the next
    // old row begins.
    for (int y = 0; y < height_; ++y) {
      uint8_t* to = pixels + static_cast<size_t>(y) * to_row;
      repack(pixels + static_cast<size_t>(y) * from_row, to, width_);
      std::memset(to + used, 0, to_row - used);
    }
    storage_->Shrink(to_row * static_cast<size_t>(height_));
  }
  format_ = TPixelFormat::pf24bit;
  Changed();
}

void TBitmap::SetWidth(int width) { SetSize(width, height_); }
void TBitmap::SetHeight(int height) { SetSize(width_, height); }

void TBitmap::SetSize(int width, int height) {
  if (width == width_ && height == height_) return;
  Reallocate(width, height, format_);
  Changed();
}

void TBitmap::SetPixelFormat(TPixelFormat format) {
  if (format == format_) return;
  if (!storage_) {
    format_ = format;
    Changed();
    return;
  }
  TBitmap converted;
  converted.format_ = format;
  converted.palette_ = palette_;
  // A palette format with no palette gets the default one before any row is written.
  if (::BitsPerPixel(format) <= 8 && converted.palette_.empty()) converted.palette_ = DefaultPalette(format);
  converted.Reallocate(width_, height_, format);
  std::vector<uint8_t> row(static_cast<size_t>(width_) * 3);
  BgrRowWriter writer(converted);
  // Every row goes through blue, green, red bytes, so any format can be converted to any other.
  for (int y = 0; y < height_; ++y) {
    ReadRowBGR(y, row.data());
    writer.Write(y, row.data());
  }
  storage_ = converted.storage_;
  format_ = format;
  palette_ = converted.palette_;
  Changed();
}

TColor TBitmap::TransparentColor() const {
  if (transparent_mode_ == TTransparentMode::tmFixed) return transparent_color_;
  if (Empty()) return clNone;
  // Automatic: the colour of the bottom-left pixel.
  std::vector<uint8_t> row(static_cast<size_t>(width_) * 3);
  ReadRowBGR(height_ - 1, row.data());
  // ReadRowBGR gives blue first, so byte 2 is red.
  return RGBColor(row[2], row[1], row[0]);
}

void TBitmap::SetTransparentColor(TColor color) {
  // Choosing a colour also switches to fixed mode; no change is signalled.
  transparent_color_ = color;
  transparent_mode_ = TTransparentMode::tmFixed;
}

void TBitmap::SetTransparent(bool value) {
  if (value == transparent_) return;
  transparent_ = value;
  Changed();
}

void TBitmap::Detach() {
  // Copy on write: a block used only by this bitmap is left as it is.
  if (storage_ && storage_.use_count() > 1) storage_ = std::make_shared<Storage>(*storage_);
}

uint8_t* TBitmap::ScanLine(int y) {
  if (y < 0 || y >= height_ || !storage_) throw Exception("Scan line index out of range");
  Detach();
  return storage_->pixels + static_cast<size_t>(y) * RowBytes();
}

const uint8_t* TBitmap::ScanLine(int y) const {
  if (y < 0 || y >= height_ || !storage_) throw Exception("Scan line index out of range");
  return storage_->pixels + static_cast<size_t>(y) * RowBytes();
}

void TBitmap::ReadRowBGR(int y, uint8_t* out) const { ::ReadRowBGR(*this, y, out); }

// Reports the shared block and how many bitmaps hold it; an empty bitmap gives null and zeros.
TBitmap::TPixelShare TBitmap::PixelShare() const {
  if (!storage_) return TPixelShare{nullptr, 0, 0};
  return TPixelShare{storage_.get(), storage_.use_count(), storage_->block.Size()};
}

void TBitmap::Assign(const TBitmap& source) {
  if (&source == this) return;
  width_ = source.width_;
  height_ = source.height_;
  format_ = source.format_;
  // The pixels are shared, not copied; OnChange and the canvas stay this bitmap's own.
  storage_ = source.storage_;
  palette_ = source.palette_;
  transparent_ = source.transparent_;
  transparent_color_ = source.transparent_color_;
  transparent_mode_ = source.transparent_mode_;
  Changed();
}

// The pixel format and transparency settings are kept.
void TBitmap::Clear() {
  width_ = 0;
  height_ = 0;
  storage_.reset();
  palette_.clear();
  Changed();
}

TCanvas& TBitmap::Canvas() {
  // Created on first use and kept for the bitmap's lifetime.
  if (!canvas_) canvas_ = std::make_unique<TBitmapCanvas>(*this);
  return *canvas_;
}

void TBitmap::Draw(TCanvas& canvas, const TRect& rect) const {
  if (Empty()) return;
  canvas.StretchBitmap(rect, *this, Rect(0, 0, width_, height_));
}

void TBitmap::Changed() {
  if (OnChange) OnChange();
}
