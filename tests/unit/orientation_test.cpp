// Pictures turned upright by their EXIF or TIFF Orientation: the turn itself
// in every pixel format, the reading of EXIF blocks (damaged ones included),
// and all eight values through the JPEG reader and each TIFF reader.
#include <gtest/gtest.h>

#include <tiffio.h>

#include <cstring>
#include <functional>
#include <random>

#include "codecs/byte_writer.h"
#include "codecs/decoders.h"
#include "codecs/encoders.h"
#include "codecs/exif_orientation.h"
#include "pixels/orientation.h"
#include "platform/files.h"
#include "support/decode.h"
#include "support/pattern.h"
#include "support/scratch.h"
#include "support/vector_levels.h"

namespace {

struct Point {
  int x, y;
};

// Where stored pixel (x, y) of a w x h picture belongs on the upright picture,
// from the meaning of each value: where the stored top row and left column are
// meant to be seen.
Point Upright(int orientation, int x, int y, int w, int h) {
  switch (orientation) {
    case 2: return {w - 1 - x, y};          // top row on top, read right to left
    case 3: return {w - 1 - x, h - 1 - y};  // top row at the bottom, right to left
    case 4: return {x, h - 1 - y};          // top row at the bottom
    case 5: return {y, x};                  // top row on the left side, downwards
    case 6: return {h - 1 - y, x};          // top row on the right side, downwards
    case 7: return {h - 1 - y, w - 1 - x};  // top row on the right side, upwards
    case 8: return {y, w - 1 - x};          // top row on the left side, upwards
    default: return {x, y};
  }
}

// A pixel's stored value (palette index, or its bytes) in any pixel format.
uint32_t RawPixel(const TBitmap& b, int x, int y) {
  const uint8_t* row = b.ScanLine(y);
  const int bits = b.BitsPerPixel();
  if (bits < 8) {
    const size_t bit = size_t(x) * bits;
    return (row[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
  }
  uint32_t v = 0;
  std::memcpy(&v, row + size_t(x) * bits / 8, size_t(bits) / 8);
  return v;
}

// Every byte of the pixel rows, row padding included.
std::vector<uint8_t> RawBytes(const TBitmap& b) {
  return std::vector<uint8_t>(b.ScanLine(0), b.ScanLine(0) + b.RowBytes() * size_t(b.Height()));
}

// Expects `turned` to be `stored` put upright by the orientation, pixel for pixel.
void ExpectUpright(const TBitmap& stored, const TBitmap& turned, int orientation) {
  const int w = stored.Width(), h = stored.Height();
  const bool swaps = orientation >= 5 && orientation <= 8;
  ASSERT_EQ(turned.Width(), swaps ? h : w) << "orientation " << orientation;
  ASSERT_EQ(turned.Height(), swaps ? w : h) << "orientation " << orientation;
  ASSERT_EQ(turned.PixelFormat(), stored.PixelFormat());
  EXPECT_EQ(turned.PaletteEntries(), stored.PaletteEntries());
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const Point p = Upright(orientation, x, y, w, h);
      ASSERT_EQ(RawPixel(turned, p.x, p.y), RawPixel(stored, x, y))
          << "orientation " << orientation << ", stored pixel " << x << "," << y;
    }
}

// Sizes that end rows inside a byte and cross the routine's blocks of pixels.
TEST(Orientation, EveryValueTurnsEveryPixelFormat) {
  for (TPixelFormat format : {TPixelFormat::pf1bit, TPixelFormat::pf4bit, TPixelFormat::pf8bit, TPixelFormat::pf16bit,
                              TPixelFormat::pf24bit, TPixelFormat::pf32bit}) {
    TBitmap stored;
    stored.SetPixelFormat(format);
    if (BitsPerPixel(format) <= 8) stored.SetPalette(TPalette(size_t(1) << BitsPerPixel(format), RGBQuad(1, 2, 3)));
    stored.SetSize(70, 13);
    for (int y = 0; y < stored.Height(); ++y) {
      uint8_t* row = stored.ScanLine(y);
      for (size_t i = 0; i < stored.RowBytes(); ++i) row[i] = uint8_t(y * 31 + i * 7 + (i >> 3));
    }
    for (int orientation = 1; orientation <= 8; ++orientation) {
      SCOPED_TRACE(BitsPerPixel(format));
      TBitmap turned(stored);
      ApplyOrientation(turned, OrientationOfTag(orientation));
      ExpectUpright(stored, turned, orientation);
    }
  }
}

// The quarter turns of 24-bit pictures have vector forms: each gives the
// plain form's bytes, padding included, on sizes that end inside a block of
// 4 x 4 or 8 x 8 pixels, cross the routine's tiles and bands, and end the last
// row at the buffer's end (widths of a multiple of 4 have no row padding).
TEST(Orientation, EveryVectorFormOfTheQuarterTurnsGivesThePlainFormsBytes) {
  std::mt19937 rng(3);
  for (const auto& size : {std::pair<int, int>{1, 1},
                           {4, 4},
                           {5, 3},
                           {8, 12},
                           {131, 9},
                           {9, 131},
                           {132, 20},
                           {20, 132},
                           {67, 64},
                           {16, 16},
                           {40, 72},
                           {72, 40},
                           {257, 19}}) {
    TBitmap stored;
    stored.SetPixelFormat(TPixelFormat::pf24bit);
    stored.SetSize(size.first, size.second);
    for (int y = 0; y < stored.Height(); ++y) {
      uint8_t* row = stored.ScanLine(y);
      for (int i = 0; i < 3 * stored.Width(); ++i) row[i] = uint8_t(rng());
    }
    for (int orientation = 5; orientation <= 8; ++orientation) {
      std::vector<std::vector<uint8_t>> results;
      for (VectorLevel level : VectorLevelsHere()) {
        const VectorLevelLimit limit(level);
        TBitmap turned(stored);
        ApplyOrientation(turned, OrientationOfTag(orientation));
        results.push_back(RawBytes(turned));
        EXPECT_EQ(results.back(), results.front())
            << VectorLevelName(level) << ", " << size.first << "x" << size.second << ", orientation " << orientation;
      }
    }
  }
}

TEST(Orientation, ValuesOutsideOneToEightLeaveThePictureAsStored) {
  const PBitmap stored = Pattern(5, 3);
  for (int value : {0, 9, -1, 65535}) {
    TBitmap same(*stored);
    ApplyOrientation(same, OrientationOfTag(value));
    ExpectUpright(*stored, same, 1);
  }
}

// An EXIF block's TIFF structure: header, then the first directory at 8 with
// the given entries (tag, type, count, value), then a second directory (the
// thumbnail's) holding an Orientation of 6 when asked for.
struct Entry {
  uint16_t tag, type;
  uint32_t count, value;
};

std::vector<uint8_t> ExifTiff(const std::vector<Entry>& entries, bool big_endian = false, bool thumbnail = false) {
  std::vector<uint8_t> t;
  auto u16 = [&](uint32_t v) { big_endian ? PutBE16(t, v) : PutLE16(t, v); };
  auto u32 = [&](uint32_t v) { big_endian ? PutBE32(t, v) : PutLE32(t, v); };
  t.push_back(big_endian ? 'M' : 'I');
  t.push_back(big_endian ? 'M' : 'I');
  u16(42);
  u32(8);
  u16(uint32_t(entries.size()));
  for (const Entry& e : entries) {
    u16(e.tag), u16(e.type), u32(e.count);
    if (e.type == 3)
      u16(e.value), u16(0);  // a short sits in the first two bytes
    else
      u32(e.value);
  }
  u32(thumbnail ? uint32_t(t.size() + 4) : 0);
  if (thumbnail) {
    u16(1);
    u16(0x0112), u16(3), u32(1), u16(6), u16(0);
    u32(0);
  }
  return t;
}

std::vector<uint8_t> App1(const std::vector<uint8_t>& contents, bool exif = true) {
  std::vector<uint8_t> segment = {0xFF, 0xE1};
  const std::string header = exif ? std::string("Exif\0\0", 6) : std::string("http://ns.adobe.com/xap/1.0/\0", 29);
  PutBE16(segment, uint32_t(2 + header.size() + contents.size()));
  segment.insert(segment.end(), header.begin(), header.end());
  segment.insert(segment.end(), contents.begin(), contents.end());
  return segment;
}

// The JPEG with segments put right after its start marker.
std::vector<uint8_t> WithSegments(const std::vector<uint8_t>& jpeg, const std::vector<std::vector<uint8_t>>& segments) {
  std::vector<uint8_t> out(jpeg.begin(), jpeg.begin() + 2);
  for (const auto& s : segments) out.insert(out.end(), s.begin(), s.end());
  out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
  return out;
}

Entry OrientationEntry(uint32_t value) { return {0x0112, 3, 1, value}; }

TEST(ExifOrientation, TheMainPicturesValueIsReadFromEitherByteOrder) {
  for (bool big_endian : {false, true})
    for (uint32_t value = 1; value <= 8; ++value) {
      const auto tiff = ExifTiff({{0x010F, 2, 4, 0x00434241}, OrientationEntry(value), {0x0131, 2, 4, 0}}, big_endian);
      EXPECT_EQ(ExifOrientation(tiff.data(), tiff.size()), int(value)) << big_endian;
    }
}

TEST(ExifOrientation, DamagedOrMissingValuesMeanAsStored) {
  std::vector<uint8_t> cut_directory = ExifTiff({{0x010F, 2, 4, 0}, OrientationEntry(6)});
  cut_directory.resize(8 + 2 + 12 + 6);  // the Orientation entry is cut
  std::vector<uint8_t> far_directory = ExifTiff({OrientationEntry(6)});
  StoreLE32(&far_directory[4], 4000);
  std::vector<uint8_t> not_tiff = ExifTiff({OrientationEntry(6)});
  not_tiff[2] = 43;
  const struct {
    const char* what;
    std::vector<uint8_t> tiff;
  } cases[] = {
      {"no Orientation entry", ExifTiff({{0x010F, 2, 4, 0}})},
      {"value 0", ExifTiff({OrientationEntry(0)})},
      {"value 9", ExifTiff({OrientationEntry(9)})},
      {"stored as a long", ExifTiff({{0x0112, 4, 1, 6}})},
      {"two values", ExifTiff({{0x0112, 3, 2, 6}})},
      {"only the thumbnail's", ExifTiff({}, false, true)},
      {"directory cut off", cut_directory},
      {"directory beyond the block", far_directory},
      {"no TIFF header", not_tiff},
      {"too short", std::vector<uint8_t>{'I', 'I', 42, 0}},
  };
  for (const auto& c : cases) EXPECT_EQ(ExifOrientation(c.tiff.data(), c.tiff.size()), 1) << c.what;
}

TEST(ExifOrientation, AJpegsFirstExifBlockDecides) {
  const std::vector<uint8_t> jpeg = EncodeJpeg(*Pattern(8, 8));
  const auto six = App1(ExifTiff({OrientationEntry(6)})), three = App1(ExifTiff({OrientationEntry(3)}));
  std::vector<uint8_t> comment = {0xFF, 0xFE, 0x00, 0x05, 'a', 'b', 'c'};
  const struct {
    const char* what;
    std::vector<std::vector<uint8_t>> segments;
    int expected;
  } cases[] = {
      {"none", {}, 1},
      {"after a comment", {comment, six}, 6},
      {"after XMP", {App1({1, 2, 3}, false), six}, 6},
      {"the first of two", {three, six}, 3},
      {"a first block without the value", {App1(ExifTiff({})), six}, 1},
  };
  for (const auto& c : cases) {
    const auto file = WithSegments(jpeg, c.segments);
    EXPECT_EQ(JpegOrientation(file.data(), file.size()), c.expected) << c.what;
  }
  // Segments that run past the file, or junk where a marker should be.
  auto cut = WithSegments(jpeg, {six});
  cut.resize(20);
  EXPECT_EQ(JpegOrientation(cut.data(), cut.size()), 1);
  auto junk = WithSegments(jpeg, {{0x12, 0x34}, six});
  EXPECT_EQ(JpegOrientation(junk.data(), junk.size()), 1);
}

// The same compressed picture under each value, its EXIF block in either byte order.
TEST(JpegOrientation, AllEightValuesTurnTheDecodedPicture) {
  const std::vector<uint8_t> jpeg = EncodeJpeg(*Pattern(40, 24));
  const DecodedImage stored = DecodeBytes(DecodeJpeg, jpeg);
  for (int orientation = 1; orientation <= 8; ++orientation) {
    for (bool big_endian : {false, true}) {
      const auto file = WithSegments(jpeg, {App1(ExifTiff({OrientationEntry(uint32_t(orientation))}, big_endian))});
      ExpectUpright(stored.bitmap, DecodeBytes(DecodeJpeg, file).bitmap, orientation);
    }
  }
}

TEST(JpegOrientation, PhotosOfTheFixturesShowUpright) {
  // hopper_orientation_3 and _6 hold the same photo, stored turned two ways.
  const DecodedImage three = DecodeFixture(DecodeJpeg, "jpeg/pillow/hopper_orientation_3.jpg");
  const DecodedImage six = DecodeFixture(DecodeJpeg, "jpeg/pillow/hopper_orientation_6.jpg");
  ASSERT_EQ(three.bitmap.Width(), six.bitmap.Width());
  double sum = 0;
  std::vector<uint8_t> a(size_t(three.bitmap.Width()) * 3), b(a.size());
  for (int y = 0; y < three.bitmap.Height(); ++y) {
    three.bitmap.ReadRowBGR(y, a.data());
    six.bitmap.ReadRowBGR(y, b.data());
    for (size_t i = 0; i < a.size(); ++i) sum += std::abs(int(a[i]) - int(b[i]));
  }
  // Both upright they differ by their JPEG losses only, about 4 per channel;
  // as stored, by about 75.
  EXPECT_LT(sum / (double(a.size()) * three.bitmap.Height()), 8.0);
}

// A TIFF written by libtiff with an Orientation tag; write_pixels fills it.
std::vector<uint8_t> WriteTiff(int orientation, const std::function<void(TIFF*)>& write_pixels) {
  const std::string path = ScratchFile("orientation.tif");
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  EXPECT_NE(tif, nullptr);
  if (!tif) return {};
  TIFFSetField(tif, TIFFTAG_ORIENTATION, orientation);
  write_pixels(tif);
  TIFFClose(tif);
  return ReadFileBytes(path);
}

void SetLayout(TIFF* tif, int w, int h, int samples, int bits, int photometric, int compression) {
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bits);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, photometric);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 4);
}

void WriteRows(TIFF* tif, int h, size_t row_bytes, const std::function<uint8_t(int, size_t)>& byte) {
  std::vector<uint8_t> row(row_bytes);
  for (int y = 0; y < h; ++y) {
    for (size_t i = 0; i < row_bytes; ++i) row[i] = byte(y, i);
    TIFFWriteScanline(tif, row.data(), uint32_t(y), 0);
  }
}

// Each reader: colour samples and Group 4 pages through the strip reader (24
// and 1 bits), a palette picture through libtiff's RGBA reader (32 bits).
TEST(TiffOrientation, AllEightValuesTurnThePictureOfEveryReader) {
  const int w = 37, h = 11;
  const struct {
    const char* what;
    std::function<void(TIFF*)> write;
    TPixelFormat format;
  } kinds[] = {
      {"RGB",
       [&](TIFF* t) {
         SetLayout(t, w, h, 3, 8, PHOTOMETRIC_RGB, COMPRESSION_LZW);
         WriteRows(t, h, size_t(w) * 3, [](int y, size_t i) { return uint8_t(y * 40 + i * 3); });
       },
       TPixelFormat::pf24bit},
      {"Group 4",
       [&](TIFF* t) {
         SetLayout(t, w, h, 1, 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX4);
         WriteRows(t, h, (w + 7) / 8, [](int y, size_t i) { return uint8_t(0x9C >> (y % 3) ^ i * 37); });
       },
       TPixelFormat::pf1bit},
      {"palette",
       [&](TIFF* t) {
         SetLayout(t, w, h, 1, 8, PHOTOMETRIC_PALETTE, COMPRESSION_NONE);
         std::vector<uint16_t> r(256), g(256), b(256);
         for (int i = 0; i < 256; ++i)
           r[i] = uint16_t(i * 257), g[i] = uint16_t((255 - i) * 257), b[i] = uint16_t(i * 97);
         TIFFSetField(t, TIFFTAG_COLORMAP, r.data(), g.data(), b.data());
         WriteRows(t, h, size_t(w), [](int y, size_t i) { return uint8_t(y * 23 + i * 5); });
       },
       TPixelFormat::pf32bit},
  };
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.what);
    const DecodedImage stored = DecodeBytes(DecodeTiff, WriteTiff(1, kind.write));
    ASSERT_EQ(stored.bitmap.PixelFormat(), kind.format);
    for (int orientation = 2; orientation <= 8; ++orientation)
      ExpectUpright(stored.bitmap, DecodeBytes(DecodeTiff, WriteTiff(orientation, kind.write)).bitmap, orientation);
  }
}

TEST(TiffOrientation, AFaxPageStoredSidewaysShowsUpright) {
  const DecodedImage upright = DecodeFixture(DecodeTiff, "tiff/pillow/g4_orientation_1.tif");
  const DecodedImage sideways = DecodeFixture(DecodeTiff, "tiff/pillow/g4_orientation_6.tif");
  ASSERT_EQ(sideways.bitmap.Width(), upright.bitmap.Width());
  ASSERT_EQ(sideways.bitmap.Height(), upright.bitmap.Height());
  ASSERT_EQ(sideways.bitmap.PixelFormat(), TPixelFormat::pf1bit);
  // The two pages were made apart: 108 of their 51920 pixels differ.
  int differing = 0;
  for (int y = 0; y < upright.bitmap.Height(); ++y)
    for (int x = 0; x < upright.bitmap.Width(); ++x)
      differing += RawPixel(sideways.bitmap, x, y) != RawPixel(upright.bitmap, x, y);
  EXPECT_LE(differing, 108);
}

}  // namespace
