// Windows and enhanced metafiles, played with GDI into a white 24-bit bitmap
// at the size the file gives at the screen's resolution. Only Windows can
// play them.
#include "codecs/decoders.h"
#include "codecs/picture_decoder.h"
#include "platform/sysutils.h"

#ifdef _WIN32
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "codecs/byte_reader.h"
#include "codecs/image_error.h"
#include "codecs/metafile_records.h"
#include "platform/screen_metrics.h"

namespace {

constexpr char kFormat[] = "Metafile";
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
    if (!dib_) FailImage(kFormat, Format("not enough memory for %d x %d pixels", width, height));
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

class MetafileDecoder final : public PictureDecoder {
 public:
  MetafileDecoder(const uint8_t* data, size_t size) : in_(data, size, kFormat) {}
  ImageClaim ReadHeader() override;
  DecodedImage ReadPixels() override;

 private:
  ByteReader in_;
  EnhMetafile emf_;
  int width_ = 0;
  int height_ = 0;
};

// The size the file gives at the screen's resolution; the records are
// checked to stay within the file before GDI reads them.
ImageClaim MetafileDecoder::ReadHeader() {
  const uint8_t* data = in_.Data();
  const size_t size = in_.Size();
  const int ppi = ScreenPixelsPerInch();
  const uint32_t first = size >= 4 ? in_.U32LE() : 0;
  if (first == kPlaceableKey) {
    // Placeable WMF: a bounding box in units of which `inch` make an inch.
    in_.Skip(2);
    const int left = static_cast<int16_t>(in_.U16LE()), top = static_cast<int16_t>(in_.U16LE());
    const int right = static_cast<int16_t>(in_.U16LE()), bottom = static_cast<int16_t>(in_.U16LE());
    const int inch = in_.U16LE();
    in_.Skip(6);
    if (inch == 0) in_.Fail("invalid units per inch");
    width_ = MulDiv(std::abs(right - left), ppi, inch);
    height_ = MulDiv(std::abs(bottom - top), ppi, inch);
    const ImageClaim claim(kFormat, width_, height_);
    CheckWmfRecords(data + 22, size - 22);
    emf_.handle = WmfToEmf(data + 22, size - 22, width_, height_, ppi);
    if (!emf_.handle) in_.Fail("invalid metafile");
    return claim;
  }
  if (first == EMR_HEADER && size >= sizeof(ENHMETAHEADER)) {
    CheckEmfRecords(data, size);
    emf_.handle = SetEnhMetaFileBits(static_cast<UINT>(size), data);
    ENHMETAHEADER header{};
    if (!emf_.handle || !GetEnhMetaFileHeader(emf_.handle, sizeof header, &header))
      in_.Fail("invalid enhanced metafile");
    // The frame is in hundredths of a millimetre.
    width_ = MulDiv(header.rclFrame.right - header.rclFrame.left, ppi, 2540);
    height_ = MulDiv(header.rclFrame.bottom - header.rclFrame.top, ppi, 2540);
  } else if (size >= 18 && (first & 0xFFFF) <= 2 && ((first >> 16) & 0xFFFF) == 9) {
    // Plain WMF: only its window extent tells the shape, if it sets one; it
    // gets a screenful.
    CheckWmfRecords(data, size);
    SIZE extent = FirstWindowExtent(data, size);
    if (extent.cx <= 0 || extent.cy <= 0) extent = SIZE{kPlainWmfSide, kPlainWmfSide};
    const int longest = std::max(extent.cx, extent.cy);
    width_ = std::max(1, MulDiv(extent.cx, kPlainWmfSide, longest));
    height_ = std::max(1, MulDiv(extent.cy, kPlainWmfSide, longest));
    emf_.handle = WmfToEmf(data, size, width_, height_, ppi);
    if (!emf_.handle) in_.Fail("invalid metafile");
  } else {
    in_.Fail("not a metafile");
  }
  return ImageClaim(kFormat, width_, height_);
}

DecodedImage MetafileDecoder::ReadPixels() {
  DecodedImage result;
  result.bitmap.SetPixelFormat(TPixelFormat::pf24bit);
  result.bitmap.SetSize(width_, height_);
  DibTarget target(width_, height_);
  PatBlt(target.Dc(), 0, 0, width_, height_, WHITENESS);
  const RECT area{0, 0, width_, height_};
  PlayEnhMetaFile(target.Dc(), emf_.handle, &area);
  GdiFlush();
  const size_t stride = result.bitmap.RowBytes();
  for (int y = 0; y < height_; ++y)
    std::memcpy(result.bitmap.ScanLine(y), target.Pixels() + stride * size_t(y), stride);
  return result;
}

}  // namespace

#else

namespace {

class MetafileDecoder final : public PictureDecoder {
 public:
  MetafileDecoder(const uint8_t*, size_t) {}
  ImageClaim ReadHeader() override { throw Exception("Metafiles can only be shown on Windows"); }
  DecodedImage ReadPixels() override { return DecodedImage(); }
};

}  // namespace

#endif

std::unique_ptr<PictureDecoder> NewMetafileDecoder(const uint8_t* data, size_t size) {
  return std::make_unique<MetafileDecoder>(data, size);
}

DecodedImage DecodeMetafile(const uint8_t* data, size_t size, const std::string&) {
  return DecodePicture(MetafileDecoder(data, size));
}
