#include "codecs/bmp.h"

#include <cstring>

#include "codecs/byte_reader.h"
#include "codecs/byte_writer.h"
#include "codecs/decoders.h"
#include "codecs/dib.h"
#include "codecs/picture_decoder.h"
#include "platform/pixel_rows.h"

namespace {

constexpr char kFormat[] = "Bitmap";
constexpr uint32_t kBiRgb = 0, kBiBitfields = 3;

bool IsInfoHeaderSize(uint32_t size) { return size == 12 || (size >= 16 && size <= 64) || size == 108 || size == 124; }

// BMP files, the first bitmap of an OS/2 bitmap array (its offsets count from
// the start of the array), and packed DIBs as .dib files and the clipboard hold
// them, without a file header.
class BitmapFileDecoder final : public PictureDecoder {
 public:
  BitmapFileDecoder(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  ImageClaim ReadHeader() override {
    dib_ = FindDib(data_, size_);
    return dib_->ReadHeader();
  }
  DecodedImage ReadPixels() override { return dib_->ReadPixels(); }

 private:
  static std::unique_ptr<DibDecoder> FindDib(const uint8_t* data, size_t size);

  const uint8_t* data_;
  size_t size_;
  std::unique_ptr<DibDecoder> dib_;
};

std::unique_ptr<DibDecoder> BitmapFileDecoder::FindDib(const uint8_t* data, size_t size) {
  ByteReader in(data, size, kFormat);
  const size_t start = size >= 2 && data[0] == 'B' && data[1] == 'A' ? 14 : 0;
  if (size >= start + 14 && data[start] == 'B' && data[start + 1] == 'M') {
    in.Seek(start + 10);
    const uint32_t bits_offset = in.U32LE();
    return NewDibDecoder(data, size, start + 14, bits_offset, DibSource::kBitmap, kFormat);
  }
  if (start == 0 && size >= 4 && IsInfoHeaderSize(in.U32LE()))
    return NewDibDecoder(data, size, 0, 0, DibSource::kBitmap, kFormat);
  in.Fail("not a bitmap file");
}

}  // namespace

TBitmap DecodeBmp(const uint8_t* data, size_t size) { return DecodeBitmapFile(data, size, std::string()).bitmap; }

DecodedImage DecodeBitmapFile(const uint8_t* data, size_t size, const std::string&) {
  return DecodePicture(BitmapFileDecoder(data, size));
}

std::vector<uint8_t> EncodeBmp(const TBitmap& bitmap) {
  const int bits = bitmap.BitsPerPixel();
  const bool bitfields = bitmap.PixelFormat() == TPixelFormat::pf16bit;
  const size_t colours = bits <= 8 ? (size_t(1) << bits) : 0;
  const size_t stride = bitmap.RowBytes();
  const size_t header = 14 + 40 + (bitfields ? 12 : 0) + colours * 4;
  const size_t image = stride * static_cast<size_t>(bitmap.Height());
  std::vector<uint8_t> out;
  out.reserve(header + image);
  out.push_back('B');
  out.push_back('M');
  PutLE32(out, static_cast<uint32_t>(header + image));
  PutLE32(out, 0);
  PutLE32(out, static_cast<uint32_t>(header));
  PutLE32(out, 40);
  PutLE32(out, static_cast<uint32_t>(bitmap.Width()));
  PutLE32(out, static_cast<uint32_t>(bitmap.Height()));
  PutLE16(out, 1);
  PutLE16(out, static_cast<uint32_t>(bits));
  PutLE32(out, bitfields ? kBiBitfields : kBiRgb);
  PutLE32(out, static_cast<uint32_t>(image));
  PutLE32(out, 0);
  PutLE32(out, 0);
  PutLE32(out, static_cast<uint32_t>(colours));
  PutLE32(out, 0);
  if (bitfields) {
    PutLE32(out, 0xF800);
    PutLE32(out, 0x07E0);
    PutLE32(out, 0x001F);
  }
  if (colours) {
    TPalette palette = bitmap.PaletteEntries();
    if (palette.empty()) palette = DefaultPalette(bitmap.PixelFormat());
    palette.resize(colours);
    for (const TRGBQuad& q : palette) {
      out.push_back(q.Blue);
      out.push_back(q.Green);
      out.push_back(q.Red);
      out.push_back(0);
    }
  }
  for (int y = bitmap.Height() - 1; y >= 0; --y) {
    const uint8_t* row = bitmap.ScanLine(y);
    out.insert(out.end(), row, row + stride);
  }
  return out;
}
