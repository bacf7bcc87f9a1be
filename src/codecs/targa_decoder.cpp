// Truevision Targa: colour-mapped, true-colour and grey images, raw or
// run-length encoded, stored from any of the four corners, with alpha where
// the file declares it.
#include <algorithm>
#include <cstring>
#include <vector>

#include "codecs/byte_reader.h"
#include "codecs/decoders.h"
#include "codecs/picture_decoder.h"
#include "codecs/sample_scale.h"
#include "platform/sysutils.h"

namespace {

constexpr char kFormat[] = "Targa";

enum class Kind { kMapped, kTrueColor, kGray };

struct Header {
  uint8_t id_length = 0;
  uint8_t map_type = 0;
  uint8_t image_type = 0;
  uint16_t map_first = 0;
  uint16_t map_length = 0;
  uint8_t map_bits = 0;
  uint16_t width = 0;
  uint16_t height = 0;
  uint8_t depth = 0;
  uint8_t descriptor = 0;
};

struct Bgra {
  uint8_t b, g, r, a;
};

Header ReadFileHeader(ByteReader& in) {
  Header h;
  h.id_length = in.U8();
  h.map_type = in.U8();
  h.image_type = in.U8();
  h.map_first = in.U16LE();
  h.map_length = in.U16LE();
  h.map_bits = in.U8();
  in.Skip(4);  // where the image sat on the screen
  h.width = in.U16LE();
  h.height = in.U16LE();
  h.depth = in.U8();
  h.descriptor = in.U8();
  return h;
}

Kind KindOf(const Header& h, const ByteReader& in) {
  switch (h.image_type) {
    case 1:
    case 9:
      if (h.map_type != 1) in.Fail("colour-mapped image without a colour map");
      if (h.depth != 8 && h.depth != 16) in.Fail(Format("unsupported index size of %d bits", h.depth));
      if (h.map_bits != 15 && h.map_bits != 16 && h.map_bits != 24 && h.map_bits != 32)
        in.Fail(Format("unsupported colour map entries of %d bits", h.map_bits));
      return Kind::kMapped;
    case 2:
    case 10:
      if (h.depth != 15 && h.depth != 16 && h.depth != 24 && h.depth != 32)
        in.Fail(Format("unsupported true-colour depth of %d bits", h.depth));
      return Kind::kTrueColor;
    case 3:
    case 11:
      if (h.depth != 8 && h.depth != 16) in.Fail(Format("unsupported grey depth of %d bits", h.depth));
      return Kind::kGray;
    case 0: in.Fail("the file holds no image");
    default: in.Fail(Format("unsupported image type %d", h.image_type));
  }
}

// A colour of 15, 16, 24 or 32 bits as pixels and colour maps store it; the
// top bit of the 16-bit form is the attribute (alpha) bit.
Bgra ColorAt(const uint8_t* p, int bits) {
  if (bits == 24) return {p[0], p[1], p[2], 255};
  if (bits == 32) return {p[0], p[1], p[2], p[3]};
  const unsigned v = p[0] | (p[1] << 8);
  return {ScaleSample(v & 31, 31), ScaleSample((v >> 5) & 31, 31), ScaleSample((v >> 10) & 31, 31),
          static_cast<uint8_t>((v & 0x8000) ? 255 : 0)};
}

// The attributes type of a version 2 extension area (3 alpha, 4 premultiplied
// alpha, others no alpha), or -1 when the file has none.
int AttributesType(const uint8_t* data, size_t size) {
  static const char kSignature[] = "TRUEVISION-XFILE.";  // stored with its NUL
  constexpr size_t kFooter = 26, kExtension = 495;
  if (size < 18 + kFooter) return -1;
  const uint8_t* footer = data + size - kFooter;
  if (std::memcmp(footer + 8, kSignature, sizeof kSignature) != 0) return -1;
  const size_t offset = footer[0] | (footer[1] << 8) | (size_t(footer[2]) << 16) | (size_t(footer[3]) << 24);
  if (offset < 18 || offset > size - kFooter || size - kFooter - offset < kExtension) return -1;
  if ((data[offset] | (data[offset + 1] << 8)) < int(kExtension)) return -1;
  return data[offset + kExtension - 1];
}

// Delivers the stored pixels row by row; run-length packets may run on from
// one row into the next.
class PixelSource {
 public:
  PixelSource(ByteReader& in, size_t pixel_bytes, bool rle, size_t width)
      : in_(in), pixel_bytes_(pixel_bytes), rle_(rle), width_(width), row_(rle ? width * pixel_bytes : 0) {}

  const uint8_t* NextRow() {
    if (!rle_) return in_.Take(width_ * pixel_bytes_);
    for (size_t x = 0; x < width_;) {
      if (left_ == 0) {
        const uint8_t head = in_.U8();
        left_ = (head & 0x7Fu) + 1;
        value_ = (head & 0x80) ? in_.Take(pixel_bytes_) : nullptr;
      }
      const size_t n = std::min(left_, width_ - x);
      uint8_t* dst = row_.data() + x * pixel_bytes_;
      if (value_) {
        for (size_t i = 0; i < n; ++i) std::memcpy(dst + i * pixel_bytes_, value_, pixel_bytes_);
      } else {
        std::memcpy(dst, in_.Take(n * pixel_bytes_), n * pixel_bytes_);
      }
      left_ -= n;
      x += n;
    }
    return row_.data();
  }

 private:
  ByteReader& in_;
  size_t pixel_bytes_;
  bool rle_;
  size_t width_;
  std::vector<uint8_t> row_;
  size_t left_ = 0;                 // pixels still due from the current packet
  const uint8_t* value_ = nullptr;  // the repeated pixel of a run packet
};

void ToBgra(Kind kind, const Header& h, const std::vector<Bgra>& map, const uint8_t* src, Bgra* out,
            const ByteReader& in) {
  const size_t width = h.width;
  switch (kind) {
    case Kind::kMapped:
      for (size_t x = 0; x < width; ++x) {
        const unsigned index = h.depth == 8 ? src[x] : src[2 * x] | (src[2 * x + 1] << 8);
        if (index < h.map_first || index - h.map_first >= map.size()) in.Fail("colour index outside the colour map");
        out[x] = map[index - h.map_first];
      }
      break;
    case Kind::kGray:
      for (size_t x = 0; x < width; ++x) {
        const uint8_t* p = src + x * (h.depth / 8);
        out[x] = {p[0], p[0], p[0], h.depth == 16 ? p[1] : uint8_t(255)};
      }
      break;
    case Kind::kTrueColor:
      for (size_t x = 0; x < width; ++x) out[x] = ColorAt(src + x * ((h.depth + 7) / 8), h.depth);
      break;
  }
}

class TargaDecoder final : public PictureDecoder {
 public:
  TargaDecoder(const uint8_t* data, size_t size) : in_(data, size, kFormat) {}
  ImageClaim ReadHeader() override;
  DecodedImage ReadPixels() override;

 private:
  ByteReader in_;
  Header h_;
  Kind kind_ = Kind::kTrueColor;
  std::vector<Bgra> map_;
  bool alpha_ = false;
  bool premultiplied_ = false;
  bool rle_ = false;
};

ImageClaim TargaDecoder::ReadHeader() {
  h_ = ReadFileHeader(in_);
  kind_ = KindOf(h_, in_);
  const ImageClaim claim(kFormat, h_.width, h_.height);
  in_.Skip(h_.id_length);

  if (h_.map_type == 1) {
    const size_t entry_bytes = (h_.map_bits + 7) / 8;
    const uint8_t* entries = in_.Take(entry_bytes * h_.map_length);
    if (kind_ == Kind::kMapped) {
      map_.resize(h_.map_length);
      for (size_t i = 0; i < map_.size(); ++i) map_[i] = ColorAt(entries + i * entry_bytes, h_.map_bits);
    }
  }

  // The descriptor counts the alpha bits; a version 2 extension area may add
  // that the channel holds something else, or premultiplied alpha.
  const int colour_bits = kind_ == Kind::kMapped ? h_.map_bits : h_.depth;
  const int attributes = AttributesType(in_.Data(), in_.Size());
  alpha_ = (h_.descriptor & 0x0F) != 0 && (colour_bits == 16 || colour_bits == 32) &&
           (attributes < 0 || attributes == 3 || attributes == 4);
  premultiplied_ = alpha_ && attributes == 4;

  // The data must be able to hold that many pixels (a run-length packet gives at most 128).
  const size_t pixel_bytes = (h_.depth + 7) / 8;
  const size_t pixels = size_t(h_.width) * h_.height;
  rle_ = (h_.image_type & 8) != 0;
  claim.Data(rle_ ? LeastCodedBytes(pixels, 128) * (1 + pixel_bytes) : uint64_t(pixels) * pixel_bytes, in_.Remaining());
  return claim;
}

DecodedImage TargaDecoder::ReadPixels() {
  DecodedImage result;
  TBitmap& bitmap = result.bitmap;
  bitmap.SetPixelFormat(alpha_ ? TPixelFormat::pf32bit : TPixelFormat::pf24bit);
  bitmap.SetSize(h_.width, h_.height);
  const bool top_down = (h_.descriptor & 0x20) != 0;
  const bool right_to_left = (h_.descriptor & 0x10) != 0;
  const int channels = alpha_ ? 4 : 3;
  PixelSource source(in_, (h_.depth + 7) / 8, rle_, h_.width);
  std::vector<Bgra> row(h_.width);
  bool any_alpha = false;
  for (int i = 0; i < h_.height; ++i) {
    ToBgra(kind_, h_, map_, source.NextRow(), row.data(), in_);
    if (right_to_left) std::reverse(row.begin(), row.end());
    uint8_t* dst = bitmap.ScanLine(top_down ? i : h_.height - 1 - i);
    for (const Bgra& c : row) {
      dst[0] = c.b;
      dst[1] = c.g;
      dst[2] = c.r;
      if (alpha_) {
        dst[3] = c.a;
        any_alpha |= c.a != 0;
        if (premultiplied_ && c.a != 0)
          for (int k = 0; k < 3; ++k) dst[k] = static_cast<uint8_t>(std::min(255, dst[k] * 255 / c.a));
      }
      dst += channels;
    }
  }
  // Writers that declare alpha but leave it zero everywhere mean no transparency.
  result.alpha = any_alpha;
  return result;
}

}  // namespace

DecodedImage DecodeTarga(const uint8_t* data, size_t size, const std::string&) {
  return DecodePicture(TargaDecoder(data, size));
}
