// Photoshop: the merged image stored after the colour-mode data, the image
// resources and the layers (which are skipped). Channels are planar, raw or
// PackBits per row; 16-bit samples are scaled to 8 bits.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

#include "codecs/byte_reader.h"
#include "codecs/decoders.h"
#include "codecs/picture_decoder.h"
#include "codecs/sample_scale.h"
#include "platform/memory_blocks.h"
#include "platform/sysutils.h"

namespace {

const char kFormat[] = "Photoshop";

// Colour modes.
constexpr int kBitmap = 0, kGrayscale = 1, kIndexed = 2, kRgb = 3, kCmyk = 4, kMultichannel = 7, kDuotone = 8, kLab = 9;

// Fields from the file header; width and height are the values the ImageClaim accepted, and
// channels and mode are checked by ReadHeader before any row is read.
struct Header {
  int channels = 0;
  int width = 0;
  int height = 0;
  int depth = 0;
  int mode = 0;
};

// Expands one PackBits row: n < 128 copies n + 1 bytes, n > 128 repeats the
// next byte 257 - n times, 128 does nothing. Bytes beyond the row are dropped.
void UnpackBits(const uint8_t* in, size_t in_size, uint8_t* out, size_t out_size, const ByteReader& errors) {
  // i walks the packed input and o the row; the loop ends once the row is full, so input left over
  // is ignored.
  size_t i = 0;
  size_t o = 0;
  while (o < out_size) {
    if (i >= in_size) errors.Fail("damaged RLE data");
    const int n = in[i++];
    if (n < 128) {
      const size_t count = static_cast<size_t>(n) + 1;
      // A literal run must be wholly present in the input even when only part of it fits in the
      // row.
      if (count > in_size - i) errors.Fail("damaged RLE data");
      std::memcpy(out + o, in + i, std::min(count, out_size - o));
      i += count;
      o += std::min(count, out_size - o);
    } else if (n > 128) {
      if (i >= in_size) errors.Fail("damaged RLE data");
      // For example n = 253 repeats the byte 4 times, cut to what is left of the row; n = 128
      // consumes only its own byte.
      const size_t count = std::min<size_t>(257 - n, out_size - o);
      std::memset(out + o, in[i++], count);
      o += count;
    }
  }
}

// The rows of the first `used` channels, raw or PackBits, as 8-bit samples
// (1-bit rows stay packed). Made in the header phase: all rows are found in
// the file and weighed against the picture.
class ChannelRows {
 public:
  // Reads the compression word and then either the row byte-count table or the start of the raw
  // rows, so in must stand at the image data section, as ReadHeader leaves it.
  ChannelRows(ByteReader& in, const Header& header, int used, const ImageClaim& claim)
      : in_(in), width_(header.width), height_(header.height), depth_(header.depth) {
    // Bytes per row of one channel: width 10 gives 2 bytes at depth 1, 10 at depth 8 and 20 at
    // depth 16.
    row_bytes_ = (size_t(header.width) * size_t(header.depth) + 7) / 8;
    const int compression = in.U16BE();
    if (compression == 1) {
      // Byte counts of every row of every channel, then the packed rows.
      const uint64_t rows = uint64_t(header.channels) * uint64_t(header.height);
      // The table holds a 16-bit count for every channel in the file, not only the used ones, so
      // its size is checked against what is left before it is taken.
      if (rows > in.Remaining() / 2) in.Fail("truncated file");
      const uint8_t* counts = in.Take(size_t(rows) * 2);
      uint64_t offset = in.Position();
      // Entry r is the absolute file position of row r in planar order (channel by channel, top to
      // bottom); only used channels get entries, plus one for the end of the last used row.
      row_offsets_ = TBlockArray<uint64_t>(size_t(used) * size_t(header.height) + 1);
      for (size_t r = 0; r < row_offsets_.size(); ++r) {
        row_offsets_[r] = offset;
        // When every channel is used, the last entry equals rows, and this guard keeps the read
        // inside the count table.
        if (r < rows) offset += uint64_t(counts[2 * r] << 8 | counts[2 * r + 1]);
      }
      // All packed rows present, and enough of them for the picture (a run
      // of two bytes gives at most 128).
      const uint64_t packed = row_offsets_[row_offsets_.size() - 1] - row_offsets_[0];
      claim.Data(packed, in.Remaining());
      claim.Data(LeastCodedBytes(uint64_t(row_bytes_) * (row_offsets_.size() - 1), 64), packed);
    } else if (compression == 0) {
      // Raw rows follow one another with no gap, channel by channel, so Row finds any of them from
      // this start.
      data_ = in.Position();
      claim.Data(uint64_t(row_bytes_) * uint64_t(header.height) * uint64_t(used), in.Remaining());
    } else {
      in.Fail(Format("unsupported compression %d", compression));
    }
    // Decode buffers exist only for packed rows and 8-bit buffers only for 16-bit depth; one per
    // channel lets ReadPixels hold a row of each channel at once.
    unpacked_.assign(size_t(used), std::vector<uint8_t>(row_offsets_.empty() ? 0 : row_bytes_));
    scaled_.assign(size_t(used), std::vector<uint8_t>(depth_ == 16 ? size_t(width_) : 0));
  }

  // Valid until the next call for the same channel.
  const uint8_t* Row(int channel, int y) {
    // Channel-major, as in the file: with height 100, channel 2 row 5 is index 205.
    const size_t index = size_t(channel) * size_t(height_) + size_t(y);
    const uint8_t* row;
    // Raw rows are read in place; their total extent was weighed against the file in the
    // constructor.
    if (row_offsets_.empty()) {
      row = in_.Data() + data_ + index * row_bytes_;
    } else {
      const uint64_t start = row_offsets_[index];
      const uint64_t end = row_offsets_[index + 1];
      // Packed offsets come from counts in the file and were checked only as a total, so each
      // row's end is checked here.
      if (end > in_.Size()) in_.Fail("truncated file");
      uint8_t* out = unpacked_[size_t(channel)].data();
      UnpackBits(in_.Data() + start, size_t(end - start), out, row_bytes_, in_);
      row = out;
    }
    // 16-bit rows hold big-endian pairs, scaled to one byte per pixel in the channel's own buffer.
    if (depth_ != 16) return row;
    uint8_t* out = scaled_[size_t(channel)].data();
    for (int x = 0; x < width_; ++x) {
      out[x] = ScaleSample(uint32_t(row[2 * x]) << 8 | row[2 * x + 1], 65535);
    }
    return out;
  }

 private:
  ByteReader& in_;
  int width_;
  int height_;
  int depth_;
  size_t row_bytes_ = 0;
  size_t data_ = 0;                    // raw rows
  TBlockArray<uint64_t> row_offsets_;  // packed rows of the used channels, and their end
  std::vector<std::vector<uint8_t>> unpacked_;
  std::vector<std::vector<uint8_t>> scaled_;
};

// CIE L*a*b* (D50, as Photoshop keeps it) to sRGB through the Bradford-adapted matrix.
class LabToRgb {
 public:
  // Tabulates the sRGB transfer curve at 4096 evenly spaced linear values, so Convert needs no pow
  // per channel.
  LabToRgb() {
    for (size_t i = 0; i < kSteps; ++i) {
      const double v = double(i) / (kSteps - 1);
      const double s = v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
      gamma_[i] = static_cast<uint8_t>(std::lround(s * 255));
    }
  }

  void Convert(uint8_t l8, uint8_t a8, uint8_t b8, uint8_t* bgr) const {
    // L is stored as 0..255 for 0..100, a and b with 128 as zero: white (255, 128, 128) gives fx =
    // fy = fz = 1, x, y, z at the white point and every channel at about 1, so 255.
    const double fy = (l8 * 100.0 / 255 + 16) / 116;
    const double fx = fy + (a8 - 128) / 500.0;
    const double fz = fy - (b8 - 128) / 200.0;
    const double x = 0.9642 * Inverse(fx);
    const double y = Inverse(fy);
    const double z = 0.8249 * Inverse(fz);
    bgr[2] = Encode(3.1338561 * x - 1.6168667 * y - 0.4906146 * z);
    bgr[1] = Encode(-0.9787684 * x + 1.9161415 * y + 0.0334540 * z);
    bgr[0] = Encode(0.0719453 * x - 0.2289914 * y + 1.4052427 * z);
  }

 private:
  static constexpr size_t kSteps = 4096;

  // The inverse of the CIE f function, cubic above 6/29 and linear below it.
  static double Inverse(double t) {
    const double delta = 6.0 / 29;
    return t > delta ? t * t * t : 3 * delta * delta * (t - 4.0 / 29);
  }
  uint8_t Encode(double linear) const {
    // Negative results and NaN both fail this test and give 0; values at or past 1 give 255.
    if (!(linear > 0)) return gamma_[0];
    if (linear >= 1) return gamma_[kSteps - 1];
    return gamma_[static_cast<size_t>(std::lround(linear * (kSteps - 1)))];
  }

  uint8_t gamma_[kSteps];
};

// A function-local static: the table is built on the first Lab image only, then shared.
const LabToRgb& Lab() {
  static const LabToRgb table;
  return table;
}

// The transparency index of an indexed image (resource 1047), or -1.
int TransparencyIndex(const uint8_t* data, size_t size) {
  ByteReader in(data, size, kFormat);
  // Twelve bytes is the smallest block: signature, id, an empty name with its pad byte, and the
  // length.
  while (in.Remaining() >= 12) {
    in.Skip(4);  // signature, "8BIM" and a few others
    const int id = in.U16BE();
    const size_t name = in.U8();
    // An empty name skips just the pad byte; a three-letter name skips 3, its count byte making
    // the total even.
    in.Skip(name + ((name + 1) & 1));  // padded to an even length with the count byte
    const size_t length = in.U32BE();
    const uint8_t* value = in.Take(length);
    // The value is padded to an even length too; the pad is skipped only as far as the data
    // reaches, so a last block is still read.
    in.Skip(std::min<size_t>(length & 1, in.Remaining()));
    // Read as a big-endian 16-bit index; the caller drops values above 255.
    if (id == 1047 && length >= 2) return value[0] << 8 | value[1];
  }
  return -1;
}

// Negative layer counts mark the merged image's first extra channel as its transparency.
bool MergedImageHasAlpha(const uint8_t* data, size_t size) {
  ByteReader in(data, size, kFormat);
  // The layer section begins with the 32-bit length of the layer info, then a signed 16-bit layer
  // count.
  if (size < 6 || in.U32BE() < 2) return false;
  return static_cast<int16_t>(in.U16BE()) < 0;
}

// Identity grey ramp for grey and duotone images and for multichannel images shown as one channel.
TPalette GrayPalette() {
  TPalette palette(256);
  for (int i = 0; i < 256; ++i) palette[size_t(i)] = TRGBQuad{uint8_t(i), uint8_t(i), uint8_t(i), 0};
  return palette;
}

class PsdDecoder final : public PictureDecoder {
 public:
  PsdDecoder(const uint8_t* data, size_t size) : in_(data, size, kFormat) {}
  ImageClaim ReadHeader() override;
  DecodedImage ReadPixels() override;

 private:
  ByteReader in_;
  Header h_;
  int colors_ = 0;  // colour channels of the mode
  bool alpha_ = false;
  int used_ = 0;  // channels read: the colours, then alpha
  TPalette palette_;
  int transparent_index_ = -1;
  std::optional<ChannelRows> rows_;
};

// Reads the fixed header, the three length-prefixed sections in file order and the channel row
// layout; ReadPixels dereferences rows_, so it needs this call first.
ImageClaim PsdDecoder::ReadHeader() {
  if (in_.Size() < 4 || std::memcmp(in_.Data(), "8BPS", 4) != 0) in_.Fail("not a Photoshop file");
  in_.Skip(4);
  const int version = in_.U16BE();
  if (version != 1) in_.Fail(Format("unsupported version %d", version));
  in_.Skip(6);
  h_.channels = in_.U16BE();
  // The file stores height before width.
  const uint32_t height = in_.U32BE();
  const uint32_t width = in_.U32BE();
  h_.depth = in_.U16BE();
  h_.mode = in_.U16BE();
  const ImageClaim claim(kFormat, width, height);
  h_.width = claim.Width();
  h_.height = claim.Height();
  if (h_.channels < 1 || h_.channels > 56) in_.Fail(Format("invalid channel count %d", h_.channels));

  switch (h_.mode) {
    case kBitmap:
      if (h_.depth != 1) in_.Fail(Format("unsupported bit depth %d for a bitmap image", h_.depth));
      colors_ = 1;
      break;
    case kGrayscale:
    case kDuotone:
    case kIndexed: colors_ = 1; break;
    case kRgb:
    case kLab: colors_ = 3; break;
    case kCmyk: colors_ = 4; break;
    // Multichannel images with three or more channels show the first three as red, green and blue;
    // others show their first channel as grey.
    case kMultichannel: colors_ = h_.channels >= 3 ? 3 : 1; break;
    default: in_.Fail(Format("unsupported colour mode %d", h_.mode));
  }
  // Bitmap images take only depth 1, the others 8 or 16, and indexed images only 8.
  if (h_.mode != kBitmap && h_.depth != 8 && (h_.depth != 16 || h_.mode == kIndexed))
    in_.Fail(Format("unsupported bit depth %d", h_.depth));
  if (h_.channels < colors_) in_.Fail(Format("%d channels are too few for colour mode %d", h_.channels, h_.mode));

  // Each section is taken whole, leaving in_ at the image data for ChannelRows.
  const uint32_t mode_data_size = in_.U32BE();
  const uint8_t* mode_data = in_.Take(mode_data_size);
  const uint32_t resources_size = in_.U32BE();
  const uint8_t* resources = in_.Take(resources_size);
  const uint32_t layers_size = in_.U32BE();
  const uint8_t* layers = in_.Take(layers_size);

  if (h_.mode == kIndexed) {
    if (mode_data_size < 768) in_.Fail("missing colour table");
    palette_.resize(256);
    // The colour table is three planes of 256 bytes; entry i takes its bytes at offsets 512 + i,
    // 256 + i and i.
    for (size_t i = 0; i < 256; ++i) palette_[i] = TRGBQuad{mode_data[512 + i], mode_data[256 + i], mode_data[i], 0};
    transparent_index_ = TransparencyIndex(resources, resources_size);
    if (transparent_index_ > 255) transparent_index_ = -1;
  } else if (h_.mode != kBitmap && colors_ == 1) {
    palette_ = GrayPalette();
  }
  // Bitmap images never get alpha; the others need a channel beyond the colours and a negative
  // layer count.
  alpha_ = h_.mode != kBitmap && h_.channels > colors_ && MergedImageHasAlpha(layers, layers_size);
  used_ = colors_ + (alpha_ ? 1 : 0);
  // Built last, once in_ stands at the image data and used_ is known, so the data is weighed
  // against the claim before any pixel is decoded.
  rows_.emplace(in_, h_, used_, claim);
  return claim;
}

DecodedImage PsdDecoder::ReadPixels() {
  ChannelRows& rows = *rows_;
  DecodedImage result;
  TBitmap& bitmap = result.bitmap;
  if (h_.mode == kBitmap) {
    bitmap.SetPixelFormat(TPixelFormat::pf1bit);
    bitmap.SetPalette({TRGBQuad{255, 255, 255, 0}, TRGBQuad{0, 0, 0, 0}});  // 1 is black
    bitmap.SetSize(h_.width, h_.height);
    const size_t row_bytes = (size_t(h_.width) + 7) / 8;
    // PSD bitmap rows already use 1 for black and the same bit packing, so they are copied
    // unchanged.
    for (int y = 0; y < h_.height; ++y) std::memcpy(bitmap.ScanLine(y), rows.Row(0, y), row_bytes);
    return result;
  }
  // Grey, duotone and indexed images without alpha or a transparency index keep 8-bit indices and
  // the palette.
  if (colors_ == 1 && !alpha_ && transparent_index_ < 0) {
    bitmap.SetPixelFormat(TPixelFormat::pf8bit);
    bitmap.SetPalette(palette_);
    bitmap.SetSize(h_.width, h_.height);
    for (int y = 0; y < h_.height; ++y) std::memcpy(bitmap.ScanLine(y), rows.Row(0, y), size_t(h_.width));
    return result;
  }

  result.alpha = alpha_ || transparent_index_ >= 0;
  const int step = result.alpha ? 4 : 3;
  bitmap.SetPixelFormat(result.alpha ? TPixelFormat::pf32bit : TPixelFormat::pf24bit);
  bitmap.SetSize(h_.width, h_.height);
  const LabToRgb* lab = h_.mode == kLab ? &Lab() : nullptr;
  // Row pointers of the used channels: up to four colours, then alpha.
  const uint8_t* c[5] = {};
  for (int y = 0; y < h_.height; ++y) {
    // Every used channel's row is fetched before the pixels are built, which the per-channel
    // buffers of ChannelRows allow.
    for (int i = 0; i < used_; ++i) c[i] = rows.Row(i, y);
    uint8_t* out = bitmap.ScanLine(y);
    for (int x = 0; x < h_.width; ++x, out += step) {
      if (colors_ == 1) {
        const TRGBQuad& entry = palette_[c[0][x]];
        out[0] = entry.Blue;
        out[1] = entry.Green;
        out[2] = entry.Red;
      } else if (lab) {
        lab->Convert(c[0][x], c[1][x], c[2][x], out);
      } else if (h_.mode == kCmyk) {
        // Stored as 255 minus the ink.
        const int k = c[3][x];
        // Each colour is scaled by K with rounding: C stored as 255 and K as 128 give (255 * 128 +
        // 127) / 255 = 128.
        out[0] = static_cast<uint8_t>((c[2][x] * k + 127) / 255);
        out[1] = static_cast<uint8_t>((c[1][x] * k + 127) / 255);
        out[2] = static_cast<uint8_t>((c[0][x] * k + 127) / 255);
      } else {
        out[0] = c[2][x];
        out[1] = c[1][x];
        out[2] = c[0][x];
      }
      // Alpha comes from the channel after the colours, or, with a transparency index, is 0 where
      // the index matches and 255 elsewhere.
      if (step == 4) out[3] = alpha_ ? c[colors_][x] : (c[0][x] == transparent_index_ ? 0 : 255);
    }
  }
  return result;
}

}  // namespace

DecodedImage DecodePsd(const uint8_t* data, size_t size, const std::string&) {
  return DecodePicture(PsdDecoder(data, size));
}
