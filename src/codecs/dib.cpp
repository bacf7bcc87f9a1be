#include "codecs/dib.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "codecs/byte_reader.h"
#include "codecs/decoders.h"
#include "codecs/dib_rle.h"
#include "codecs/raw_fax.h"
#include "platform/sysutils.h"

namespace {

enum class Coding { kRgb, kRle8, kRle4, kBitfields, kJpeg, kPng, kHuffman1D, kRle24 };

bool IsRunLength(Coding coding) {
  return coding == Coding::kRle8 || coding == Coding::kRle4 || coding == Coding::kRle24;
}

struct Header {
  size_t size = 0;
  int64_t width = 0;
  int64_t height = 0;  // negative: rows stored top-down
  int bits = 0;
  Coding coding = Coding::kRgb;
  uint32_t colours_used = 0;
  uint32_t masks[4] = {};  // red, green, blue, alpha
  size_t table_pos = 0;    // where the colour table starts
  size_t entry_size = 4;   // RGBQUAD, or RGBTRIPLE in OS/2 core headers
};

uint32_t Le32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

Header ReadInfoHeader(ByteReader& in, size_t header_pos) {
  Header h;
  in.Seek(header_pos);
  h.size = in.U32LE();
  if (h.size == 12) {  // OS/2 1.x core header
    h.width = in.U16LE();
    h.height = in.U16LE();
    in.Skip(2);
    h.bits = in.U16LE();
    h.entry_size = 3;
    h.table_pos = header_pos + 12;
    return h;
  }
  // OS/2 2.x headers may stop after any field from 16 bytes on; Windows uses
  // 40 (info), 52 and 56 (with masks), 108 (V4) and 124 (V5).
  const bool os2 = h.size >= 16 && h.size <= 64 && h.size != 40 && h.size != 52 && h.size != 56;
  if (!os2 && h.size != 40 && h.size != 52 && h.size != 56 && h.size != 108 && h.size != 124)
    in.Fail(Format("unsupported header size %u", static_cast<unsigned>(h.size)));
  in.Seek(header_pos);
  const uint8_t* p = in.Take(h.size);
  auto field = [&](size_t offset) { return offset + 4 <= h.size ? Le32(p + offset) : 0u; };
  h.width = static_cast<int32_t>(field(4));
  h.height = static_cast<int32_t>(field(8));
  h.bits = p[14] | (p[15] << 8);
  const uint32_t compression = field(16);
  h.colours_used = field(32);
  h.table_pos = header_pos + h.size;
  switch (compression) {
    case 0: h.coding = Coding::kRgb; break;
    case 1: h.coding = Coding::kRle8; break;
    case 2: h.coding = Coding::kRle4; break;
    case 3: h.coding = os2 ? Coding::kHuffman1D : Coding::kBitfields; break;
    case 4: h.coding = os2 ? Coding::kRle24 : Coding::kJpeg; break;
    case 5: h.coding = Coding::kPng; break;
    case 6: h.coding = Coding::kBitfields; break;  // with an alpha mask
    default: in.Fail(Format("unsupported compression %u", compression));
  }
  if (h.size >= 52) {
    for (int i = 0; i < 3; ++i) h.masks[i] = field(40 + 4 * i);
    h.masks[3] = field(52);
  } else if (h.coding == Coding::kBitfields) {
    // A plain info header is followed by the masks (and, for alpha bitfields, the alpha mask).
    const int count = compression == 6 ? 4 : 3;
    in.Seek(h.table_pos);
    for (int i = 0; i < count; ++i) h.masks[i] = in.U32LE();
    h.table_pos += 4 * count;
  }
  return h;
}

// How a mask's bits become an 8-bit sample: shift down, then scale by the largest value.
struct Channel {
  uint32_t mask = 0;
  int shift = 0;
  uint64_t max = 0;

  explicit Channel(uint32_t m) : mask(m) {
    if (!m) return;
    while (!((m >> shift) & 1)) ++shift;
    max = m >> shift;
  }
  uint8_t Sample(uint32_t pixel) const {
    if (!max) return 0;
    const uint64_t v = (pixel & mask) >> shift;
    return static_cast<uint8_t>((v * 255 * 2 + max) / (2 * max));
  }
};

TPixelFormat IndexedFormat(int bits) {
  return bits == 1 ? TPixelFormat::pf1bit : bits == 8 ? TPixelFormat::pf8bit : TPixelFormat::pf4bit;
}

TPalette ReadColourTable(ByteReader& in, const Header& h, size_t bits_pos) {
  const uint32_t full = 1u << h.bits;
  uint32_t count = h.colours_used == 0 || h.colours_used > full ? full : h.colours_used;
  // Some writers store fewer entries than the bit depth implies: stop where the pixels begin.
  if (bits_pos > h.table_pos) {
    const size_t room = (bits_pos - h.table_pos) / h.entry_size;
    if (room < count) count = static_cast<uint32_t>(room);
  }
  if (count == 0) in.Fail("missing colour table");
  in.Seek(h.table_pos);
  TPalette palette;
  for (uint32_t i = 0; i < count && in.Remaining() >= h.entry_size; ++i) {
    const uint8_t* e = in.Take(h.entry_size);
    TRGBQuad q;
    q.Blue = e[0];
    q.Green = e[1];
    q.Red = e[2];
    palette.push_back(q);
  }
  if (palette.empty()) in.Fail("missing colour table");
  palette.resize(h.bits == 2 ? 16 : full);  // unlisted indices show black
  return palette;
}

size_t TableBytes(const Header& h) {
  if (h.bits > 8) return size_t(h.colours_used) * h.entry_size;
  const uint32_t full = 1u << h.bits;
  return size_t(h.colours_used == 0 || h.colours_used > full ? full : h.colours_used) * h.entry_size;
}

// Rows of 1, 4 and 8 bits are the bitmap's own; 2-bit rows widen to 4 bits.
void CopyIndexedRow(const uint8_t* src, uint8_t* dst, int64_t width, int bits, size_t row_bytes) {
  if (bits != 2) {
    std::memcpy(dst, src, row_bytes);
    return;
  }
  for (int64_t x = 0; x < width; ++x) {
    const unsigned index = (src[x / 4] >> (6 - 2 * (x % 4))) & 3;
    uint8_t& byte = dst[x / 2];
    byte = (x & 1) ? static_cast<uint8_t>((byte & 0xF0) | index) : static_cast<uint8_t>(index << 4);
  }
}

// 64-bit pixels hold blue, green, red and alpha as signed 2.13 fixed point, in linear light.
class Linear64 {
 public:
  Linear64() {
    for (int i = 0; i <= 8192; ++i) {
      const double v = i / 8192.0;
      const double s = v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
      srgb_[i] = static_cast<uint8_t>(std::lround(s * 255));
    }
  }
  uint8_t Colour(const uint8_t* p) const { return srgb_[Clamp(p)]; }
  uint8_t Alpha(const uint8_t* p) const { return static_cast<uint8_t>((Clamp(p) * 255 + 4096) / 8192); }

 private:
  static int Clamp(const uint8_t* p) {
    const int v = static_cast<int16_t>(p[0] | (p[1] << 8));
    return v < 0 ? 0 : v > 8192 ? 8192 : v;
  }
  uint8_t srgb_[8193];
};

// Pixels of 16, 32 or 64 bits, converted with their masks into 24 bits, or
// 32 bits with straight alpha.
void ConvertDirectRow(const uint8_t* src, uint8_t* dst, int64_t width, int bits, const Channel* ch, bool alpha,
                      const Linear64* linear) {
  const int out = alpha ? 4 : 3;
  for (int64_t x = 0; x < width; ++x, dst += out) {
    if (bits == 64) {
      const uint8_t* p = src + 8 * x;
      dst[0] = linear->Colour(p);
      dst[1] = linear->Colour(p + 2);
      dst[2] = linear->Colour(p + 4);
      if (alpha) dst[3] = linear->Alpha(p + 6);
      continue;
    }
    const uint32_t v = bits == 16 ? uint32_t(src[2 * x] | (src[2 * x + 1] << 8)) : Le32(src + 4 * x);
    dst[0] = ch[2].Sample(v);
    dst[1] = ch[1].Sample(v);
    dst[2] = ch[0].Sample(v);
    if (alpha) dst[3] = ch[3].Sample(v);
  }
}

// The fewest bytes of pixel data that can fill the picture. Plain rows are
// all there, an icon's AND mask too unless its pixels carry alpha. A run
// gives at most 255 pixels; end-of-line, delta and end-of-bitmap codes skip
// pixels at almost no cost, which only a picture of moderate size may do.
uint64_t LeastPixelBytes(Coding coding, int bits, int width, int height, size_t stride, bool icon) {
  const uint64_t pixels = uint64_t(width) * uint64_t(height);
  switch (coding) {
    case Coding::kRle4:
    case Coding::kRle8:
    case Coding::kRle24:
      return pixels <= kDatalessPixels ? 0 : LeastCodedBytes(pixels, coding == Coding::kRle24 ? 64 : 128);
    case Coding::kHuffman1D: return LeastFaxBytes(uint64_t(width), uint64_t(height), false);
    default: {
      const uint64_t mask = icon && bits < 32 ? uint64_t(DibRowBytes(width, 1)) * uint64_t(height) : 0;
      return uint64_t(stride) * uint64_t(height) + mask;
    }
  }
}

class DibReader final : public DibDecoder {
 public:
  DibReader(const uint8_t* data, size_t size, size_t header_pos, size_t bits_pos, DibSource source,
            const char* format_name)
      : in_(data, size, format_name),
        format_(format_name),
        header_pos_(header_pos),
        bits_pos_(bits_pos),
        icon_(source == DibSource::kIcon) {}
  ImageClaim ReadHeader() override;
  DecodedImage ReadPixels() override;
  size_t BitsEnd() const override { return bits_end_; }

 private:
  DecodedImage ReadDirectPixels();
  const uint8_t* SourceRow(int y) const;

  ByteReader in_;
  const char* format_;
  size_t header_pos_;
  size_t bits_pos_;
  bool icon_;
  Header h_;
  std::unique_ptr<PictureDecoder> embedded_;  // a JPEG or PNG image as the pixel bits
  bool top_down_ = false;
  bool indexed_ = false;
  int width_ = 0;
  int height_ = 0;
  size_t stride_ = 0;
  size_t bits_end_ = 0;
};

ImageClaim DibReader::ReadHeader() {
  h_ = ReadInfoHeader(in_, header_pos_);
  const size_t size = in_.Size();
  if (h_.coding == Coding::kJpeg || h_.coding == Coding::kPng) {
    if (bits_pos_ == 0) bits_pos_ = h_.table_pos;
    if (bits_pos_ >= size) in_.Fail("missing pixel data");
    const uint8_t* bits = in_.Data() + bits_pos_;
    embedded_ =
        h_.coding == Coding::kJpeg ? NewJpegDecoder(bits, size - bits_pos_) : NewPngDecoder(bits, size - bits_pos_);
    return embedded_->ReadHeader();
  }

  top_down_ = h_.height < 0 && !icon_;
  int64_t rows = h_.height < 0 ? -h_.height : h_.height;
  if (icon_) rows /= 2;  // the header counts the AND mask's rows too
  const ImageClaim claim(format_, h_.width, rows);
  width_ = claim.Width();
  height_ = claim.Height();
  const int bits = h_.bits;
  indexed_ = bits == 1 || bits == 2 || bits == 4 || bits == 8;
  if (!indexed_ && bits != 16 && bits != 24 && bits != 32 && bits != 64) in_.Fail(Format("invalid bit count %d", bits));
  if ((h_.coding == Coding::kRle8 && bits != 8) || (h_.coding == Coding::kRle4 && bits != 4) ||
      (h_.coding == Coding::kRle24 && bits != 24) || (h_.coding == Coding::kHuffman1D && bits != 1) ||
      (h_.coding == Coding::kBitfields && bits != 16 && bits != 32))
    in_.Fail(Format("unsupported compression for %d bits per pixel", bits));
  if (top_down_ && (IsRunLength(h_.coding) || h_.coding == Coding::kHuffman1D))
    in_.Fail("compressed images cannot be top-down");

  const size_t table_end = h_.table_pos + TableBytes(h_);
  if (bits_pos_ == 0 || bits_pos_ < h_.table_pos || bits_pos_ >= size) bits_pos_ = table_end;
  if (bits_pos_ > size) in_.Fail("truncated file");
  stride_ = DibRowBytes(width_, bits);
  claim.Data(LeastPixelBytes(h_.coding, bits, width_, height_, stride_, icon_), size - bits_pos_);
  return claim;
}

DecodedImage DibReader::ReadPixels() {
  const uint8_t* data = in_.Data();
  const size_t size = in_.Size();
  bits_end_ = size;
  if (embedded_) return embedded_->ReadPixels();

  DecodedImage result;
  TBitmap& bitmap = result.bitmap;
  if (indexed_) {
    bitmap.SetPalette(ReadColourTable(in_, h_, bits_pos_));
    bitmap.SetPixelFormat(IndexedFormat(h_.bits));
  } else if (h_.coding == Coding::kRle24) {
    bitmap.SetPixelFormat(TPixelFormat::pf24bit);
  }

  if (IsRunLength(h_.coding)) {
    bitmap.SetSize(width_, height_);
    ExpandRle(data + bits_pos_, size - bits_pos_, h_.bits, bitmap);
    return result;
  }
  if (h_.coding == Coding::kHuffman1D) {
    const TBitmap fax = DecodeRawFax(data + bits_pos_, size - bits_pos_, width_, height_, format_);
    bitmap.SetSize(width_, height_);
    // Rows are bottom-up like any DIB's; bits of white runs are 0, the first colour.
    for (int y = 0; y < height_; ++y) std::memcpy(bitmap.ScanLine(y), fax.ScanLine(height_ - 1 - y), bitmap.RowBytes());
    return result;
  }

  bits_end_ = bits_pos_ + stride_ * static_cast<size_t>(height_);
  if (!indexed_ && h_.bits != 24) return ReadDirectPixels();
  if (h_.bits == 24) bitmap.SetPixelFormat(TPixelFormat::pf24bit);
  bitmap.SetSize(width_, height_);
  for (int y = 0; y < height_; ++y)
    CopyIndexedRow(SourceRow(y), bitmap.ScanLine(y), width_, h_.bits, bitmap.RowBytes());
  return result;
}

const uint8_t* DibReader::SourceRow(int y) const {
  return in_.Data() + bits_pos_ + stride_ * size_t(top_down_ ? y : height_ - 1 - y);
}

// Pixels of 16, 32 and 64 bits.
DecodedImage DibReader::ReadDirectPixels() {
  const int bits = h_.bits;
  uint32_t masks[4] = {h_.masks[0], h_.masks[1], h_.masks[2], h_.masks[3]};
  if (h_.coding == Coding::kRgb) {
    if (bits == 16) {
      masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F, masks[3] = 0;
    } else {
      masks[0] = 0xFF0000, masks[1] = 0xFF00, masks[2] = 0xFF;
      // Plain 32-bit pixels have an unused fourth byte, unless a newer header
      // names it alpha; icons keep their alpha there.
      masks[3] = icon_ ? 0xFF000000u : h_.size >= 56 ? h_.masks[3] : 0;
    }
  }
  const Channel ch[4] = {Channel(masks[0]), Channel(masks[1]), Channel(masks[2]), Channel(masks[3])};
  const bool alpha = bits == 64 || masks[3] != 0;
  const bool plain555 = bits == 16 && masks[0] == 0x7C00 && masks[1] == 0x03E0 && masks[2] == 0x1F;
  const bool plain565 = bits == 16 && masks[0] == 0xF800 && masks[1] == 0x07E0 && masks[2] == 0x1F;
  const bool plain888 = bits == 32 && masks[0] == 0xFF0000 && masks[1] == 0xFF00 && masks[2] == 0xFF;
  DecodedImage result;
  TBitmap& bitmap = result.bitmap;
  if (!alpha && (plain555 || plain565 || plain888)) {
    // The bitmap keeps the file's own format.
    bitmap.SetPixelFormat(plain555 ? TPixelFormat::pf15bit : plain565 ? TPixelFormat::pf16bit : TPixelFormat::pf32bit);
    bitmap.SetSize(width_, height_);
    for (int y = 0; y < height_; ++y) std::memcpy(bitmap.ScanLine(y), SourceRow(y), bitmap.RowBytes());
    return result;
  }
  std::unique_ptr<Linear64> linear;
  if (bits == 64) linear = std::make_unique<Linear64>();
  bitmap.SetPixelFormat(alpha ? TPixelFormat::pf32bit : TPixelFormat::pf24bit);
  bitmap.SetSize(width_, height_);
  for (int y = 0; y < height_; ++y)
    ConvertDirectRow(SourceRow(y), bitmap.ScanLine(y), width_, bits, ch, alpha, linear.get());
  // An alpha channel left all zero was never filled in: the image is opaque.
  result.alpha = alpha && AnyAlpha(bitmap);
  return result;
}

}  // namespace

std::unique_ptr<DibDecoder> NewDibDecoder(const uint8_t* data, size_t size, size_t header_pos, size_t bits_pos,
                                          DibSource source, const char* format_name) {
  return std::make_unique<DibReader>(data, size, header_pos, bits_pos, source, format_name);
}
