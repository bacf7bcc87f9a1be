// ZSoft Paintbrush (PCX), versions 0 to 5: 1, 2 and 4 bits in one plane or
// 1 bit in up to four planes, 8 bits with the 256-colour palette at the end,
// and 24 bits in three planes (a fourth is alpha); raw or run-length encoded.
// Bytes per line beyond the width are padding.
#include <algorithm>
#include <cstring>
#include <vector>

#include "codecs/byte_reader.h"
#include "codecs/decoders.h"
#include "codecs/picture_decoder.h"
#include "platform/sysutils.h"

namespace {

constexpr char kFormat[] = "PCX";
constexpr size_t kHeaderSize = 128;

struct Header {
  uint8_t version = 0;
  uint8_t encoding = 0;
  uint8_t bits = 0;  // per pixel in each plane
  int width = 0;
  int height = 0;
  const uint8_t* palette = nullptr;  // 16 red, green, blue triples
  uint8_t planes = 0;
  size_t bytes_per_line = 0;  // of each plane
};

Header ReadFileHeader(ByteReader& in) {
  Header h;
  const uint8_t id = in.U8();
  if (id != 0x0A && id != 0xCD) in.Fail("not a PCX file");  // 0xCD: Word screen captures
  h.version = in.U8();
  h.encoding = in.U8();
  h.bits = in.U8();
  const int xmin = in.U16LE(), ymin = in.U16LE(), xmax = in.U16LE(), ymax = in.U16LE();
  h.width = xmax - xmin + 1;
  h.height = ymax - ymin + 1;
  in.Skip(4);  // resolution
  h.palette = in.Take(48);
  in.Skip(1);
  h.planes = in.U8();
  h.bytes_per_line = in.U16LE();
  in.Seek(kHeaderSize);
  return h;
}

// The sixteen colours of the CGA and EGA adapters.
TRGBQuad AdapterColor(unsigned i) {
  const uint8_t low = (i & 8) ? 0x55 : 0, high = (i & 8) ? 0xFF : 0xAA;
  if (i == 6) return RGBQuad(0xAA, 0x55, 0);  // brown, not dark yellow
  return RGBQuad((i & 4) ? high : low, (i & 2) ? high : low, (i & 1) ? high : low);
}

// Four colours of a CGA picture: the header holds the background colour in
// the top nibble of its first byte and the foreground palette in the top bits
// of its fourth; later writers store four plain colours instead.
TPalette CgaPalette(const Header& h) {
  TPalette palette;
  bool plain = false;
  for (int i = 0; i < 48; ++i) plain |= i != 0 && i != 3 && h.palette[i] != 0;
  if (plain) {
    for (int i = 0; i < 4; ++i)
      palette.push_back(RGBQuad(h.palette[3 * i], h.palette[3 * i + 1], h.palette[3 * i + 2]));
    return palette;
  }
  const uint8_t mode = h.palette[3];
  const bool mono = (mode & 0x80) != 0, second = (mode & 0x40) != 0, bright = (mode & 0x20) != 0;
  // Green, red, brown; cyan, magenta, grey; and the colour-burst-off set cyan, red, grey.
  static const unsigned kSets[3][3] = {{2, 4, 6}, {3, 5, 7}, {3, 4, 7}};
  const unsigned* set = kSets[mono ? 2 : second ? 1 : 0];
  palette.push_back(AdapterColor(h.palette[0] >> 4));
  for (int i = 0; i < 3; ++i) palette.push_back(AdapterColor(set[i] | (bright ? 8 : 0)));
  return palette;
}

// Up to sixteen colours from the header; version 3 files and files that
// leave it empty mean the adapter's default colours. Two equal colours in a
// one-bit picture mean black and white.
TPalette HeaderPalette(const Header& h, unsigned colours) {
  TPalette palette;
  bool empty = true;
  for (int i = 0; i < 48; ++i) empty &= h.palette[i] == 0;
  for (unsigned i = 0; i < colours; ++i)
    palette.push_back(h.version == 3 || empty ? AdapterColor(i)
                                              : RGBQuad(h.palette[3 * i], h.palette[3 * i + 1], h.palette[3 * i + 2]));
  if (colours == 2 && palette[0] == palette[1]) palette = {RGBQuad(0, 0, 0), RGBQuad(255, 255, 255)};
  return palette;
}

// 256 colours after a 0x0C marker at the end of the file, else a grey ramp.
TPalette VgaPalette(const uint8_t* data, size_t size) {
  TPalette palette;
  const bool present = size >= kHeaderSize + 769 && data[size - 769] == 0x0C;
  const uint8_t* p = present ? data + size - 768 : nullptr;
  for (int i = 0; i < 256; ++i)
    palette.push_back(present ? RGBQuad(p[3 * i], p[3 * i + 1], p[3 * i + 2])
                              : RGBQuad(uint8_t(i), uint8_t(i), uint8_t(i)));
  return palette;
}

// The image bytes, plane after plane of each line; a run may carry on into
// the next line.
class LineSource {
 public:
  LineSource(ByteReader& in, bool rle) : in_(in), rle_(rle) {}

  void Read(uint8_t* out, size_t n) {
    if (!rle_) {
      std::memcpy(out, in_.Take(n), n);
      return;
    }
    for (size_t i = 0; i < n;) {
      if (left_ == 0) {
        const uint8_t b = in_.U8();
        if ((b & 0xC0) != 0xC0) {
          out[i++] = b;
          continue;
        }
        left_ = b & 0x3F;
        value_ = in_.U8();
      }
      const size_t k = std::min(left_, n - i);
      std::memset(out + i, value_, k);
      left_ -= k;
      i += k;
    }
  }

 private:
  ByteReader& in_;
  bool rle_;
  size_t left_ = 0;
  uint8_t value_ = 0;
};

class PcxDecoder final : public PictureDecoder {
 public:
  PcxDecoder(const uint8_t* data, size_t size) : in_(data, size, kFormat) {}
  ImageClaim ReadHeader() override;
  DecodedImage ReadPixels() override;

 private:
  ByteReader in_;
  Header h_;
  bool indexed_ = false;
  bool rgb_ = false;
};

ImageClaim PcxDecoder::ReadHeader() {
  h_ = ReadFileHeader(in_);
  if (h_.encoding > 1) in_.Fail(Format("unsupported encoding %d", h_.encoding));
  indexed_ = (h_.bits == 1 && h_.planes <= 4) || (h_.planes == 1 && (h_.bits == 2 || h_.bits == 4 || h_.bits == 8));
  rgb_ = h_.bits == 8 && (h_.planes == 3 || h_.planes == 4);
  if (h_.planes == 0 || (!indexed_ && !rgb_))
    in_.Fail(Format("unsupported layout of %d bits in %d planes", h_.bits, h_.planes));
  const ImageClaim claim(kFormat, h_.width, h_.height);
  if (h_.bytes_per_line * 8 < size_t(h_.width) * h_.bits) in_.Fail("too few bytes per line for the width");
  // The data must be able to hold that many lines (a run gives at most 63 bytes).
  const uint64_t bytes = uint64_t(h_.bytes_per_line) * h_.planes * uint64_t(h_.height);
  claim.Data(h_.encoding == 1 ? LeastCodedBytes(bytes, 63) * 2 : bytes, in_.Remaining());
  return claim;
}

DecodedImage PcxDecoder::ReadPixels() {
  DecodedImage result;
  TBitmap& bitmap = result.bitmap;
  result.alpha = h_.planes == 4 && rgb_;
  bitmap.SetPixelFormat(indexed_ ? TPixelFormat::pf8bit : result.alpha ? TPixelFormat::pf32bit : TPixelFormat::pf24bit);
  const unsigned index_bits = h_.bits * h_.planes;
  if (indexed_)
    bitmap.SetPalette(index_bits == 8 ? VgaPalette(in_.Data(), in_.Size())
                      : h_.bits == 2  ? CgaPalette(h_)
                                      : HeaderPalette(h_, 1u << index_bits));
  bitmap.SetSize(h_.width, h_.height);

  const size_t stride = h_.bytes_per_line;
  std::vector<uint8_t> line(stride * h_.planes);
  LineSource source(in_, h_.encoding == 1);
  const unsigned mask = (1u << h_.bits) - 1;
  for (int y = 0; y < h_.height; ++y) {
    for (unsigned p = 0; p < h_.planes; ++p) source.Read(line.data() + p * stride, stride);
    uint8_t* dst = bitmap.ScanLine(y);
    if (rgb_) {
      const int channels = h_.planes;
      for (int x = 0; x < h_.width; ++x, dst += channels) {
        dst[0] = line[2 * stride + x];
        dst[1] = line[stride + x];
        dst[2] = line[x];
        if (channels == 4) dst[3] = line[3 * stride + x];
      }
      continue;
    }
    for (int x = 0; x < h_.width; ++x) {
      const size_t bit = size_t(x) * h_.bits;
      unsigned index = 0;
      for (unsigned p = 0; p < h_.planes; ++p)
        index |= ((line[p * stride + bit / 8] >> (8 - h_.bits - bit % 8)) & mask) << (p * h_.bits);
      dst[x] = static_cast<uint8_t>(index);
    }
  }
  return result;
}

}  // namespace

DecodedImage DecodePcx(const uint8_t* data, size_t size, const std::string&) {
  return DecodePicture(PcxDecoder(data, size));
}
