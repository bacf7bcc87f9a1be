// Damaged and hostile files of the everyday formats: a clear message or a
// decoding of what is there, never anything worse (the sanitizers watch).
#include <gtest/gtest.h>

#include <algorithm>

#include "codecs/byte_writer.h"
#include "codecs/decoders.h"
#include "codecs/metafile_records.h"
#include "support/decode.h"
#include "support/manifest.h"
#include "support/over_white.h"

namespace {

struct Family {
  const char* prefix;
  DecodeFunction decode;
  const char* message_start;  // every error of the family starts so
};

const Family kFamilies[] = {
    {"bmp/", DecodeBitmapFile, "Bitmap image: "}, {"png/", DecodePng, "PNG image: "},
    {"jpeg/", DecodeJpeg, "JPEG image: "},        {"gif/", DecodeGif, "GIF image: "},
    {"ico/", DecodeIco, ""},  // icons hold PNG or bitmap images, whose messages they pass on
    {"tiff/", DecodeTiff, "TIFF image: "},        {"fax/", DecodeTiff, "Fax image: "},
    {"jp2/", DecodeJpeg2000, "JPEG 2000 image: "}, {"pnm/", DecodePnm, "PNM image: "},
};

TEST(DecoderErrors, BrokenFixturesFailWithTheirFormatsMessageOrDecode) {
  int broken = 0;
  for (const Family& family : kFamilies) {
    for (const ManifestEntry& e : ManifestEntries(family.prefix)) {
      if (!e.Tagged("[BROKEN]")) continue;
      ++broken;
      const std::string path = Fixture(e.path);
      std::string message;
      try {
        DecodeBytes(family.decode, ReadFileBytes(path), path);  // the name tells raw fax pages
      } catch (const Exception& error) {
        message = error.Message();
      }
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
      {DecodeBitmapFile, "bmp/bmpsuite/b/shortfile.bmp", "Bitmap image: truncated pixel data"},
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
    std::string message;
    try {
      const std::vector<uint8_t> bytes = ReadFileBytes(path);
      c.decode(bytes.data(), bytes.size(), path);
    } catch (const Exception& e) {
      message = e.Message();
    }
    EXPECT_EQ(message, c.message) << c.path;
  }
}

TEST(DecoderErrors, CutsAndChangedBytesAreHandled) {
  const struct {
    DecodeFunction decode;
    const char* path;
  } files[] = {
      {DecodeBitmapFile, "bmp/bmpsuite/g/pal4rle.bmp"}, {DecodeBitmapFile, "bmp/bmpsuite/q/rgba32-61754.bmp"},
      {DecodePng, "png/pngsuite/basi3p04.png"},         {DecodeJpeg, "jpeg/imagemagick/input_plane.jpg"},
      {DecodeGif, "gif/oiio/gif_diagonal_interlaced.gif"}, {DecodeIco, "ico/pillow/python.ico"},
      {DecodeTiff, "tiff/go/video-001-tile-64x64.tiff"}, {DecodeTiff, "tiff/libtiffpic/depth/flower-rgb-planar-16.tif"},
      {DecodeJpeg2000, "jp2/pillow/rgb_trns_ycbc.jp2"}, {DecodePnm, "pnm/imagemagick/input_p3.ppm"},
  };
  for (const auto& f : files) {
    SCOPED_TRACE(f.path);
    ExpectDamageHandled(f.decode, ReadFileBytes(Fixture(f.path)), 41);
  }
}

// A strip's byte count is the file's own claim: a few hundred bytes saying
// they hold 54 MB of samples must not make a 54-megapixel bitmap.
TEST(DecoderErrors, ATiffClaimingMoreDataThanTheFileHoldsIsRefused) {
  std::vector<uint8_t> tiff = {'I', 'I', 42, 0, 8, 0, 0, 0};
  const struct { uint16_t tag, type; uint32_t value; } entries[] = {
      {256, 4, 60000}, {257, 4, 900}, {258, 3, 8},   {259, 3, 1},        {262, 3, 1},
      {273, 4, 200},   {277, 3, 1},   {278, 4, 900}, {279, 4, 54000000},
  };
  PutLE16(tiff, sizeof entries / sizeof entries[0]);
  for (const auto& e : entries) {
    PutLE16(tiff, e.tag);
    PutLE16(tiff, e.type);
    PutLE32(tiff, 1);
    PutLE32(tiff, e.value);
  }
  PutLE32(tiff, 0);
  tiff.resize(300, 0x80);
  std::string message;
  try {
    DecodeTiff(tiff.data(), tiff.size(), "");
  } catch (const Exception& error) {
    message = error.Message();
  }
  EXPECT_EQ(message, "TIFF image: the file holds too little data for a 60000x900 image");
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
  const uint8_t wmf[] = {1, 0, 9, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // header
                         5, 0, 0, 0, 0x24, 3, 9, 0, 0, 0, 0, 0,                 // META_POLYGON of 9 points
                         3, 0, 0, 0, 0, 0};                                      // end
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
