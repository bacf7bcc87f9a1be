// Kodak Photo-CD image pac: the base resolution (768 x 512), stored
// uncompressed as PhotoYCC with chroma halved in both directions, turned
// upright by the rotation in the image's attributes.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "codecs/byte_reader.h"
#include "codecs/decoders.h"
#include "codecs/picture_decoder.h"
#include "platform/memory_blocks.h"

namespace {

const char kFormat[] = "Kodak Photo-CD";
constexpr size_t kSignatureOffset = 0x800;
constexpr size_t kAttributesOffset = 0xE02;  // low two bits: the rotation
constexpr size_t kBaseOffset = 0x30000;      // sector 96
constexpr int kWidth = 768;
constexpr int kHeight = 512;
// Each pair of rows: two rows of luma, then one row of each chroma.
constexpr size_t kPairBytes = kWidth * 3;

// PhotoYCC to RGB for display: luma and the two chroma differences are
// rescaled from their 8-bit codes, then combined; values beyond white clip.
// Chroma comes in quarter steps (interpolated); the products are tabled in
// 16.16 fixed point.
class YccToRgb {
 public:
  YccToRgb() {
    for (int i = 0; i < 256; ++i) luma_[i] = Fixed(1.3584 * i) + (1 << 15);  // rounding
    for (int q = 0; q < kQuarters; ++q) {
      const double chroma1 = 2.2179 * (q / 4.0 - 156);
      const double chroma2 = 1.8215 * (q / 4.0 - 137);
      blue_[q] = Fixed(chroma1);
      green1_[q] = Fixed(-0.194 * chroma1);
      green2_[q] = Fixed(-0.509 * chroma2);
      red_[q] = Fixed(chroma2);
    }
    for (int v = 0; v < kClipSize; ++v) clip_[v] = static_cast<uint8_t>(std::clamp(v - kClipOffset, 0, 255));
  }

  // Luma 0-255, chroma in quarters 0-1020.
  void Convert(int y, int c1, int c2, uint8_t* bgr) const {
    bgr[0] = Clip(luma_[y] + blue_[c1]);
    bgr[1] = Clip(luma_[y] + green1_[c1] + green2_[c2]);
    bgr[2] = Clip(luma_[y] + red_[c2]);
  }

 private:
  static int32_t Fixed(double v) { return static_cast<int32_t>(std::lround(v * 65536)); }
  uint8_t Clip(int32_t v) const { return clip_[(v >> 16) + kClipOffset]; }

  static constexpr int kQuarters = 255 * 4 + 1;
  // The sums lie within -400 and 600.
  static constexpr int kClipOffset = 512;
  static constexpr int kClipSize = 1280;
  int32_t luma_[256], blue_[kQuarters], green1_[kQuarters], green2_[kQuarters], red_[kQuarters];
  uint8_t clip_[kClipSize];
};

const YccToRgb& Ycc() {
  static const YccToRgb table;
  return table;
}

// One chroma plane of the picture's row y, in quarter steps: the samples sit
// on the even rows and columns, the others are interpolated between them.
void UpsampleChroma(const uint8_t* base, size_t offset, int y, int* out) {
  const int cy = y / 2;
  const int below = std::min(cy + (y % 2), kHeight / 2 - 1);
  const uint8_t* a = base + size_t(cy) * kPairBytes + offset;
  const uint8_t* b = base + size_t(below) * kPairBytes + offset;
  int column[kWidth / 2 + 1];  // the two rows summed; the last column repeats
  for (int cx = 0; cx < kWidth / 2; ++cx) column[cx] = a[cx] + b[cx];
  column[kWidth / 2] = column[kWidth / 2 - 1];
  for (int cx = 0; cx < kWidth / 2; ++cx) {
    out[2 * cx] = 2 * column[cx];
    out[2 * cx + 1] = column[cx] + column[cx + 1];
  }
}

// Stored row y as 768 blue, green, red pixels.
void ConvertRow(const uint8_t* base, int y, uint8_t* out) {
  const uint8_t* luma = base + size_t(y / 2) * kPairBytes + size_t(y % 2) * kWidth;
  int c1[kWidth], c2[kWidth];
  UpsampleChroma(base, 2 * kWidth, y, c1);
  UpsampleChroma(base, 2 * kWidth + kWidth / 2, y, c2);
  for (int x = 0; x < kWidth; ++x) Ycc().Convert(luma[x], c1[x], c2[x], out + 3 * x);
}

class PcdDecoder final : public PictureDecoder {
 public:
  PcdDecoder(const uint8_t* data, size_t size) : in_(data, size, kFormat) {}
  ImageClaim ReadHeader() override;
  DecodedImage ReadPixels() override;

 private:
  ByteReader in_;
  int turns_ = 0;  // quarter turns counter-clockwise
  const uint8_t* base_ = nullptr;
};

ImageClaim PcdDecoder::ReadHeader() {
  if (in_.Size() < kSignatureOffset + 7 || std::memcmp(in_.Data() + kSignatureOffset, "PCD_IPI", 7) != 0)
    in_.Fail("not a Photo-CD image pac");
  in_.Seek(kAttributesOffset);
  // Like other readers, only the two portrait codes are honoured.
  turns_ = in_.U8() & 3;
  in_.Seek(kBaseOffset);
  base_ = in_.Take(kPairBytes * (kHeight / 2));
  return ImageClaim(kFormat, kWidth, kHeight);
}

DecodedImage PcdDecoder::ReadPixels() {
  DecodedImage result;
  TBitmap& bitmap = result.bitmap;
  bitmap.SetPixelFormat(TPixelFormat::pf24bit);
  if (turns_ % 2 == 0) {
    bitmap.SetSize(kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y) ConvertRow(base_, y, bitmap.ScanLine(y));
    return result;
  }
  const TBlockArray<uint8_t> stored(size_t(kWidth) * kHeight * 3);
  for (int y = 0; y < kHeight; ++y) ConvertRow(base_, y, stored.data() + size_t(y) * kWidth * 3);
  bitmap.SetSize(kHeight, kWidth);
  for (int y = 0; y < kWidth; ++y) {
    uint8_t* out = bitmap.ScanLine(y);
    // A left turn brings the stored right-hand column to the top.
    const int sx = turns_ == 1 ? kWidth - 1 - y : y;
    for (int x = 0; x < kHeight; ++x) {
      const int sy = turns_ == 1 ? x : kHeight - 1 - x;
      std::memcpy(out + 3 * x, stored.data() + (size_t(sy) * kWidth + size_t(sx)) * 3, 3);
    }
  }
  return result;
}

}  // namespace

DecodedImage DecodePcd(const uint8_t* data, size_t size, const std::string&) {
  return DecodePicture(PcdDecoder(data, size));
}
