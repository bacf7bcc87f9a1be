#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "codecs/byte_extents.h"
#include "codecs/decoders.h"
#include "codecs/exif_orientation.h"
#include "codecs/image_error.h"
#include "codecs/picture_decoder.h"
#include "codecs/raw_fax.h"
#include "codecs/tiff_io.h"
#include "codecs/tiff_samples.h"
#include "pixels/orientation.h"
#include "platform/sysutils.h"

namespace {

constexpr char kFormat[] = "TIFF";

bool IsTiff(const uint8_t* data, size_t size) {
  if (size < 4) return false;
  const bool intel = data[0] == 'I' && data[1] == 'I' && (data[2] == 42 || data[2] == 43) && data[3] == 0;
  const bool motorola = data[0] == 'M' && data[1] == 'M' && data[2] == 0 && (data[3] == 42 || data[3] == 43);
  return intel || motorola;
}

// libtiff's RGBA rows are red, green, blue, alpha with the colours multiplied
// by alpha; the bitmap wants blue, green, red and straight alpha.
bool ToStraightBgra(TBitmap& bitmap) {
  bool translucent = false;
  for (int y = 0; y < bitmap.Height(); ++y) {
    uint8_t* p = bitmap.ScanLine(y);
    for (int x = 0; x < bitmap.Width(); ++x, p += 4) {
      const unsigned a = p[3];
      uint8_t r = p[0], b = p[2];
      if (a == 255) {
        p[0] = b;
        p[2] = r;
        continue;
      }
      translucent = true;
      if (a == 0) continue;
      auto straight = [a](unsigned c) { return static_cast<uint8_t>(c >= a ? 255 : (c * 255 + a / 2) / a); };
      p[0] = straight(b);
      p[1] = straight(p[1]);
      p[2] = straight(r);
    }
  }
  return translucent;
}

// A few bytes cannot hold a huge picture: the strips' or tiles' byte counts
// are weighed against the samples. No codec packs more than 4096 bytes of
// samples into one byte, except CCITT's for black-and-white pages, whose
// rows take a bit or two at least.
void WeighStrips(TIFF* tif, const ImageClaim& claim, size_t file_size) {
  const uint32_t width = claim.Width(), height = claim.Height();
  uint16_t compression = COMPRESSION_NONE, samples = 1, bits = 1;
  uint32_t fax_options = 0;
  TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
  uint64_t encoded = 0;
  const uint32_t parts = TIFFIsTiled(tif) ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
  std::vector<ByteExtent> extents(parts);
  for (uint32_t i = 0; i < parts; ++i) {
    const uint64_t offset = TIFFGetStrileOffset(tif, i), count = TIFFGetStrileByteCount(tif, i);
    encoded += count;
    extents[i] = {offset, offset < file_size ? std::min<uint64_t>(count, file_size - offset) : 0};
  }
  // Each strip is decoded from its own run, and some codings walk all of it
  // (a strip of reversed bit order is copied and turned around whole): strips
  // naming one long run would cost its length once for each.
  if (ExtentsOverlap(extents)) FailImage(kFormat, "strips or tiles share their data");
  // The byte counts are the file's own claims: it cannot hold more than itself.
  encoded = std::min<uint64_t>(encoded, file_size);
  uint64_t least = 0;
  switch (compression) {
    case COMPRESSION_CCITTFAX3:
      TIFFGetField(tif, TIFFTAG_T4OPTIONS, &fax_options);
      least = LeastFaxBytes(width, height, (fax_options & GROUP3OPT_2DENCODING) != 0);
      break;
    case COMPRESSION_CCITTFAX4: least = LeastFaxBytes(width, height, true); break;
    case COMPRESSION_CCITTRLE:
    case COMPRESSION_CCITTRLEW: least = LeastFaxBytes(width, height, false); break;
    default: {
      const uint64_t needed = (uint64_t(width) * samples * bits + 7) / 8 * height;
      least = needed > (1 << 20) ? LeastCodedBytes(needed - (1 << 20), 4096) : 0;
      break;
    }
  }
  claim.Data(least, encoded);
}

// TIFF files, and raw fax pages in files named .fax.
class TiffDecoder final : public PictureDecoder {
 public:
  TiffDecoder(const uint8_t* data, size_t size, const std::string& file_name)
      : data_(data), size_(size), file_name_(file_name) {}
  ImageClaim ReadHeader() override;
  DecodedImage ReadPixels() override;

 private:
  DecodedImage ReadRgba();

  const uint8_t* data_;
  size_t size_;
  std::string file_name_;
  std::optional<MemoryTiff> tiff_;
  TBitmap fax_;  // a raw fax page
  uint32_t width_ = 0;
  uint32_t height_ = 0;
  uint16_t orientation_ = ORIENTATION_TOPLEFT;
};

ImageClaim TiffDecoder::ReadHeader() {
  if (!IsTiff(data_, size_)) {
    // Fax machines' pages come without the TIFF around them: only decoding
    // the page finds its size.
    if (LowerCase(ExtractFileExt(file_name_)) != ".fax") FailImage(kFormat, "not a TIFF file");
    fax_ = DecodeRawFax(data_, size_, 0, 0, "Fax");
    return ImageClaim("Fax", fax_.Width(), fax_.Height());
  }
  tiff_.emplace(data_, size_, kFormat);
  TIFF* tif = tiff_->Handle();
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width_);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height_);
  const ImageClaim claim(kFormat, width_, height_);
  WeighStrips(tif, claim, size_);
  // The way the rows are meant to be seen; libtiff refuses values outside 1 to 8.
  TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &orientation_);
  return claim;
}

DecodedImage TiffDecoder::ReadPixels() {
  if (!tiff_) return DecodedImage{std::move(fax_), false};
  DecodedImage result = CanReadTiffSamples(tiff_->Handle()) ? ReadTiffSamples(*tiff_) : ReadRgba();
  ApplyOrientation(result.bitmap, OrientationOfTag(orientation_));
  return result;
}

// Palette, YCbCr, CMYK, CIE Lab, LogLuv and old-style JPEG through libtiff's RGBA reader.
DecodedImage TiffDecoder::ReadRgba() {
  TIFF* tif = tiff_->Handle();
  char message[1024] = "";
  TIFFRGBAImage reader;
  if (!TIFFRGBAImageOK(tif, message) || !TIFFRGBAImageBegin(&reader, tif, 0, message))
    tiff_->Fail(message[0] ? message : "unsupported image");
  // Rows stay in the file's order, as the other reader keeps them, and are
  // turned upright afterwards.
  reader.req_orientation = orientation_;

  DecodedImage result;
  TBitmap& bitmap = result.bitmap;
  bitmap.SetPixelFormat(TPixelFormat::pf32bit);
  bitmap.SetSizeForOverwrite(static_cast<int>(width_), static_cast<int>(height_));
  // Parts libtiff cannot read (a damaged or missing strip) stay transparent.
  for (int y = 0; y < bitmap.Height(); ++y) std::memset(bitmap.ScanLine(y), 0, bitmap.RowBytes());
  // 32-bit rows have no padding, so the rows form the one raster libtiff fills.
  auto* raster = reinterpret_cast<uint32_t*>(bitmap.ScanLine(0));
  const int complete = TIFFRGBAImageGet(&reader, raster, width_, height_);
  TIFFRGBAImageEnd(&reader);
  // Every pixel is still transparent when libtiff read nothing at all.
  if (!complete && !AnyAlpha(bitmap)) tiff_->Fail("cannot read the image data");
  result.alpha = ToStraightBgra(bitmap);
  return result;
}

}  // namespace

std::unique_ptr<PictureDecoder> NewTiffDecoder(const uint8_t* data, size_t size, const std::string& file_name) {
  return std::make_unique<TiffDecoder>(data, size, file_name);
}

DecodedImage DecodeTiff(const uint8_t* data, size_t size, const std::string& file_name) {
  return DecodePicture(TiffDecoder(data, size, file_name));
}
