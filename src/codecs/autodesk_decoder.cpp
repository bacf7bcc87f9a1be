// Autodesk Animator pictures and cels (the original Animator's format): a
// 32-byte header marked 0x9119, 256 palette entries and one byte per pixel,
// top row first.
#include <algorithm>

#include "codecs/byte_reader.h"
#include "codecs/decoders.h"
#include "codecs/picture_decoder.h"
#include "codecs/sample_scale.h"
#include "platform/sysutils.h"

namespace {

constexpr char kFormat[] = "Autodesk";

class AutodeskDecoder final : public PictureDecoder {
 public:
  AutodeskDecoder(const uint8_t* data, size_t size) : in_(data, size, kFormat) {}
  ImageClaim ReadHeader() override;
  DecodedImage ReadPixels() override;

 private:
  ByteReader in_;
  int width_ = 0;
  int height_ = 0;
  const uint8_t* colours_ = nullptr;  // 256 red, green, blue triples
  const uint8_t* pixels_ = nullptr;
};

ImageClaim AutodeskDecoder::ReadHeader() {
  if (in_.U16LE() != 0x9119) in_.Fail("not an Animator picture");
  width_ = in_.U16LE();
  height_ = in_.U16LE();
  in_.Skip(4);  // where a cel sits on the screen
  const uint8_t bits = in_.U8();
  const uint8_t compression = in_.U8();
  in_.Skip(4 + 16);  // size of the pixels, reserved
  if (bits != 8) in_.Fail(Format("unsupported depth of %d bits", bits));
  if (compression != 0) in_.Fail(Format("unsupported compression %d", compression));
  const ImageClaim claim(kFormat, width_, height_);
  // The palette, then every pixel's byte, all in the file.
  colours_ = in_.Take(768);
  pixels_ = in_.Take(size_t(width_) * size_t(height_));
  return claim;
}

DecodedImage AutodeskDecoder::ReadPixels() {
  // The VGA's 64 levels per colour; files whose palette goes beyond 63 hold
  // full 8-bit levels.
  const bool six_bit = *std::max_element(colours_, colours_ + 768) <= 63;
  TPalette palette(256);
  for (size_t i = 0; i < 256; ++i) {
    const uint8_t* c = colours_ + 3 * i;
    palette[i].Red = six_bit ? ScaleSample(c[0], 63) : c[0];
    palette[i].Green = six_bit ? ScaleSample(c[1], 63) : c[1];
    palette[i].Blue = six_bit ? ScaleSample(c[2], 63) : c[2];
  }

  DecodedImage result;
  TBitmap& bitmap = result.bitmap;
  bitmap.SetPixelFormat(TPixelFormat::pf8bit);
  bitmap.SetPalette(palette);
  bitmap.SetSize(width_, height_);
  for (int y = 0; y < height_; ++y) std::copy_n(pixels_ + size_t(y) * size_t(width_), width_, bitmap.ScanLine(y));
  return result;
}

}  // namespace

DecodedImage DecodeAutodesk(const uint8_t* data, size_t size, const std::string&) {
  return DecodePicture(AutodeskDecoder(data, size));
}
