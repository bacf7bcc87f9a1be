// Windows and enhanced metafiles, played with GDI into a white 24-bit bitmap
// at the size the file gives at the screen's resolution. Only Windows can
// play them.
#include "codecs/decoders.h"
#include "platform/sysutils.h"

#ifdef _WIN32
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "codecs/byte_reader.h"
#include "codecs/metafile_records.h"
#include "platform/screen_metrics.h"

namespace {

constexpr uint32_t kPlaceableKey = 0x9AC6CDD7;
constexpr uint16_t kSetWindowExt = 0x020C;
// The longer side a plain WMF is given: its units have no known size.
constexpr int kPlainWmfSide = 1024;

struct EnhMetafile {
  HENHMETAFILE handle = nullptr;
  ~EnhMetafile() {
    if (handle) DeleteEnhMetaFile(handle);
  }
};

// The window extent a plain WMF sets first, or 0 x 0.
SIZE FirstWindowExtent(const uint8_t* data, size_t size) {
  ByteReader in(data, size, "WMF");
  in.Skip(2);
  const size_t header_words = in.U16LE();
  size_t pos = header_words * 2;
  while (pos + 6 <= size) {
    in.Seek(pos);
    const uint32_t words = in.U32LE();
    const uint16_t function = in.U16LE();
    if (words < 3 || words > (size - pos) / 2) break;
    if (function == kSetWindowExt && words >= 5) {
      const int16_t y = static_cast<int16_t>(in.U16LE()), x = static_cast<int16_t>(in.U16LE());
      return SIZE{x < 0 ? -x : x, y < 0 ? -y : y};
    }
    if (function == 0) break;  // end of the metafile
    pos += size_t(words) * 2;
  }
  return SIZE{0, 0};
}

// A WMF becomes an EMF scaled to the given size in pixels.
HENHMETAFILE WmfToEmf(const uint8_t* bits, size_t size, int width, int height, int ppi) {
  METAFILEPICT picture{};
  picture.mm = MM_ANISOTROPIC;
  picture.xExt = MulDiv(width, 2540, ppi);  // hundredths of a millimetre
  picture.yExt = MulDiv(height, 2540, ppi);
  return SetWinMetaFileBits(static_cast<UINT>(size), bits, nullptr, &picture);
}

// A memory device context with a 24-bit top-down DIB section selected.
class DibTarget {
 public:
  DibTarget(int width, int height) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top-down, like the bitmap's rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    dc_ = CreateCompatibleDC(nullptr);
    if (dc_) dib_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &pixels_, nullptr, 0);
    if (!dib_) throw Exception(Format("Metafile image: not enough memory for %d x %d pixels", width, height));
    old_ = SelectObject(dc_, dib_);
  }
  ~DibTarget() {
    if (old_) SelectObject(dc_, old_);
    if (dib_) DeleteObject(dib_);
    if (dc_) DeleteDC(dc_);
  }
  HDC Dc() const { return dc_; }
  const uint8_t* Pixels() const { return static_cast<const uint8_t*>(pixels_); }

 private:
  HDC dc_ = nullptr;
  HBITMAP dib_ = nullptr;
  HGDIOBJ old_ = nullptr;
  void* pixels_ = nullptr;
};

DecodedImage Play(HENHMETAFILE emf, int width, int height) {
  CheckImageSize(width, height, "Metafile");
  DecodedImage result;
  result.bitmap.SetPixelFormat(TPixelFormat::pf24bit);
  result.bitmap.SetSize(width, height);
  DibTarget target(width, height);
  PatBlt(target.Dc(), 0, 0, width, height, WHITENESS);
  const RECT area{0, 0, width, height};
  PlayEnhMetaFile(target.Dc(), emf, &area);
  GdiFlush();
  const size_t stride = result.bitmap.RowBytes();
  for (int y = 0; y < height; ++y) std::memcpy(result.bitmap.ScanLine(y), target.Pixels() + stride * size_t(y), stride);
  return result;
}

}  // namespace

DecodedImage DecodeMetafile(const uint8_t* data, size_t size, const std::string&) {
  ByteReader in(data, size, "Metafile");
  const int ppi = ScreenPixelsPerInch();
  EnhMetafile emf;
  int width = 0, height = 0;
  const uint32_t first = size >= 4 ? in.U32LE() : 0;
  if (first == kPlaceableKey) {
    // Placeable WMF: a bounding box in units of which `inch` make an inch.
    in.Skip(2);
    const int left = static_cast<int16_t>(in.U16LE()), top = static_cast<int16_t>(in.U16LE());
    const int right = static_cast<int16_t>(in.U16LE()), bottom = static_cast<int16_t>(in.U16LE());
    const int inch = in.U16LE();
    in.Skip(6);
    if (inch == 0) in.Fail("invalid units per inch");
    width = MulDiv(std::abs(right - left), ppi, inch);
    height = MulDiv(std::abs(bottom - top), ppi, inch);
    CheckImageSize(width, height, "Metafile");
    CheckWmfRecords(data + 22, size - 22);
    emf.handle = WmfToEmf(data + 22, size - 22, width, height, ppi);
  } else if (first == EMR_HEADER && size >= sizeof(ENHMETAHEADER)) {
    CheckEmfRecords(data, size);
    emf.handle = SetEnhMetaFileBits(static_cast<UINT>(size), data);
    ENHMETAHEADER header{};
    if (!emf.handle || !GetEnhMetaFileHeader(emf.handle, sizeof header, &header)) in.Fail("invalid enhanced metafile");
    // The frame is in hundredths of a millimetre.
    width = MulDiv(header.rclFrame.right - header.rclFrame.left, ppi, 2540);
    height = MulDiv(header.rclFrame.bottom - header.rclFrame.top, ppi, 2540);
  } else if (size >= 18 && (first & 0xFFFF) <= 2 && ((first >> 16) & 0xFFFF) == 9) {
    // Plain WMF: only its window extent tells the shape, if it sets one; it
    // gets a screenful.
    CheckWmfRecords(data, size);
    SIZE extent = FirstWindowExtent(data, size);
    if (extent.cx <= 0 || extent.cy <= 0) extent = SIZE{kPlainWmfSide, kPlainWmfSide};
    const int longest = std::max(extent.cx, extent.cy);
    width = std::max(1, MulDiv(extent.cx, kPlainWmfSide, longest));
    height = std::max(1, MulDiv(extent.cy, kPlainWmfSide, longest));
    emf.handle = WmfToEmf(data, size, width, height, ppi);
  } else {
    in.Fail("not a metafile");
  }
  if (!emf.handle) in.Fail("invalid metafile");
  return Play(emf.handle, width, height);
}

#else

DecodedImage DecodeMetafile(const uint8_t*, size_t, const std::string&) {
  throw Exception("Metafiles can only be shown on Windows");
}

#endif
