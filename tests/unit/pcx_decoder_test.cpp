#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codecs/decoders.h"
#include "platform/files.h"
#include "support/decode.h"
#include "support/extension_load.h"
#include "support/magick.h"
#include "support/magick_convert.h"

namespace {

// A PCX file: the 128-byte header and the given (already encoded) data.
struct Pcx {
  uint8_t version = 5;
  uint8_t encoding = 1;
  uint8_t bits = 8;
  uint8_t planes = 1;
  uint16_t width = 2;
  uint16_t height = 1;
  uint16_t bytes_per_line = 2;
  std::vector<uint8_t> palette = std::vector<uint8_t>(48, 0);
  std::vector<uint8_t> data;

  std::vector<uint8_t> Bytes() const {
    std::vector<uint8_t> out(128, 0);
    out[0] = 0x0A;
    out[1] = version;
    out[2] = encoding;
    out[3] = bits;
    out[8] = uint8_t(width - 1);
    out[9] = uint8_t((width - 1) >> 8);
    out[10] = uint8_t(height - 1);
    out[11] = uint8_t((height - 1) >> 8);
    std::copy(palette.begin(), palette.end(), out.begin() + 16);
    out[65] = planes;
    out[66] = uint8_t(bytes_per_line);
    out[67] = uint8_t(bytes_per_line >> 8);
    out.insert(out.end(), data.begin(), data.end());
    return out;
  }
};

std::vector<uint8_t> Indices(const DecodedImage& image, int y) {
  const uint8_t* row = image.bitmap.ScanLine(y);
  return std::vector<uint8_t>(row, row + image.bitmap.Width());
}

}  // namespace

TEST(PcxDecoder, FixturesMatchImageMagick) {
  for (const char* file : {"pcx/pillow/odd_stride.pcx", "pcx/pillow/p_4_planes.pcx", "pcx/zigimg/test-bpp4.pcx",
                           "pcx/zigimg/test-bpp8.pcx", "pcx/zigimg/test-bpp24.pcx", "pcx/imagemagick/input.pcx",
                           "pcx/devil/rgb8.pcx", "pcx/devil/rgb24.pcx", "pcx/devil/rgb4.pcx", "pcx/devil/rgb4v2.pcx"}) {
    SCOPED_TRACE(file);
    ExpectMatchesMagick(DecodeFixture(DecodePcx, file), Fixture(file), 0);
  }
}

TEST(PcxDecoder, OneBitPicturesShowOneAsTheSecondColour) {
  // ImageMagick shows one-bit pictures inverted; ours match its negation.
  for (const char* file : {"pcx/pillow/pil184.pcx", "pcx/devil/rgb1.pcx"}) {
    SCOPED_TRACE(file);
    const DecodedImage image = DecodeFixture(DecodePcx, file);
    EXPECT_EQ(image.bitmap.PaletteEntries()[1], RGBQuad(255, 255, 255));
    ExpectMatchesMagick(image, MagickConverted(file, "-negate"), 0);
  }
  // Colours given in the header are taken.
  const DecodedImage image = DecodeFixture(DecodePcx, "pcx/zigimg/test-bpp1.pcx");
  EXPECT_EQ(image.bitmap.PaletteEntries()[0], RGBQuad(0x66, 0x5A, 0x9B));
  EXPECT_EQ(image.bitmap.PaletteEntries()[1], RGBQuad(0x73, 0x89, 0x6A));
}

TEST(PcxDecoder, CgaPicturesTakeTheirFourColours) {
  Pcx pcx;
  pcx.bits = 2;
  pcx.width = 4;
  pcx.bytes_per_line = 2;
  pcx.data = {0x1B, 0x00};  // indices 0, 1, 2, 3
  pcx.palette[0] = 0x10;   // blue background
  pcx.palette[3] = 0x60;   // cyan, magenta, white, bright
  DecodedImage image = DecodeBytes(DecodePcx, pcx.Bytes());
  EXPECT_EQ(Indices(image, 0), (std::vector<uint8_t>{0, 1, 2, 3}));
  EXPECT_EQ(image.bitmap.PaletteEntries(),
            (TPalette{RGBQuad(0, 0, 0xAA), RGBQuad(0x55, 0xFF, 0xFF), RGBQuad(0xFF, 0x55, 0xFF), RGBQuad(0xFF, 0xFF, 0xFF)}));

  pcx.palette[3] = 0x00;  // green, red, brown, dim
  EXPECT_EQ(DecodeBytes(DecodePcx, pcx.Bytes()).bitmap.PaletteEntries(),
            (TPalette{RGBQuad(0, 0, 0xAA), RGBQuad(0, 0xAA, 0), RGBQuad(0xAA, 0, 0), RGBQuad(0xAA, 0x55, 0)}));

  // Later writers store four plain colours.
  pcx.palette = std::vector<uint8_t>(48, 0);
  for (int i = 0; i < 12; ++i) pcx.palette[i] = uint8_t(10 * i);
  EXPECT_EQ(DecodeBytes(DecodePcx, pcx.Bytes()).bitmap.PaletteEntries(),
            (TPalette{RGBQuad(0, 10, 20), RGBQuad(30, 40, 50), RGBQuad(60, 70, 80), RGBQuad(90, 100, 110)}));
}

TEST(PcxDecoder, PlanesMakeTheIndexAndVersionThreeHasTheDefaultColours) {
  Pcx pcx;
  pcx.version = 3;
  pcx.bits = 1;
  pcx.planes = 3;
  pcx.width = 3;
  pcx.bytes_per_line = 1;
  pcx.palette = std::vector<uint8_t>(48, 7);  // ignored: version 3 has no palette
  pcx.data = {0xA0, 0x60, 0x20};             // planes of 101, 011, 001
  const DecodedImage image = DecodeBytes(DecodePcx, pcx.Bytes());
  EXPECT_EQ(Indices(image, 0), (std::vector<uint8_t>{1, 2, 7}));
  EXPECT_EQ(image.bitmap.PaletteEntries().size(), 8u);
  EXPECT_EQ(image.bitmap.PaletteEntries()[2], RGBQuad(0, 0xAA, 0));
  EXPECT_EQ(image.bitmap.PaletteEntries()[7], RGBQuad(0xAA, 0xAA, 0xAA));
}

TEST(PcxDecoder, RunsCrossLinesAndOddBytesPerLineArePadding) {
  Pcx pcx;
  pcx.width = 2;
  pcx.height = 2;
  pcx.bytes_per_line = 3;                  // one byte of padding on each line
  pcx.data = {0xC4, 5, 6, 0xC1, 0xC7};     // a run of four over both lines; 0xC7 as a literal needs a run
  DecodedImage image = DecodeBytes(DecodePcx, pcx.Bytes());
  EXPECT_EQ(Indices(image, 0), (std::vector<uint8_t>{5, 5}));
  EXPECT_EQ(Indices(image, 1), (std::vector<uint8_t>{5, 6}));
  EXPECT_EQ(image.bitmap.PaletteEntries()[6], RGBQuad(6, 6, 6));  // no palette at the end: grey ramp

  pcx.encoding = 0;  // raw
  pcx.data = {1, 2, 0, 3, 4, 0};
  image = DecodeBytes(DecodePcx, pcx.Bytes());
  EXPECT_EQ(Indices(image, 0), (std::vector<uint8_t>{1, 2}));
  EXPECT_EQ(Indices(image, 1), (std::vector<uint8_t>{3, 4}));
}

TEST(PcxDecoder, AFourthPlaneOfEightBitsIsAlpha) {
  Pcx pcx;
  pcx.planes = 4;
  pcx.width = 1;
  pcx.bytes_per_line = 1;
  pcx.encoding = 0;
  pcx.data = {10, 20, 30, 40};  // red, green, blue, alpha
  const DecodedImage image = DecodeBytes(DecodePcx, pcx.Bytes());
  ASSERT_TRUE(image.alpha);
  const uint8_t* p = image.bitmap.ScanLine(0);
  EXPECT_EQ(std::vector<uint8_t>(p, p + 4), (std::vector<uint8_t>{30, 20, 10, 40}));
}

TEST(PcxDecoder, BrokenFilesFailWithAClearMessage) {
  EXPECT_EQ(DecodeError(DecodePcx, ReadFileBytes(Fixture("pcx/pillow/bad/ossfuzz-4836216264589312.pcx"))),
            "PCX image: unsupported encoding 32");
  Pcx pcx;
  pcx.data = {1};
  EXPECT_EQ(DecodeError(DecodePcx, pcx.Bytes()), "PCX image: truncated file");
  pcx.bits = 3;
  EXPECT_EQ(DecodeError(DecodePcx, pcx.Bytes()), "PCX image: unsupported layout of 3 bits in 1 planes");
  pcx.bits = 8;
  pcx.bytes_per_line = 1;
  EXPECT_EQ(DecodeError(DecodePcx, pcx.Bytes()), "PCX image: too few bytes per line for the width");
  std::vector<uint8_t> bytes = pcx.Bytes();
  bytes[0] = 'P';
  EXPECT_EQ(DecodeError(DecodePcx, bytes), "PCX image: not a PCX file");
  EXPECT_EQ(DecodeError(DecodePcx, {0x0A, 5, 1}), "PCX image: truncated file");
  // Eight-bit pixels, but twelve bytes per line for 88 of them.
  EXPECT_EQ(DecodeError(DecodePcx, ReadFileBytes(Fixture("pcx/pillow/01r_00.pcx"))),
            "PCX image: too few bytes per line for the width");
  // A huge picture in a few bytes fails before its bitmap is made.
  pcx.width = 60000;
  pcx.height = 4000;
  pcx.bytes_per_line = 60000;
  pcx.data = std::vector<uint8_t>(1000, 0xFF);
  EXPECT_EQ(DecodeError(DecodePcx, pcx.Bytes()), "PCX image: truncated file");
}

TEST(PcxDecoder, DamagedCopiesNeverCrash) {
  for (const char* file : {"pcx/zigimg/test-bpp1.pcx", "pcx/zigimg/test-bpp8.pcx", "pcx/devil/rgb4.pcx"})
    ExpectDamageHandled(DecodePcx, ReadFileBytes(Fixture(file)));
}

TEST(PcxDecoder, EveryExtensionLoadsThroughTheRegistry) {
  ExpectLoadsUnderEveryExtension(ReadFileBytes(Fixture("pcx/imagemagick/input.pcx")), {"pcx", "pcc", "scr", "PCX"}, 70, 46);
}
