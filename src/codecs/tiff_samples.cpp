#include "codecs/tiff_samples.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/sysutils.h"

namespace {

constexpr int kMaxSamples = 8;

enum class Model { kGrey, kRgb, kCmyk, kLab };

struct Layout {
  uint32_t width = 0, height = 0;
  uint16_t samples = 1, bits = 1, planar = PLANARCONFIG_CONTIG, photometric = 0, format = SAMPLEFORMAT_UINT;
  Model model = Model::kGrey;
  int colours = 1;  // samples that make the colour
  int alpha = -1;   // index of the alpha sample
  bool associated = false;
  bool tiled = false;
  uint32_t band_rows = 0, tile_width = 0;  // rows read at once; tile width (or the image width)
};

Layout ReadLayout(TIFF* tif) {
  Layout l;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &l.width);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &l.height);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &l.samples);
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &l.bits);
  TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &l.planar);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &l.format);
  if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &l.photometric)) l.photometric = 0xFFFF;
  switch (l.photometric) {
    case PHOTOMETRIC_RGB: l.model = Model::kRgb, l.colours = 3; break;
    case PHOTOMETRIC_SEPARATED: l.model = Model::kCmyk, l.colours = 4; break;
    case PHOTOMETRIC_CIELAB: l.model = Model::kLab, l.colours = 3; break;
    default: break;
  }
  uint16_t extra_count = 0;
  uint16_t* extra = nullptr;
  const bool tagged = TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &extra_count, &extra) != 0;
  if (l.samples > l.colours) {
    if (tagged && extra_count > 0 && extra[0] != EXTRASAMPLE_UNSPECIFIED) {
      l.alpha = l.colours;
      l.associated = extra[0] == EXTRASAMPLE_ASSOCALPHA;
    } else if (!tagged && l.model == Model::kRgb && l.samples == 4) {
      // As libtiff reads it: a fourth RGB sample without a tag is associated alpha.
      l.alpha = 3;
      l.associated = true;
    }
  }
  l.tiled = TIFFIsTiled(tif) != 0;
  if (l.tiled) {
    uint32_t tile_height = 0;
    TIFFGetField(tif, TIFFTAG_TILEWIDTH, &l.tile_width);
    TIFFGetField(tif, TIFFTAG_TILELENGTH, &tile_height);
    l.band_rows = tile_height;
  } else {
    l.tile_width = l.width;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &l.band_rows);
  }
  if (l.band_rows == 0 || l.band_rows > l.height) l.band_rows = l.height;
  return l;
}

bool SupportedDepth(const Layout& l) {
  if (l.format == SAMPLEFORMAT_IEEEFP) return l.bits == 32 || l.bits == 64;
  return (l.format == SAMPLEFORMAT_UINT || l.format == SAMPLEFORMAT_INT) && l.bits >= 1 && l.bits <= 32;
}

// Samples of one plane row to 8 bits: every `step`-th output byte, `count` of them.
class SampleUnpacker {
 public:
  explicit SampleUnpacker(const Layout& l) : bits_(l.bits), format_(l.format) {
    max_ = l.bits >= 32 ? 0xFFFFFFFFull : (1ull << l.bits) - 1;
    sign_ = l.format == SAMPLEFORMAT_INT ? 1ull << (l.bits - 1) : 0;  // two's complement to offset
  }

  void Unpack(const uint8_t* src, size_t count, uint8_t* dst, size_t step) const {
    if (format_ == SAMPLEFORMAT_IEEEFP) {
      for (size_t i = 0; i < count; ++i) {
        double v;
        if (bits_ == 32) {
          float f;
          std::memcpy(&f, src + 4 * i, 4);
          v = f;
        } else {
          std::memcpy(&v, src + 8 * i, 8);
        }
        v = v > 0 ? (v < 1 ? v : 1) : 0;  // NaN falls to 0 too
        dst[i * step] = static_cast<uint8_t>(v * 255 + 0.5);
      }
      return;
    }
    for (size_t i = 0; i < count; ++i) dst[i * step] = Scale(Raw(src, i) ^ sign_);
  }

 private:
  // libtiff hands 16-, 24- and 32-bit samples over in the machine's byte
  // order; other sizes are a bit stream, most significant bit first.
  uint64_t Raw(const uint8_t* src, size_t i) const {
    switch (bits_) {
      case 8: return src[i];
      case 16: {
        uint16_t v;
        std::memcpy(&v, src + 2 * i, 2);
        return v;
      }
      case 24: return src[3 * i] | (uint32_t(src[3 * i + 1]) << 8) | (uint32_t(src[3 * i + 2]) << 16);
      case 32: {
        uint32_t v;
        std::memcpy(&v, src + 4 * i, 4);
        return v;
      }
      default: {
        uint64_t v = 0;
        const size_t first = i * bits_;
        for (size_t b = first; b < first + bits_; ++b) v = (v << 1) | ((src[b / 8] >> (7 - b % 8)) & 1);
        return v;
      }
    }
  }
  uint8_t Scale(uint64_t v) const { return static_cast<uint8_t>((v * 255 * 2 + max_) / (2 * max_)); }

  int bits_, format_;
  uint64_t max_, sign_;
};

TPalette GreyPalette(bool inverted) {
  TPalette palette(256);
  for (int i = 0; i < 256; ++i)
    palette[i].Red = palette[i].Green = palette[i].Blue = static_cast<uint8_t>(inverted ? 255 - i : i);
  return palette;
}

// The decoded bands of rows: one buffer per plane, rows of the full width.
class BandReader {
 public:
  BandReader(const MemoryTiff& tiff, const Layout& l, uint8_t white) : tiff_(tiff), l_(l), white_(white) {
    planes_ = l.planar == PLANARCONFIG_SEPARATE ? l.samples : 1;
    const uint64_t per_pixel = l.planar == PLANARCONFIG_SEPARATE ? 1 : l.samples;
    row_bytes_ = (uint64_t(l.width) * per_pixel * l.bits + 7) / 8;
    const uint64_t total = row_bytes_ * l.band_rows * planes_;
    if (total > kMaxBitmapBytes / 2) tiff.Fail("strips or tiles too large");
    buffers_.assign(planes_, std::vector<uint8_t>(size_t(row_bytes_) * l.band_rows));
    if (l.tiled) tile_.resize(static_cast<size_t>(TIFFTileSize(tiff.Handle())));
  }

  size_t RowBytes() const { return size_t(row_bytes_); }
  // Decodes the band starting at row y0; false when a strip or tile of it is damaged.
  bool Read(uint32_t y0, uint32_t rows) {
    for (auto& buffer : buffers_) std::memset(buffer.data(), white_, buffer.size());
    bool ok = true;
    for (uint16_t p = 0; p < planes_; ++p) ok = (l_.tiled ? ReadTiles(y0, rows, p) : ReadStrip(y0, rows, p)) && ok;
    return ok;
  }
  const uint8_t* Row(uint16_t plane, uint32_t r) const { return buffers_[plane].data() + size_t(r) * row_bytes_; }

 private:
  bool ReadStrip(uint32_t y0, uint32_t rows, uint16_t plane) {
    const uint32_t strip = TIFFComputeStrip(tiff_.Handle(), y0, plane);
    return TIFFReadEncodedStrip(tiff_.Handle(), strip, buffers_[plane].data(), tmsize_t(row_bytes_ * rows)) >= 0;
  }
  bool ReadTiles(uint32_t y0, uint32_t rows, uint16_t plane) {
    const uint64_t per_pixel_bits = uint64_t(l_.planar == PLANARCONFIG_SEPARATE ? 1 : l_.samples) * l_.bits;
    const size_t tile_row = size_t((l_.tile_width * per_pixel_bits + 7) / 8);
    bool ok = true;
    for (uint32_t x0 = 0; x0 < l_.width; x0 += l_.tile_width) {
      const uint32_t tile = TIFFComputeTile(tiff_.Handle(), x0, y0, 0, plane);
      std::memset(tile_.data(), white_, tile_.size());
      ok = TIFFReadEncodedTile(tiff_.Handle(), tile, tile_.data(), tmsize_t(tile_.size())) >= 0 && ok;
      // Tile widths are multiples of 16, so every tile starts on a byte.
      const size_t offset = size_t(x0 * per_pixel_bits / 8);
      const size_t length = std::min(tile_row, size_t(row_bytes_) - offset);
      for (uint32_t r = 0; r < rows && size_t(r + 1) * tile_row <= tile_.size(); ++r)
        std::memcpy(buffers_[plane].data() + size_t(r) * row_bytes_ + offset, tile_.data() + r * tile_row, length);
    }
    return ok;
  }

  const MemoryTiff& tiff_;
  const Layout& l_;
  uint8_t white_;
  uint16_t planes_ = 1;
  uint64_t row_bytes_ = 0;
  std::vector<std::vector<uint8_t>> buffers_;
  std::vector<uint8_t> tile_;
};

uint8_t Straight(unsigned c, unsigned a) {
  return static_cast<uint8_t>(a == 0 ? 0 : c >= a ? 255 : (c * 255 + a / 2) / a);
}

// CIE L*a*b* (D50, as TIFF stores it) to sRGB, through XYZ with the Bradford
// adaptation to D65.
void LabToBgr(uint8_t l8, int8_t a, int8_t b, uint8_t* bgr) {
  const double fy = (l8 * 100.0 / 255 + 16) / 116, fx = fy + a / 500.0, fz = fy - b / 200.0;
  auto inverse = [](double t) { return t > 6.0 / 29 ? t * t * t : 3 * (6.0 / 29) * (6.0 / 29) * (t - 4.0 / 29); };
  const double x = 0.9642 * inverse(fx), y = inverse(fy), z = 0.8249 * inverse(fz);
  const double linear[3] = {3.1338561 * x - 1.6168667 * y - 0.4906146 * z,
                            -0.9787684 * x + 1.9161415 * y + 0.0334540 * z,
                            0.0719453 * x - 0.2289914 * y + 1.4052427 * z};
  for (int i = 0; i < 3; ++i) {
    const double v = linear[i] <= 0 ? 0 : linear[i] >= 1 ? 1 : linear[i];
    const double encoded = v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
    bgr[2 - i] = static_cast<uint8_t>(encoded * 255 + 0.5);
  }
}

// One pixel's 8-bit samples to blue, green, red.
void ToBgr(const Layout& l, const uint8_t* s, uint8_t* bgr) {
  switch (l.model) {
    case Model::kGrey: bgr[0] = bgr[1] = bgr[2] = l.photometric == PHOTOMETRIC_MINISWHITE ? 255 - s[0] : s[0]; break;
    case Model::kRgb: bgr[0] = s[2], bgr[1] = s[1], bgr[2] = s[0]; break;
    case Model::kCmyk:
      for (int c = 0; c < 3; ++c) bgr[c] = static_cast<uint8_t>(((255 - s[2 - c]) * (255 - s[3]) + 127) / 255);
      break;
    case Model::kLab: LabToBgr(s[0], static_cast<int8_t>(s[1]), static_cast<int8_t>(s[2]), bgr); break;
  }
}

}  // namespace

bool CanReadTiffSamples(TIFF* tif) {
  const Layout l = ReadLayout(tif);
  uint16_t inks = INKSET_CMYK;
  TIFFGetFieldDefaulted(tif, TIFFTAG_INKSET, &inks);
  const bool known = l.photometric == PHOTOMETRIC_MINISBLACK || l.photometric == PHOTOMETRIC_MINISWHITE ||
                     l.photometric == PHOTOMETRIC_RGB || (l.model == Model::kCmyk && inks == INKSET_CMYK) ||
                     (l.model == Model::kLab && l.bits == 8 && l.format == SAMPLEFORMAT_UINT);
  if (!known || l.samples < l.colours || l.samples > kMaxSamples || !SupportedDepth(l)) return false;
  if (l.tiled && (l.tile_width == 0 || l.tile_width % 16 != 0)) return false;
  // Old-style JPEG and JPEG-compressed YCbCr need libtiff's colour conversion: the other reader.
  uint16_t compression = COMPRESSION_NONE;
  TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
  return compression != COMPRESSION_OJPEG;
}

DecodedImage ReadTiffSamples(const MemoryTiff& tiff) {
  const Layout l = ReadLayout(tiff.Handle());
  const bool inverted = l.photometric == PHOTOMETRIC_MINISWHITE;
  const bool has_alpha = l.alpha >= 0;
  const bool grey = l.model == Model::kGrey && !has_alpha;
  const bool bilevel = grey && l.bits == 1 && l.samples == 1;
  const int width = static_cast<int>(l.width), height = static_cast<int>(l.height);
  DecodedImage result;
  TBitmap& bitmap = result.bitmap;
  if (grey) {
    TPalette palette = GreyPalette(inverted);
    if (bilevel) palette = {palette[0], palette[255]};
    bitmap.SetPalette(palette);
    bitmap.SetPixelFormat(bilevel ? TPixelFormat::pf1bit : TPixelFormat::pf8bit);
  } else {
    bitmap.SetPixelFormat(has_alpha ? TPixelFormat::pf32bit : TPixelFormat::pf24bit);
  }
  bitmap.SetSizeForOverwrite(width, height);  // every row is written below, damaged ones white

  // Samples that read as white fill what a damaged strip leaves undecoded.
  const uint8_t white = inverted || l.model == Model::kCmyk ? 0x00 : 0xFF;
  BandReader bands(tiff, l, white);
  const SampleUnpacker unpacker(l);
  const bool direct = l.bits == 8 && l.format == SAMPLEFORMAT_UINT && l.planar == PLANARCONFIG_CONTIG;
  std::vector<uint8_t> samples(direct ? 0 : size_t(l.width) * l.samples);
  const int step = l.samples;
  bool any = false;
  for (uint32_t y0 = 0; y0 < l.height; y0 += l.band_rows) {
    const uint32_t rows = std::min(l.band_rows, l.height - y0);
    // A damaged strip keeps the rows decoded before the damage.
    any = bands.Read(y0, rows) || any;
    for (uint32_t r = 0; r < rows; ++r) {
      uint8_t* dst = bitmap.ScanLine(static_cast<int>(y0 + r));
      if (bilevel) {
        std::memcpy(dst, bands.Row(0, r), bands.RowBytes());
        continue;
      }
      const uint8_t* s = bands.Row(0, r);
      if (!direct) {
        if (l.planar == PLANARCONFIG_SEPARATE)
          for (uint16_t p = 0; p < l.samples; ++p) unpacker.Unpack(bands.Row(p, r), l.width, samples.data() + p, step);
        else
          unpacker.Unpack(s, size_t(l.width) * l.samples, samples.data(), 1);
        s = samples.data();
      }
      if (grey) {  // the palette turns inverted grey around
        for (int x = 0; x < width; ++x) dst[x] = s[x * step];
      } else if (l.model == Model::kRgb && !has_alpha) {
        for (int x = 0; x < width; ++x, s += step, dst += 3) dst[0] = s[2], dst[1] = s[1], dst[2] = s[0];
      } else {
        const int out = has_alpha ? 4 : 3;
        for (int x = 0; x < width; ++x, s += step, dst += out) {
          ToBgr(l, s, dst);
          if (!has_alpha) continue;
          const unsigned a = s[l.alpha];
          if (l.associated)
            for (int c = 0; c < 3; ++c) dst[c] = Straight(dst[c], a);
          dst[3] = static_cast<uint8_t>(a);
        }
      }
    }
  }
  if (!any) tiff.Fail("cannot read the image data");
  result.alpha = has_alpha;
  return result;
}
