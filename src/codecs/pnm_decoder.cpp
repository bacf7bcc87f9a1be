// Portable bitmap, graymap and pixmap files (P1 to P6): the first image of the
// file, ASCII or binary, any maximum value up to 65535, comments in the header.
#include <cstring>
#include <vector>

#include "codecs/byte_reader.h"
#include "codecs/decoders.h"
#include "codecs/picture_decoder.h"

namespace {

bool IsSpace(uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

class PnmReader {
 public:
  PnmReader(const uint8_t* data, size_t size) : in_(data, size, "PNM") {}

  ByteReader& In() { return in_; }

  // Skips white space and comments (from '#' to the end of the line).
  void SkipSeparators() {
    while (in_.Remaining()) {
      const uint8_t c = in_.Data()[in_.Position()];
      if (c == '#') {
        while (in_.Remaining() && in_.Data()[in_.Position()] != '\n' && in_.Data()[in_.Position()] != '\r') in_.Skip(1);
      } else if (IsSpace(c)) {
        in_.Skip(1);
      } else {
        return;
      }
    }
  }

  // A decimal number after separators; plain PBM bits are single digits.
  uint32_t Number(bool single_digit = false) {
    SkipSeparators();
    uint64_t value = 0;
    int digits = 0;
    while (in_.Remaining() && in_.Data()[in_.Position()] >= '0' && in_.Data()[in_.Position()] <= '9') {
      value = value * 10 + (in_.U8() - '0');
      if (value > 0xFFFFFFFFu) in_.Fail("number too large");
      ++digits;
      if (single_digit) break;
    }
    if (digits == 0) in_.Fail(in_.Remaining() ? "invalid number" : "truncated file");
    return static_cast<uint32_t>(value);
  }

 private:
  ByteReader in_;
};

TPalette GreyLevels(int levels) {
  TPalette palette(256);
  for (int i = 0; i < levels; ++i)
    palette[i].Red = palette[i].Green = palette[i].Blue = static_cast<uint8_t>(i * 255 / (levels - 1));
  return palette;
}

// The fewest bytes that hold every sample: binary rows whole; plain samples
// a digit each, separated by white space except the bits of a plain PBM.
uint64_t LeastSampleBytes(int kind, uint64_t width, uint64_t height, uint64_t pixel_bytes) {
  switch (kind) {
    case 1: return width * height;
    case 2: return width * height * 2 - 1;
    case 3: return width * height * 6 - 1;
    case 4: return (width + 7) / 8 * height;
    default: return width * height * pixel_bytes;
  }
}

class PnmDecoder final : public PictureDecoder {
 public:
  PnmDecoder(const uint8_t* data, size_t size) : reader_(data, size) {}
  ImageClaim ReadHeader() override;
  DecodedImage ReadPixels() override;

 private:
  PnmReader reader_;
  bool ascii_ = false;
  bool bitmap_file_ = false;
  bool colour_ = false;
  int width_ = 0;
  int height_ = 0;
  uint32_t maxval_ = 0;
  size_t sample_bytes_ = 1;
};

ImageClaim PnmDecoder::ReadHeader() {
  ByteReader& in = reader_.In();
  const uint8_t* data = in.Data();
  if (in.Size() < 2 || data[0] != 'P' || data[1] < '1' || data[1] > '6') in.Fail("not a PBM, PGM or PPM file");
  const int kind = data[1] - '0';
  in.Skip(2);
  ascii_ = kind <= 3;
  bitmap_file_ = kind == 1 || kind == 4;
  colour_ = kind == 3 || kind == 6;
  const uint32_t width = reader_.Number(), height = reader_.Number();
  maxval_ = bitmap_file_ ? 1 : reader_.Number();
  if (maxval_ == 0 || maxval_ > 65535) in.Fail("invalid maximum value");
  const ImageClaim claim("PNM", width, height);
  width_ = claim.Width();
  height_ = claim.Height();
  if (!ascii_) {
    // One white-space character separates the header from the pixels.
    if (!in.Remaining() || !IsSpace(in.U8())) in.Fail("invalid header");
  }
  sample_bytes_ = maxval_ > 255 ? 2 : 1;
  claim.Data(LeastSampleBytes(kind, width, height, (colour_ ? 3 : 1) * sample_bytes_), in.Remaining());
  return claim;
}

DecodedImage PnmDecoder::ReadPixels() {
  ByteReader& in = reader_.In();
  DecodedImage result;
  TBitmap& bitmap = result.bitmap;
  const int w = width_, h = height_;
  if (bitmap_file_) {
    TPalette palette = GreyLevels(2);
    std::swap(palette[0], palette[1]);  // 1 is black
    palette.resize(2);
    bitmap.SetPalette(palette);
    bitmap.SetPixelFormat(TPixelFormat::pf1bit);
    bitmap.SetSize(w, h);
    const size_t row_bytes = (size_t(w) + 7) / 8;
    for (int y = 0; y < h; ++y) {
      uint8_t* row = bitmap.ScanLine(y);
      if (!ascii_) {
        std::memcpy(row, in.Take(row_bytes), row_bytes);
        continue;
      }
      std::memset(row, 0, bitmap.RowBytes());
      for (int x = 0; x < w; ++x)
        if (reader_.Number(true)) row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    }
    return result;
  }

  // Samples scale to 8 bits through a table of every value up to maxval.
  std::vector<uint8_t> scale(size_t(maxval_) + 1);
  for (uint32_t v = 0; v <= maxval_; ++v) scale[v] = static_cast<uint8_t>((v * 255 + maxval_ / 2) / maxval_);
  auto sample = [&]() -> uint8_t {
    uint32_t v;
    if (ascii_) {
      v = reader_.Number();
    } else if (sample_bytes_ == 2) {
      v = in.U16BE();
    } else {
      v = in.U8();
    }
    return scale[v > maxval_ ? maxval_ : v];
  };
  if (colour_) {
    bitmap.SetPixelFormat(TPixelFormat::pf24bit);
  } else {
    bitmap.SetPalette(GreyLevels(256));
    bitmap.SetPixelFormat(TPixelFormat::pf8bit);
  }
  bitmap.SetSize(w, h);
  const int channels = colour_ ? 3 : 1;
  for (int y = 0; y < h; ++y) {
    uint8_t* row = bitmap.ScanLine(y);
    for (int x = 0; x < w; ++x, row += channels) {
      if (colour_) {
        row[2] = sample();
        row[1] = sample();
        row[0] = sample();
      } else {
        row[0] = sample();
      }
    }
  }
  return result;
}

}  // namespace

DecodedImage DecodePnm(const uint8_t* data, size_t size, const std::string&) {
  return DecodePicture(PnmDecoder(data, size));
}
