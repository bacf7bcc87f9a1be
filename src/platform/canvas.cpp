/*
 * Draws onto a bitmap: fills, a dotted focus frame, nearest-neighbour stretching with an optional
 * transparent key colour, alpha blending, and reading an area back out. Each drawing clips its
 * rectangle to the bitmap and works row by row through BgrRow, which hands out a row as blue,
 * green, red bytes and writes it back in the bitmap's own format. Copying between canvases goes
 * through ReadArea, which makes a 24-bit bitmap of the source area that StretchBitmap then draws.
 */
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/graphics.h"
#include "platform/pixel_rows.h"

// Four one-pixel fills; an empty or inverted rectangle draws nothing.
void TCanvas::FrameRect(const TRect& r) {
  if (r.Right <= r.Left || r.Bottom <= r.Top) return;
  FillRect(Rect(r.Left, r.Top, r.Right, r.Top + 1));
  FillRect(Rect(r.Left, r.Bottom - 1, r.Right, r.Bottom));
  FillRect(Rect(r.Left, r.Top, r.Left + 1, r.Bottom));
  FillRect(Rect(r.Right - 1, r.Top, r.Right, r.Bottom));
}

void TCanvas::Draw(int x, int y, const TGraphic& graphic) {
  graphic.Draw(*this, Rect(x, y, x + graphic.Width(), y + graphic.Height()));
}

void TCanvas::StretchDraw(const TRect& rect, const TGraphic& graphic) { graphic.Draw(*this, rect); }

namespace {

// Gives a row of the target bitmap as blue, green, red bytes and stores it back;
// 24-bit bitmaps are worked on in place. One drawing is one edit of the bitmap.
class BgrRow {
 public:
  // For a 24-bit bitmap the scan line itself is handed out, and ScanLine's detach keeps a shared
  // block untouched.
  explicit BgrRow(TBitmap& bitmap) : bitmap_(bitmap), direct_(bitmap.PixelFormat() == TPixelFormat::pf24bit) {
    if (!direct_) buffer_.resize(static_cast<size_t>(bitmap.Width()) * 3);
  }
  // Every Begin needs its Commit before the next Begin, or a converted row is lost.
  uint8_t* Begin(int y) {
    y_ = y;
    if (direct_) return bitmap_.ScanLine(y);
    ReadRowBGR(bitmap_, y, buffer_.data());
    return buffer_.data();
  }
  void Commit() {
    if (!direct_) writer_.Write(y_, buffer_.data());
  }

 private:
  TBitmap& bitmap_;
  // Declared after bitmap_, since members are built in declaration order and this one uses it.
  const TBitmapEdit edit_{bitmap_};
  bool direct_;
  BgrRowWriter writer_{bitmap_};
  std::vector<uint8_t> buffer_;
  int y_ = 0;
};

struct Span {
  int from, to;  // clipped, half open
};

// A result with from >= to is empty; callers test for it.
Span Clip(int a, int b, int limit) { return Span{std::max(a, 0), std::min(b, limit)}; }

}  // namespace

void TBitmapCanvas::FillRect(const TRect& rect) {
  const Span xs = Clip(rect.Left, rect.Right, bitmap_.Width());
  const Span ys = Clip(rect.Top, rect.Bottom, bitmap_.Height());
  if (xs.from >= xs.to || ys.from >= ys.to) return;
  const TColor c = ColorToRGB(Brush.Color);
  const uint8_t b = ColorBlue(c), g = ColorGreen(c), r = ColorRed(c);
  BgrRow rows(bitmap_);
  for (int y = ys.from; y < ys.to; ++y) {
    uint8_t* p = rows.Begin(y);
    for (int x = xs.from; x < xs.to; ++x) {
      p[3 * x] = b;
      p[3 * x + 1] = g;
      p[3 * x + 2] = r;
    }
    rows.Commit();
  }
}

void TBitmapCanvas::DrawFocusRect(const TRect& rect) {
  if (rect.Right <= rect.Left || rect.Bottom <= rect.Top) return;
  const int w = bitmap_.Width(), h = bitmap_.Height();
  BgrRow rows(bitmap_);
  auto invert_span = [&](int y, int x0, int x1) {
    if (y < 0 || y >= h) return;
    uint8_t* p = rows.Begin(y);
    // Only pixels where x + y is even are inverted, so drawing the same rectangle twice puts the
    // pixels back.
    for (int x = std::max(x0, 0); x < std::min(x1, w); ++x)
      if (((x + y) & 1) == 0)
        for (int c = 0; c < 3; ++c) p[3 * x + c] = static_cast<uint8_t>(~p[3 * x + c]);
    rows.Commit();
  };
  // Dotted one-pixel frame drawn by inverting every other pixel.
  invert_span(rect.Top, rect.Left, rect.Right);
  // A one-row rectangle has its top and bottom on the same row; inverting it twice would undo it,
  // so it is done once.
  if (rect.Bottom - 1 > rect.Top) invert_span(rect.Bottom - 1, rect.Left, rect.Right);
  for (int y = rect.Top + 1; y < rect.Bottom - 1; ++y) {
    invert_span(y, rect.Left, rect.Left + 1);
    // The same check for a one-column rectangle.
    if (rect.Right - 1 > rect.Left) invert_span(y, rect.Right - 1, rect.Right);
  }
}

void TBitmapCanvas::CopyRect(const TRect& dest, TCanvas& source, const TRect& source_rect) {
  // The area is copied out first, so a source that is this same canvas is read before any pixel
  // changes.
  const TBitmap area = source.ReadArea(source_rect);
  StretchBitmap(dest, area, Rect(0, 0, area.Width(), area.Height()));
}

void TBitmapCanvas::StretchBitmap(const TRect& dest, const TBitmap& source, const TRect& source_rect) {
  const int dw = dest.Width(), dh = dest.Height();
  const int sw = source_rect.Width(), sh = source_rect.Height();
  if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0 || source.Empty()) return;
  const Span xs = Clip(dest.Left, dest.Right, bitmap_.Width());
  const Span ys = Clip(dest.Top, dest.Bottom, bitmap_.Height());
  if (xs.from >= xs.to || ys.from >= ys.to) return;

  // Source column of every target column: pixels repeated or dropped.
  std::vector<int> column(static_cast<size_t>(xs.to - xs.from));
  for (int x = xs.from; x < xs.to; ++x) {
    // 64-bit product avoids overflow; e.g. dw 4, sw 2 maps target offsets 0 to 3 to source columns
    // 0, 0, 1, 1.
    const int sx = source_rect.Left + static_cast<int>(int64_t(x - dest.Left) * sw / dw);
    column[static_cast<size_t>(x - xs.from)] = sx;
  }
  const bool transparent = source.Transparent();
  const TColor key = transparent ? source.TransparentColor() : clNone;
  const bool one_to_one = !transparent && sw == dw;
  std::vector<uint8_t> source_row(static_cast<size_t>(source.Width()) * 3);
  int loaded = -1;
  BgrRow rows(bitmap_);
  for (int y = ys.from; y < ys.to; ++y) {
    const int sy = source_rect.Top + static_cast<int>(int64_t(y - dest.Top) * sh / dh);
    // Target rows whose source row lies outside the bitmap are left as they are.
    if (sy < 0 || sy >= source.Height()) continue;
    // Several target rows taken from one source row read it once.
    if (sy != loaded) {
      source.ReadRowBGR(sy, source_row.data());
      loaded = sy;
    }
    uint8_t* p = rows.Begin(y);
    if (one_to_one) {
      // The target's columns take a contiguous run of the source row.
      const int offset = source_rect.Left - dest.Left;  // sx = x + offset
      // Clamps the run so that both the target columns and source columns x + offset lie inside
      // their bitmaps.
      const int from = std::max(xs.from, -offset), to = std::min(xs.to, source.Width() - offset);
      if (from < to) std::memcpy(p + 3 * from, &source_row[3 * size_t(from + offset)], 3 * size_t(to - from));
      rows.Commit();
      continue;
    }
    for (int x = xs.from; x < xs.to; ++x) {
      const int sx = column[static_cast<size_t>(x - xs.from)];
      if (sx < 0 || sx >= source.Width()) continue;
      const uint8_t* s = &source_row[3 * static_cast<size_t>(sx)];
      // Pixels of the key colour leave the target showing through.
      if (transparent && RGBColor(s[2], s[1], s[0]) == key) continue;
      p[3 * x] = s[0];
      p[3 * x + 1] = s[1];
      p[3 * x + 2] = s[2];
    }
    rows.Commit();
  }
}

void TBitmapCanvas::AlphaBitmap(int left, int top, const TBitmap& source) {
  if (source.Empty()) return;
  const Span xs = Clip(left, left + source.Width(), bitmap_.Width());
  const Span ys = Clip(top, top + source.Height(), bitmap_.Height());
  BgrRow rows(bitmap_);
  for (int y = ys.from; y < ys.to; ++y) {
    const uint8_t* s = source.ScanLine(y - top);
    uint8_t* p = rows.Begin(y);
    for (int x = xs.from; x < xs.to; ++x) {
      // The source is read as four bytes per pixel, alpha in the fourth, blended into the target's
      // blue, green, red.
      const uint8_t* q = s + 4 * (x - left);
      const unsigned a = q[3];
      for (int c = 0; c < 3; ++c) p[3 * x + c] = BlendOver(q[c], p[3 * x + c], a);
    }
    rows.Commit();
  }
}

TBitmap TBitmapCanvas::ReadArea(const TRect& rect) {
  TBitmap area;
  area.SetPixelFormat(TPixelFormat::pf24bit);
  // A negative width or height gives an empty area.
  area.SetSize(std::max(rect.Width(), 0), std::max(rect.Height(), 0));
  if (area.Empty() || bitmap_.Empty()) return area;
  const Span xs = Clip(rect.Left, rect.Right, bitmap_.Width());
  const Span ys = Clip(rect.Top, rect.Bottom, bitmap_.Height());
  std::vector<uint8_t> row(static_cast<size_t>(bitmap_.Width()) * 3);
  for (int y = ys.from; y < ys.to; ++y) {
    bitmap_.ReadRowBGR(y, row.data());
    // Only the part of the rectangle inside the bitmap is copied, at its offset within the area.
    if (xs.from < xs.to)
      std::memcpy(area.ScanLine(y - rect.Top) + 3 * (xs.from - rect.Left), row.data() + 3 * xs.from,
                  3 * static_cast<size_t>(xs.to - xs.from));
  }
  return area;
}
