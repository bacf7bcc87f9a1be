// Damaged and hostile files of the everyday formats: a clear message or a
// decoding of what is there, never anything worse (the sanitizers watch).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "codecs/byte_writer.h"
#include "codecs/decoders.h"
#include "codecs/metafile_records.h"
#include "support/decode.h"
#include "support/manifest.h"
#include "support/over_white.h"
#include "support/png_bytes.h"

namespace {

struct Family {
  const char* prefix;
  DecodeFunction decode;
  const char* message_start;  // every error of the family starts so
};

const Family kFamilies[] = {
    {"bmp/", DecodeBitmapFile, "Bitmap image: "},
    {"png/", DecodePng, "PNG image: "},
    {"jpeg/", DecodeJpeg, "JPEG image: "},
    {"gif/", DecodeGif, "GIF image: "},
    {"ico/", DecodeIco, ""},  // icons hold PNG or bitmap images, whose messages they pass on
    {"tiff/", DecodeTiff, "TIFF image: "},
    {"fax/", DecodeTiff, "Fax image: "},
    {"jp2/", DecodeJpeg2000, "JPEG 2000 image: "},
    {"pnm/", DecodePnm, "PNM image: "},
    {"webp/", DecodeWebp, "WebP image: "},
    {"avif/", DecodeAvif, "AVIF image: "},
};

TEST(DecoderErrors, BrokenFixturesFailWithTheirFormatsMessageOrDecode) {
  int broken = 0;
  for (const Family& family : kFamilies) {
    for (const ManifestEntry& e : ManifestEntries(family.prefix)) {
      if (!e.Tagged("[BROKEN]")) continue;
      ++broken;
      const std::string path = Fixture(e.path);
      // The name tells raw fax pages.
      const std::string message = DecodeError(family.decode, ReadFileBytes(path), path);
      if (!message.empty()) {
        EXPECT_EQ(message.rfind(family.message_start, 0), 0u) << e.path << ": " << message;
      }
    }
  }
  EXPECT_GE(broken, 80);
}

TEST(DecoderErrors, MessagesNameTheFault) {
  const struct {
    DecodeFunction decode;
    const char* path;
    const char* message;
  } cases[] = {
      {DecodeBitmapFile, "bmp/bmpsuite/b/badbitcount.bmp", "Bitmap image: invalid bit count 30000"},
      {DecodeBitmapFile, "bmp/bmpsuite/b/badheadersize.bmp", "Bitmap image: unsupported header size 66"},
      {DecodeBitmapFile, "bmp/bmpsuite/b/badwidth.bmp", "Bitmap image: invalid size -127x64"},
      {DecodeBitmapFile, "bmp/bmpsuite/b/reallybig.bmp", "Bitmap image: invalid size 3000000x2000000"},
      {DecodeBitmapFile, "bmp/bmpsuite/b/shortfile.bmp",
       "Bitmap image: the file holds too little data for a 127x64 image"},
      {DecodeBitmapFile, "bmp/bmpsuite/b/rletopdown.bmp", "Bitmap image: compressed images cannot be top-down"},
      {DecodePng, "png/pngsuite/xs1n0g01.png", "PNG image: not a PNG file"},
      {DecodePng, "png/pngsuite/xcsn0g01.png", "PNG image: IDAT: CRC error"},
      {DecodePng, "png/pngsuite/xhdn0g08.png", "PNG image: IHDR: CRC error"},
      {DecodePng, "png/pngsuite/xd9n2c08.png", "PNG image: Invalid IHDR data"},
      {DecodeJpeg, "jpeg/libjpeg-turbo/monkey12.jpg", "JPEG image: Unsupported JPEG data precision 12"},
      {DecodeGif, "gif/pygif-suite/zero-size.gif", "GIF image: invalid size 0x0"},
      {DecodeIco, "ico/pillow/decompression_bomb.ico", "Icon image: invalid size 65535x32767"},
      {DecodeTiff, "tiff/libtiff/testfax3_bug_513.tiff", "TIFF image: Buffer overflow at line 0 of strip 0"},
      {DecodeTiff, "fax/go_bw-gopher-aligned_group4.fax", "Fax image: no CCITT fax page found"},
      {DecodeJpeg2000, "jp2/pillow/bad/zero_height.j2k",
       "JPEG 2000 image: Error with SIZ marker: negative or zero image size (64 x 0)"},
      {DecodePnm, "pnm/pillow/courB08.pbm", "PNM image: not a PBM, PGM or PPM file"},
  };
  for (const auto& c : cases) {
    const std::string path = Fixture(c.path);
    EXPECT_EQ(DecodeError(c.decode, ReadFileBytes(path), path), c.message) << c.path;
  }
}

TEST(DecoderErrors, CutsAndChangedBytesAreHandled) {
  const struct {
    DecodeFunction decode;
    const char* path;
  } files[] = {
      {DecodeBitmapFile, "bmp/bmpsuite/g/pal4rle.bmp"},
      {DecodeBitmapFile, "bmp/bmpsuite/q/rgba32-61754.bmp"},
      {DecodePng, "png/pngsuite/basi3p04.png"},
      {DecodeJpeg, "jpeg/imagemagick/input_plane.jpg"},
      {DecodeGif, "gif/oiio/gif_diagonal_interlaced.gif"},
      {DecodeIco, "ico/pillow/python.ico"},
      {DecodeTiff, "tiff/go/video-001-tile-64x64.tiff"},
      {DecodeTiff, "tiff/libtiffpic/depth/flower-rgb-planar-16.tif"},
      {DecodeJpeg2000, "jp2/pillow/rgb_trns_ycbc.jp2"},
      {DecodePnm, "pnm/imagemagick/input_p3.ppm"},
  };
  for (const auto& f : files) {
    SCOPED_TRACE(f.path);
    ExpectDamageHandled(f.decode, ReadFileBytes(Fixture(f.path)), 41);
  }
}

// A little-endian TIFF whose one IFD at byte 8 holds the given entries (a
// single value, or where count is more the offset of the values), padded to
// `size` bytes of 0x80.
struct TiffEntry {
  uint16_t tag, type;
  uint32_t value;
  uint32_t count = 1;
};
std::vector<uint8_t> TiffOf(const std::vector<TiffEntry>& entries, size_t size) {
  std::vector<uint8_t> tiff = {'I', 'I', 42, 0, 8, 0, 0, 0};
  PutLE16(tiff, uint16_t(entries.size()));
  for (const TiffEntry& e : entries) {
    PutLE16(tiff, e.tag);
    PutLE16(tiff, e.type);
    PutLE32(tiff, e.count);
    PutLE32(tiff, e.value);
  }
  PutLE32(tiff, 0);
  tiff.resize(size, 0x80);
  return tiff;
}

// A 300-byte TIFF of one strip at byte 200 that claims strip_bytes.
std::vector<uint8_t> OneStripTiff(uint32_t width, uint32_t height, uint32_t bits, uint32_t compression,
                                  uint32_t strip_bytes) {
  return TiffOf({{256, 4, width},
                 {257, 4, height},
                 {258, 3, bits},
                 {259, 3, compression},
                 {262, 3, bits == 1 ? 0u : 1u},
                 {273, 4, 200},
                 {277, 3, 1},
                 {278, 4, height},
                 {279, 4, strip_bytes}},
                300);
}

// A strip's byte count is the file's own claim: a few hundred bytes saying
// they hold 54 MB of samples must not make a 54-megapixel bitmap.
TEST(DecoderErrors, ATiffClaimingMoreDataThanTheFileHoldsIsRefused) {
  EXPECT_EQ(DecodeError(DecodeTiff, OneStripTiff(60000, 900, 8, 1, 54000000)),
            "TIFF image: the file holds too little data for a 60000x900 image");
}

// A 16 x 16 grey picture in one uncompressed tile of the given size, of which
// the file holds the 256 bytes the picture shows.
std::vector<uint8_t> OneTileTiff(uint32_t tile_width, uint32_t tile_height) {
  return TiffOf({{256, 4, 16},
                 {257, 4, 16},
                 {258, 3, 8},
                 {259, 3, 1},
                 {262, 3, 1},
                 {277, 3, 1},
                 {322, 4, tile_width},
                 {323, 4, tile_height},
                 {324, 4, 200},
                 {325, 4, 256}},
                456);
}

// A tile is decoded whole: one claiming gigabytes for a small picture is
// refused before anything is allocated for it.
TEST(DecoderErrors, ATiffTileFarLargerThanThePictureIsRefused) {
  EXPECT_EQ(DecodeError(DecodeTiff, OneTileTiff(16, 16)), "");
  // Just over 1 GB: within what 32-bit libtiff can count.
  EXPECT_EQ(DecodeError(DecodeTiff, OneTileTiff(65536, 16400)), "TIFF image: strips or tiles too large");
}

// Strips are decoded each from its own data, and a strip of reversed bit
// order is copied and turned around whole: 8192 one-row strips naming one
// run of 256 KB made 2 GB of work. Strips that share data are refused.
TEST(DecoderErrors, TiffStripsSharingTheirDataAreRefused) {
  constexpr uint32_t kStrips = 8192, kOffsets = 200, kCounts = kOffsets + 4 * kStrips, kRun = kCounts + 4 * kStrips;
  constexpr uint32_t kRunBytes = 256 * 1024;
  std::vector<uint8_t> tiff = TiffOf({{256, 4, 64},
                                      {257, 4, kStrips},
                                      {258, 3, 8},
                                      {259, 3, 1},
                                      {262, 3, 1},
                                      {266, 3, 2},  // bits in reversed order
                                      {273, 4, kOffsets, kStrips},
                                      {277, 3, 1},
                                      {278, 4, 1},
                                      {279, 4, kCounts, kStrips}},
                                     kRun + kRunBytes);
  for (uint32_t i = 0; i < kStrips; ++i) {
    StoreLE32(&tiff[kOffsets + 4 * i], kRun);
    StoreLE32(&tiff[kCounts + 4 * i], kRunBytes);
  }
  EXPECT_EQ(DecodeError(DecodeTiff, tiff), "TIFF image: strips or tiles share their data");
  // Each strip its own row: the same file without sharing decodes.
  for (uint32_t i = 0; i < kStrips; ++i) {
    StoreLE32(&tiff[kOffsets + 4 * i], kRun + 64 * i);
    StoreLE32(&tiff[kCounts + 4 * i], 64);
  }
  EXPECT_EQ(DecodeError(DecodeTiff, tiff), "");
}

// libtiff files each tag it does not know into a sorted list, at a cost that
// grows with the square of their number: a directory of thousands of them
// is refused before libtiff reads it.
TEST(DecoderErrors, ATiffDirectoryOfThousandsOfTagsIsRefused) {
  std::vector<TiffEntry> entries = {{256, 4, 1},   {257, 4, 1}, {258, 3, 8}, {259, 3, 1}, {262, 3, 1},
                                    {273, 4, 100}, {277, 3, 1}, {278, 4, 1}, {279, 4, 1}};
  for (uint16_t tag = 40000; tag < 44000; ++tag) entries.push_back({tag, 3, 0});
  EXPECT_EQ(DecodeError(DecodeTiff, TiffOf(entries, 50000)), "TIFF image: too many tags (4009)");
  entries.resize(9 + 1000);
  EXPECT_EQ(DecodeError(DecodeTiff, TiffOf(entries, 50000)), "");
}

// A grey progressive JPEG of 4096 x 4096 pixels whose blocks are all empty:
// a scan of the DC values (a one-bit code, 0, for each block) and `ac_scans`
// scans of coefficients 1 to 63 that code sixteen runs of 16384 empty
// blocks each (a one-bit code, 0, and fourteen bits of 0 for each run).
std::vector<uint8_t> EmptyProgressiveJpeg(int ac_scans) {
  std::vector<uint8_t> b = {0xFF, 0xD8};
  const auto segment = [&](uint8_t marker, const std::vector<uint8_t>& payload) {
    b.insert(b.end(), {0xFF, marker});
    PutBE16(b, uint16_t(payload.size() + 2));
    b.insert(b.end(), payload.begin(), payload.end());
  };
  std::vector<uint8_t> quantization(65, 1);
  quantization[0] = 0;
  segment(0xDB, quantization);
  segment(0xC2, {8, 0x10, 0, 0x10, 0, 1, 1, 0x11, 0});
  std::vector<uint8_t> dc_table(18, 0), ac_table(18, 0);  // one code of one bit
  dc_table[1] = ac_table[1] = 1;
  ac_table[0] = 0x10;
  ac_table[17] = 0xE0;  // a run of 2^14 empty blocks and more by 14 bits
  segment(0xC4, dc_table);
  segment(0xC4, ac_table);
  segment(0xDA, {1, 1, 0, 0, 0, 0});
  b.resize(b.size() + 4096 * 4096 / 64 / 8, 0);
  for (int i = 0; i < ac_scans; ++i) {
    segment(0xDA, {1, 1, 0, 1, 63, 0});
    b.resize(b.size() + 16 * 15 / 8, 0);
  }
  b.insert(b.end(), {0xFF, 0xD9});
  return b;
}

// A scan passes over every block of its components, whatever few bytes code
// it: 999 scans over 16 megapixels in 60 KB were 260 million blocks of work.
// A file passing over its blocks more than 32 times is refused.
TEST(DecoderErrors, AJpegPassingOverItsBlocksTooOftenIsRefused) {
  EXPECT_EQ(DecodeError(DecodeJpeg, EmptyProgressiveJpeg(999)), "JPEG image: too many scans");
  EXPECT_EQ(DecodeError(DecodeJpeg, EmptyProgressiveJpeg(32)), "JPEG image: too many scans");
  const DecodedImage image = DecodeBytes(DecodeJpeg, EmptyProgressiveJpeg(20));
  EXPECT_EQ(image.bitmap.Width(), 4096);
}

std::vector<uint8_t> FromHex(const std::string& hex) {
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return bytes;
}

// An 8-bit run-length bitmap with a grey colour table.
std::vector<uint8_t> Rle8Bitmap(uint32_t width, uint32_t height, const std::vector<uint8_t>& runs) {
  std::vector<uint8_t> b = {'B', 'M'};
  for (uint32_t v : {0u, 0u, 14u + 40 + 1024, 40u, width, height}) PutLE32(b, v);
  PutLE16(b, 1);
  PutLE16(b, 8);
  for (uint32_t v : {1u, 0u, 0u, 0u, 0u, 0u}) PutLE32(b, v);
  for (int i = 0; i < 256; ++i) b.insert(b.end(), {uint8_t(i), uint8_t(i), uint8_t(i), 0});
  b.insert(b.end(), runs.begin(), runs.end());
  return b;
}

// A 16 x 16 icon of 4 bits a pixel, its AND mask left out or not.
std::vector<uint8_t> FourBitIcon(bool with_mask) {
  std::vector<uint8_t> b = {0, 0, 1, 0, 1, 0, 16, 16, 16, 0, 1, 0, 4, 0};
  PutLE32(b, 40 + 64 + 128 + (with_mask ? 64 : 0));
  PutLE32(b, 22);
  for (uint32_t v : {40u, 16u, 32u}) PutLE32(b, v);
  PutLE16(b, 1);
  PutLE16(b, 4);
  for (int i = 0; i < 6; ++i) PutLE32(b, 0);
  b.resize(b.size() + 64 + 128 + (with_mask ? 64 : 0), 0x11);
  return b;
}

// A GIF whose one image of a single pixel (min code size 2: clear, 0, end)
// lies at the top left of its screen.
std::vector<uint8_t> OnePixelGif(uint16_t screen_width, uint16_t screen_height, uint16_t width, uint16_t height) {
  std::vector<uint8_t> b = {'G', 'I', 'F', '8', '9', 'a'};
  PutLE16(b, screen_width);
  PutLE16(b, screen_height);
  b.insert(b.end(), {0, 0, 0, 0x2C, 0, 0, 0, 0});
  PutLE16(b, width);
  PutLE16(b, height);
  b.insert(b.end(), {0, 2, 2, 0x44, 0x01, 0, 0x3B});
  return b;
}

// libpng allocates what a text chunk claims before reading it (the test
// binary refuses any allocation above 1 GB): found by fuzzing, a chunk of a
// 200-byte file claiming 1.9 GB is now skipped as it is read.
TEST(DecoderErrors, APngTextChunkClaimingGigabytesIsSkipped) {
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> header;
  PutBE32(header, 32);
  PutBE32(header, 32);
  header.insert(header.end(), {8, 0, 0, 0, 0});
  PutPngChunk(png, "IHDR", header);
  PutBE32(png, 0x74000039);
  png.insert(png.end(), {'i', 'T', 'X', 't'});
  png.resize(200, 'x');
  EXPECT_EQ(DecodeError(DecodePng, png), "PNG image: truncated file");
}

// A fixture JPEG whose frame header claims another size.
std::vector<uint8_t> ResizedJpeg(const char* path, uint8_t frame_marker, uint16_t width, uint16_t height) {
  std::vector<uint8_t> jpeg = ReadFileBytes(Fixture(path));
  const uint8_t marker[2] = {0xFF, frame_marker};
  const auto at = std::search(jpeg.begin(), jpeg.end(), marker, marker + 2) - jpeg.begin();
  jpeg[size_t(at) + 5] = uint8_t(height >> 8), jpeg[size_t(at) + 6] = uint8_t(height);
  jpeg[size_t(at) + 7] = uint8_t(width >> 8), jpeg[size_t(at) + 8] = uint8_t(width);
  return jpeg;
}

// A grey JPEG 2000 codestream whose first tile's six packets (five
// decomposition levels, one layer) are empty, followed by `padding` zero
// bytes: a flat picture of any size. Tiles are `tile` pixels square (0: one
// tile), and those after the first have no data.
std::vector<uint8_t> FlatCodestream(uint32_t width, uint32_t height, size_t padding = 0, uint32_t tile = 0) {
  std::vector<uint8_t> b = {0xFF, 0x4F, 0xFF, 0x51};
  PutBE16(b, 41);
  PutBE16(b, 0);
  for (uint32_t v : {width, height, 0u, 0u, tile ? tile : width, tile ? tile : height, 0u, 0u}) PutBE32(b, v);
  PutBE16(b, 1);
  b.insert(b.end(), {7, 1, 1, 0xFF, 0x52, 0, 12, 0, 0, 0, 1, 0, 5, 4, 4, 0, 1, 0xFF, 0x5C, 0, 19, 0x40});
  b.insert(b.end(), 16, 8 << 3);
  b.insert(b.end(), {0xFF, 0x90, 0, 10, 0, 0, 0, 0, 0, 20, 0, 1, 0xFF, 0x93, 0, 0, 0, 0, 0, 0});
  b.resize(b.size() + padding, 0);
  b.insert(b.end(), {0xFF, 0xD9});
  return b;
}

// Each decoder weighs what the file can give against the least its coding
// needs for the picture it claims, and refuses before making the picture.
TEST(DecoderErrors, SmallFilesClaimingHugePicturesAreRefused) {
  // Found by fuzzing: 244 bytes of an OS/2 icon, Huffman 1D coded, claiming
  // 63743 x 1264 pixels, loaded as 80 megapixels.
  const std::vector<uint8_t> fuzzed_icon = FromHex(
      "0000010001001010020001000000b00000001600000015000000fff8000020f6ffff000001000300000000000000004c4c4c4c4c4c4c"
      "4c4c4c4c4c4c4c4c4c4c4c4c4c4c4c4c4c4c4c4c4c4c4c4c4c4c4c4c4c4c4c4c4c4c4c4c4c4c4c4c4c4c4c4c4c4c4c4c4c4c4c4c4c4c"
      "4c4c4c4c4c4c4c4c4c4c4c4c4c4c4c4c4c4c4c4c4c4c4c4c4c4c4c4c4c4c4c4c4c4c4c4c4c4c4c4c4c4c4c00000000000000010001001010"
      "020001000000b000000016b000000000150000000100000020000000000000000000010000000000000000000000000000000000010000d6"
      "00000000000000000000d600000000000001001010001a00000000000128000000000000e00000020000000000");
  const std::string ppm_header = "P6\n20000 12000\n255\n";
  std::vector<uint8_t> ppm(ppm_header.begin(), ppm_header.end());
  ppm.resize(30, 0x40);
  const std::string plain_grey = "P2 1000 1000 255\n0 0 0\n";
  const struct {
    DecodeFunction decode;
    std::vector<uint8_t> bytes;
    const char* message;
  } cases[] = {
      {DecodeIco, fuzzed_icon, "Icon image: the file holds too little data for a 63743x1264 image"},
      {DecodePnm, ppm, "PNM image: the file holds too little data for a 20000x12000 image"},
      {DecodePnm,
       {plain_grey.begin(), plain_grey.end()},
       "PNM image: the file holds too little data for a 1000x1000 image"},
      {DecodeIco, FourBitIcon(false), "Icon image: the file holds too little data for a 16x16 image"},
      {DecodeBitmapFile, Rle8Bitmap(20000, 12000, {0, 1}),
       "Bitmap image: the file holds too little data for a 20000x12000 image"},
      {DecodeGif, OnePixelGif(4000, 4000, 4000, 4000),
       "GIF image: the file holds too little data for a 4000x4000 image"},
      {DecodeBitmapFile, Rle8Bitmap(4000, 1000, {0, 1}),
       "Bitmap image: the file holds too little data for a 4000x1000 image"},
      {DecodeGif, OnePixelGif(4000, 1000, 1, 1), "GIF image: the file holds too little data for a 4000x1000 image"},
      {DecodeGif, OnePixelGif(65535, 4096, 1, 1), "GIF image: the file holds too little data for a 65535x4096 image"},
      {DecodePng, TenBytePng(60000, 4000), "PNG image: the file holds too little data for a 60000x4000 image"},
      {DecodeJpeg, ResizedJpeg("jpeg/libjpeg-turbo/testorig.jpg", 0xC0, 60000, 4000),
       "JPEG image: the file holds too little data for a 60000x4000 image"},
      {DecodeJpeg, ResizedJpeg("jpeg/libjpeg-turbo/testimgari.jpg", 0xC9, 60000, 4000),
       "JPEG image: the file holds too little data for a 60000x4000 image"},
      {DecodeTiff, OneStripTiff(4000, 65000, 1, 4, 100),
       "TIFF image: the file holds too little data for a 4000x65000 image"},
      {DecodeTiff, OneStripTiff(60000, 900, 1, 2, 100),
       "TIFF image: the file holds too little data for a 60000x900 image"},
      {DecodeJpeg2000, FlatCodestream(16384, 16384),
       "JPEG 2000 image: the file holds too little data for a 16384x16384 image"},
      // Decoding costs by the picture: a 32 KB stream of 11000 x 11000 such
      // pixels took 1.8 s, 4 s under the sanitizers.
      {DecodeJpeg2000, FlatCodestream(4096, 4096, 4096),
       "JPEG 2000 image: the file holds too little data for a 4096x4096 image"},
      // OpenJPEG sets up every tile before reading any: a stream of 65025
      // tiles in 90 bytes took 2.7 s and 600 MB. Each tile needs a tile-part.
      {DecodeJpeg2000, FlatCodestream(255, 255, 0, 1),
       "JPEG 2000 image: the file holds too little data for a 255x255 image"},
  };
  for (const auto& c : cases) EXPECT_EQ(DecodeError(c.decode, c.bytes), c.message);
}

// What needs no data is allowed at a moderate size: pixels that run-length
// codes skip, the screen around a GIF's image, a flat JPEG 2000 picture.
TEST(DecoderErrors, PicturesTheirCodingFillsWithoutDataLoadAtModerateSizes) {
  const struct {
    DecodeFunction decode;
    std::vector<uint8_t> bytes;
    int width, height;
  } cases[] = {
      {DecodeBitmapFile, Rle8Bitmap(1000, 1000, {0, 1}), 1000, 1000},
      {DecodeGif, OnePixelGif(1000, 1000, 1, 1), 1000, 1000},
      {DecodeJpeg2000, FlatCodestream(1024, 1024), 1024, 1024},
      {DecodeJpeg2000, FlatCodestream(256, 256, 0, 16), 256, 256},  // 256 tiles, all but one without data
      {DecodeIco, FourBitIcon(true), 16, 16},
  };
  for (const auto& c : cases) {
    const DecodedImage image = DecodeBytes(c.decode, c.bytes);
    EXPECT_EQ(image.bitmap.Width(), c.width);
    EXPECT_EQ(image.bitmap.Height(), c.height);
  }
}

// OpenJPEG allocates the length a tile-part claims before reading it (the
// test binary refuses any allocation above 1 GB): found by fuzzing, a 1 KB
// codestream whose tile-part claimed 4 GB. Such a tile-part is read as ending
// with the file, and here gives the same pixels, as it did end there.
TEST(DecoderErrors, AJpeg2000TilePartClaimingGigabytesEndsWithTheFile) {
  const std::vector<uint8_t> files[] = {FlatCodestream(64, 64), ReadFileBytes(Fixture("jp2/pillow/comment.jp2"))};
  for (const std::vector<uint8_t>& file : files) {
    static const uint8_t kCodestreamBox[] = {'j', 'p', '2', 'c'}, kStartOfTilePart[] = {0xFF, 0x90};
    const auto codestream = std::search(file.begin(), file.end(), kCodestreamBox, kCodestreamBox + 4);
    const auto sot = std::search(codestream == file.end() ? file.begin() : codestream, file.end(), kStartOfTilePart,
                                 kStartOfTilePart + 2);
    ASSERT_NE(sot, file.end());
    std::vector<uint8_t> claiming(file);
    const size_t length_at = size_t(sot - file.begin()) + 6;
    for (size_t i = 0; i < 4; ++i) claiming[length_at + i] = uint8_t(0xFB00244Au >> (24 - 8 * i));
    const DecodedImage expected = DecodeBytes(DecodeJpeg2000, file);
    const DecodedImage image = DecodeBytes(DecodeJpeg2000, claiming);
    ASSERT_EQ(image.bitmap.Width(), expected.bitmap.Width());
    ASSERT_EQ(image.bitmap.Height(), expected.bitmap.Height());
    for (int y = 0; y < image.bitmap.Height(); ++y)
      EXPECT_EQ(std::memcmp(image.bitmap.ScanLine(y), expected.bitmap.ScanLine(y), image.bitmap.RowBytes()), 0) << y;
  }
}

// Windows plays metafiles with GDI; elsewhere they are refused with a message.
TEST(DecoderErrors, MetafilesPlayOnWindowsOnly) {
  int played = 0;
  for (const char* prefix : {"wmf/", "emf/"})
    for (const ManifestEntry& e : ManifestEntries(prefix)) {
      if (e.path.find(".ref.") != std::string::npos || e.Tagged("[doc]")) continue;
      const std::string path = Fixture(e.path);
      std::string message;
      DecodedImage image;
      try {
        image = DecodeBytes(DecodeMetafile, ReadFileBytes(path), path);
      } catch (const Exception& error) {
        message = error.Message();
      }
#ifdef _WIN32
      if (!message.empty()) {
        EXPECT_FALSE(e.Tagged("[valid]")) << e.path << ": " << message;
        EXPECT_EQ(message.rfind("Metafile image: ", 0), 0u) << e.path << ": " << message;
        continue;
      }
      // Drawn over white: something of the drawing shows.
      const RgbPicture drawn = OverWhite(image);
      played += std::any_of(drawn.rgb.begin(), drawn.rgb.end(), [](uint8_t v) { return v != 255; });
#else
      EXPECT_EQ(message, "Metafiles can only be shown on Windows") << e.path;
#endif
    }
#ifdef _WIN32
  EXPECT_GE(played, 35);
#endif
  (void)played;
}

// Before GDI plays a metafile, its records are checked to stay within the file.
TEST(DecoderErrors, MetafileRecordsThatReachOutsideThemselvesAreRefused) {
  for (const char* prefix : {"wmf/", "emf/"})
    for (const ManifestEntry& e : ManifestEntries(prefix)) {
      if (!e.Tagged("[valid]")) continue;
      const std::vector<uint8_t> bytes = ReadFileBytes(Fixture(e.path));
      const bool placeable = bytes.size() > 22 && bytes[0] == 0xD7 && bytes[1] == 0xCD;
      if (prefix[0] == 'e')
        EXPECT_NO_THROW(CheckEmfRecords(bytes.data(), bytes.size())) << e.path;
      else
        EXPECT_NO_THROW(CheckWmfRecords(bytes.data() + (placeable ? 22 : 0), bytes.size() - (placeable ? 22 : 0)))
            << e.path;
    }
  // An EMR_POLYLINE16 claiming more points than it holds.
  const std::vector<uint8_t> bad = ReadFileBytes(Fixture("emf/libemf2svg/bad/bad_corrupted_2014-12-02-215425.emf"));
  std::string message;
  try {
    CheckEmfRecords(bad.data(), bad.size());
  } catch (const Exception& e) {
    message = e.Message();
  }
  EXPECT_EQ(message.rfind("Metafile image: damaged record at byte ", 0), 0u) << message;
  // A plain WMF whose polygon runs past its record.
  const uint8_t wmf[] = {1, 0, 9, 0, 0,    3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // header
                         5, 0, 0, 0, 0x24, 3, 9, 0, 0, 0, 0, 0,                    // META_POLYGON of 9 points
                         3, 0, 0, 0, 0,    0};                                     // end
  try {
    CheckWmfRecords(wmf, sizeof wmf);
    ADD_FAILURE() << "accepted";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Metafile image: damaged record at byte 18");
  }
}

TEST(DecoderErrors, PlaceableMetafilesTakeTheirSizeFromTheirBoundingBox) {
#ifndef _WIN32
  GTEST_SKIP() << "metafiles are played on Windows only";
#else
  // 1369 units square at 1200 units an inch, at the screen's 96 pixels an inch.
  const DecodedImage image = DecodeFixture(DecodeMetafile, "wmf/pillow/drawing.wmf");
  EXPECT_EQ(image.bitmap.Width(), 110);
  EXPECT_EQ(image.bitmap.Height(), 110);
#endif
}

}  // namespace
