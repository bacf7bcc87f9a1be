// Windows icons: one image of the file, as the platform's icon class shows it
// by default (the largest up to the system's large-icon size, else the first),
// stored as a DIB with its AND mask or as a PNG.
#ifdef _WIN32
#include <windows.h>
#endif

#include <algorithm>
#include <cstring>
#include <vector>

#include "codecs/byte_reader.h"
#include "codecs/decoders.h"
#include "codecs/dib.h"
#include "codecs/picture_decoder.h"
#include "platform/pixel_rows.h"

namespace {

constexpr char kFormat[] = "Icon";

int LargeIconSize() {
#ifdef _WIN32
  return GetSystemMetrics(SM_CXICON);
#else
  return 32;
#endif
}

struct Entry {
  int width, height, bits;
  uint32_t size, offset;
};

// The largest image that fits the large-icon size (more colours, then the
// earlier entry, break ties); the first when none fits.
const Entry& ChooseEntry(const std::vector<Entry>& entries) {
  const int limit = LargeIconSize();
  const Entry* best = nullptr;
  for (const Entry& e : entries) {
    if (e.width > limit || e.height > limit) continue;
    if (!best || e.width * e.height > best->width * best->height ||
        (e.width * e.height == best->width * best->height && e.bits > best->bits))
      best = &e;
  }
  return best ? *best : entries.front();
}

// Where the AND mask has a 1 the image is transparent. (Windows would invert
// the screen there by any colour the image has at those pixels; icon writers
// leave them black, and a white there means transparency to every reader.)
DecodedImage ApplyMask(const TBitmap& image, const uint8_t* mask, size_t mask_size) {
  DecodedImage result;
  TBitmap& out = result.bitmap;
  out.SetPixelFormat(TPixelFormat::pf32bit);
  out.SetSize(image.Width(), image.Height());
  const size_t stride = DibRowBytes(image.Width(), 1);
  std::vector<uint8_t> bgr(size_t(image.Width()) * 3);
  for (int y = 0; y < image.Height(); ++y) {
    image.ReadRowBGR(y, bgr.data());
    // Mask rows are bottom-up; a missing mask leaves the image opaque.
    const size_t at = stride * size_t(image.Height() - 1 - y);
    const uint8_t* bits = at + stride <= mask_size ? mask + at : nullptr;
    uint8_t* dst = out.ScanLine(y);
    for (int x = 0; x < image.Width(); ++x, dst += 4) {
      std::memcpy(dst, &bgr[3 * size_t(x)], 3);
      dst[3] = bits && ((bits[x / 8] >> (7 - x % 8)) & 1) ? 0 : 255;
    }
  }
  result.alpha = true;
  return result;
}

class IconDecoder final : public PictureDecoder {
 public:
  IconDecoder(const uint8_t* data, size_t size) : in_(data, size, kFormat) {}
  ImageClaim ReadHeader() override;
  DecodedImage ReadPixels() override;

 private:
  ByteReader in_;
  size_t end_ = 0;  // of the chosen image's data
  std::unique_ptr<PictureDecoder> png_;
  std::unique_ptr<DibDecoder> dib_;
};

// The chosen image's own claim: a PNG's, or a bitmap's whose AND mask
// counts as its data too.
ImageClaim IconDecoder::ReadHeader() {
  const uint16_t reserved = in_.U16LE(), type = in_.U16LE(), count = in_.U16LE();
  if (reserved != 0 || (type != 1 && type != 2) || count == 0) in_.Fail("not an icon file");
  std::vector<Entry> entries;
  for (int i = 0; i < count; ++i) {
    const uint8_t* p = in_.Take(16);
    Entry e;
    e.width = p[0] ? p[0] : 256;
    e.height = p[1] ? p[1] : 256;
    e.bits = p[6] | (p[7] << 8);
    e.size = uint32_t(p[8]) | (uint32_t(p[9]) << 8) | (uint32_t(p[10]) << 16) | (uint32_t(p[11]) << 24);
    e.offset = uint32_t(p[12]) | (uint32_t(p[13]) << 8) | (uint32_t(p[14]) << 16) | (uint32_t(p[15]) << 24);
    entries.push_back(e);
  }
  const Entry& e = ChooseEntry(entries);
  const uint8_t* data = in_.Data();
  const size_t size = in_.Size();
  if (e.offset >= size) in_.Fail("image data outside the file");
  end_ = e.size <= size - e.offset ? e.offset + e.size : size;
  static const uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (end_ - e.offset >= 8 && std::equal(kPngSignature, kPngSignature + 8, data + e.offset)) {
    png_ = NewPngDecoder(data + e.offset, end_ - e.offset);
    return png_->ReadHeader();
  }
  dib_ = NewDibDecoder(data, end_, e.offset, 0, DibSource::kIcon, kFormat);
  return dib_->ReadHeader();
}

DecodedImage IconDecoder::ReadPixels() {
  if (png_) return png_->ReadPixels();
  DecodedImage image = dib_->ReadPixels();
  if (image.alpha) return image;  // 32-bit images carry their own alpha
  const size_t bits_end = dib_->BitsEnd();
  return ApplyMask(image.bitmap, in_.Data() + bits_end, end_ - bits_end);
}

}  // namespace

DecodedImage DecodeIco(const uint8_t* data, size_t size, const std::string&) {
  return DecodePicture(IconDecoder(data, size));
}
