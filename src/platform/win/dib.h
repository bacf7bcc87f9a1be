// Hands TBitmap pixels to GDI and back: a BITMAPINFO describing a bitmap's
// rows as they are stored, and DIB sections for device-context work.
#pragma once

#include <windows.h>

#include <functional>

#include "platform/graphics.h"
#include "platform/win/gdi.h"

// A window-system bitmap of about `bytes` made by make(). When it fails, one
// release round makes room, if the low-memory handlers can cover it, and
// make() is tried once more; raises "<what> failed: ..." when it cannot be
// had, with everything released put back (GDI may refuse for a reason that
// releasing cannot cure, its handle quota).
HBITMAP MakeGdiBitmap(size_t bytes, const char* what, const std::function<HBITMAP()>& make);

// BITMAPINFO with room for 256 colours or the 16-bit masks; top-down rows.
struct DibInfo {
  explicit DibInfo(const TBitmap& bitmap);
  BITMAPINFO* Get() { return reinterpret_cast<BITMAPINFO*>(&header); }

  BITMAPINFOHEADER header{};
  RGBQUAD colors[256]{};
};

// A top-down 24-bit DIB section selected into a memory DC.
class DibSection {
 public:
  DibSection(int width, int height);
  HDC Dc() const { return dc_.Get(); }
  HBITMAP Handle() const { return bitmap_.Get(); }
  // Copies the section's pixels into a new 24-bit bitmap.
  TBitmap ToBitmap() const;
  // Copies a bitmap of the same size (any format) into the section.
  void Load(const TBitmap& bitmap);

 private:
  int width_, height_;
  uint8_t* bits_ = nullptr;
  OwnedMemoryDc dc_;
  OwnedBitmap bitmap_;
  HGDIOBJ old_ = nullptr;

 public:
  ~DibSection();
  DibSection(const DibSection&) = delete;
  DibSection& operator=(const DibSection&) = delete;
};
