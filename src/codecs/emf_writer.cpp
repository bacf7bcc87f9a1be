// Enhanced metafile writer: a header, one StretchBlt of the bitmap at (0, 0)
// at its own size with the bitmap as a packed DIB in its own format, and the
// end record, as the window system records drawing a bitmap on a metafile
// canvas whose reference device is the screen.
#include <cstring>

#include "codecs/byte_writer.h"
#include "codecs/encoders.h"
#include "platform/sysutils.h"

namespace {

constexpr uint32_t kEmrHeader = 1, kEmrEof = 14, kEmrStretchBlt = 77;
constexpr uint32_t kSignature = 0x464D4520;  // " EMF"
constexpr uint32_t kVersion = 0x10000;
constexpr uint32_t kSrcCopy = 0x00CC0020;
constexpr size_t kHeaderSize = 108, kStretchBltSize = 108, kEofSize = 20;

class RecordWriter {
 public:
  RecordWriter(std::vector<uint8_t>& out, size_t at) : out_(out), at_(at) {}
  void U32(uint32_t v) {
    StoreLE32(&out_[at_], v);
    at_ += 4;
  }
  void S32(int32_t v) { U32(static_cast<uint32_t>(v)); }
  void F32(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    U32(bits);
  }
  void Rect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    S32(left);
    S32(top);
    S32(right);
    S32(bottom);
  }
  size_t Position() const { return at_; }

 private:
  std::vector<uint8_t>& out_;
  size_t at_;
};

// size x millimetres x 100 / pixels, rounded to nearest as MulDiv does.
int32_t HundredthsOfMm(int size, int mm, int pixels) {
  const int64_t n = int64_t(size) * mm * 100;
  return static_cast<int32_t>((2 * n + pixels) / (2 * int64_t(pixels)));
}

}  // namespace

std::vector<uint8_t> EncodeEmf(const TBitmap& bitmap, const ScreenMetrics& screen) {
  const int width = bitmap.Width(), height = bitmap.Height();
  if (width <= 0 || height <= 0) throw Exception("Metafile: the image is empty");
  if (screen.width_pixels <= 0 || screen.height_pixels <= 0 || screen.width_mm <= 0 || screen.height_mm <= 0)
    throw Exception("Metafile: the screen reports no size");
  // The bitmap travels as a packed DIB: its BMP file less the 14-byte file header.
  constexpr size_t kFileHeader = 14;
  const std::vector<uint8_t> bmp = EncodeBmp(bitmap);
  const size_t dib_header = (bmp[10] | bmp[11] << 8 | bmp[12] << 16 | size_t(bmp[13]) << 24) - kFileHeader;
  const size_t bits_size = bmp.size() - kFileHeader - dib_header;
  const size_t blt_size = kStretchBltSize + dib_header + bits_size;
  if (uint64_t(kHeaderSize) + blt_size + kEofSize > 0xFFFFFFFFu) throw Exception("Metafile: the image is too large");
  std::vector<uint8_t> out(kHeaderSize + blt_size + kEofSize);
  std::memcpy(out.data() + kHeaderSize + kStretchBltSize, bmp.data() + kFileHeader, bmp.size() - kFileHeader);

  RecordWriter header(out, 0);
  header.U32(kEmrHeader);
  header.U32(kHeaderSize);
  header.Rect(0, 0, width - 1, height - 1);  // bounds, inclusive, in device pixels
  header.Rect(0, 0, HundredthsOfMm(width, screen.width_mm, screen.width_pixels),
              HundredthsOfMm(height, screen.height_mm, screen.height_pixels));
  header.U32(kSignature);
  header.U32(kVersion);
  header.U32(static_cast<uint32_t>(out.size()));
  header.U32(3);  // records
  header.U32(1);  // handles (16 bits; index 0 is reserved) and 16 reserved bits
  header.U32(0);  // no description
  header.U32(0);
  header.U32(0);  // no palette
  header.S32(screen.width_pixels);
  header.S32(screen.height_pixels);
  header.S32(screen.width_mm);
  header.S32(screen.height_mm);
  header.U32(0);  // no pixel format descriptor
  header.U32(0);
  header.U32(0);  // no OpenGL records
  header.S32(screen.width_mm * 1000);
  header.S32(screen.height_mm * 1000);

  RecordWriter blt(out, kHeaderSize);
  blt.U32(kEmrStretchBlt);
  blt.U32(static_cast<uint32_t>(blt_size));
  blt.Rect(0, 0, width - 1, height - 1);
  blt.S32(0);  // destination
  blt.S32(0);
  blt.S32(width);
  blt.S32(height);
  blt.U32(kSrcCopy);
  blt.S32(0);  // source origin
  blt.S32(0);
  for (float v : {1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f}) blt.F32(v);  // identity source transform
  blt.U32(0);                                                       // source background colour
  blt.U32(0);                                                       // DIB_RGB_COLORS
  blt.U32(static_cast<uint32_t>(kStretchBltSize));
  blt.U32(static_cast<uint32_t>(dib_header));
  blt.U32(static_cast<uint32_t>(kStretchBltSize + dib_header));
  blt.U32(static_cast<uint32_t>(bits_size));
  blt.S32(width);
  blt.S32(height);

  RecordWriter eof(out, out.size() - kEofSize);
  eof.U32(kEmrEof);
  eof.U32(kEofSize);
  eof.U32(0);   // no palette entries
  eof.U32(16);  // where they would start
  eof.U32(kEofSize);
  return out;
}
