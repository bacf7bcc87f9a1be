/*
 * Tests the PCX decoder against fixtures and against files built in memory, checking ImageMagick
 * agreement, palette entries, palette indices per row, and error messages. Pcx lays out the
 * 128-byte header with its data appended, and tests change single fields to reach one decoder path
 * at a time. PcxPicture fills the lines of a bits-and-planes layout and run-length encodes them.
 * Comparisons with ImageMagick need the same bytes on disk, so those tests write a scratch copy
 * and remove it afterwards.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "codecs/decoders.h"
#include "platform/files.h"
#include "support/decode.h"
#include "support/extension_load.h"
#include "support/magick.h"
#include "support/magick_convert.h"
#include "support/scratch.h"

namespace {

// A PCX file: the 128-byte header and the given (already encoded) data.
struct Pcx {
  // The defaults make a valid eight-bit, one-plane, run-length encoded 2x1 picture with two bytes
  // per line; the 48 palette bytes are sixteen three-byte colours.
  uint8_t version = 5;
  uint8_t encoding = 1;
  uint8_t bits = 8;
  uint8_t planes = 1;
  uint16_t width = 2;
  uint16_t height = 1;
  uint16_t bytes_per_line = 2;
  std::vector<uint8_t> palette = std::vector<uint8_t>(48, 0);
  std::vector<uint8_t> data;

  // Width and height are stored as their last index, little-endian at offsets 8 to 11 (37 wide
  // gives out[8] = 36, out[9] = 0). Offsets 4 to 7 stay zero, so the origin is 0,0. The palette
  // goes at 16, planes at 65 and bytes per line at 66 and 67.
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

// A run-length encoded 37 x 21 picture of `bits` bits in `planes` planes
// (a pattern with long runs), with sixteen colours in the header and, for
// eight bits in one plane, 256 colours at the end.
std::vector<uint8_t> PcxPicture(uint8_t bits, uint8_t planes, uint8_t version = 5) {
  Pcx pcx;
  pcx.version = version;
  pcx.bits = bits;
  pcx.planes = planes;
  pcx.width = 37;
  pcx.height = 21;
  // Bits per line are rounded up to a multiple of 16 to give an even byte count: 37 one-bit pixels
  // give (37 + 15) / 16 * 2 = 6 bytes, and 37 eight-bit pixels give 38 bytes, one of them padding.
  pcx.bytes_per_line = uint16_t((pcx.width * bits + 15) / 16 * 2);
  // Entry 0 becomes 5, 22, 39 and entry 1 becomes 56, 73, 90, the colours the one-bit test
  // expects.
  for (size_t i = 0; i < pcx.palette.size(); ++i) pcx.palette[i] = uint8_t(17 * i + 5);
  // One bit in four planes or four bits in one plane both give 16 indices; eight bits always gives
  // 256, whatever the planes.
  const int colours = bits == 8 ? 256 : 1 << (bits * planes);
  for (int y = 0; y < pcx.height; ++y) {
    std::vector<uint8_t> line(size_t(pcx.bytes_per_line) * planes, 0);
    for (int x = 0; x < pcx.width; ++x) {
      // The first 20 columns hold one index per row, giving long runs; further right the index
      // changes with x.
      const int index = (x < 20 ? y : x * 3 + y) % colours;
      for (int p = 0; p < planes; ++p) {
        // Eight-bit planes get distinct values (offset 80 per plane), a single packed plane gets
        // the index, and one-bit planes get bit p of the index.
        const int value = bits == 8 ? (index * 29 + p * 80) & 0xFF : planes == 1 ? index : index >> p & 1;
        const size_t bit = size_t(x) * bits;
        // Pixels are packed from the most significant bit: four bits at x = 1 give bit 4 and a
        // shift of 8 - 4 - 4 = 0, the low nibble.
        line[size_t(p) * pcx.bytes_per_line + bit / 8] |= uint8_t(value << (8 - bits - bit % 8));
      }
    }
    // Runs of up to 63; single bytes with the two top bits set need a run.
    for (size_t i = 0; i < line.size();) {
      size_t run = 1;
      while (i + run < line.size() && run < 63 && line[i + run] == line[i]) ++run;
      // Each line is encoded on its own, so no run crosses a line; the bytes 5, 5, 5, 0xC7 become
      // 0xC3 5 0xC1 0xC7.
      if (run > 1 || line[i] >= 0xC0) pcx.data.push_back(uint8_t(0xC0 | run));
      pcx.data.push_back(line[i]);
      i += run;
    }
  }
  // The trailing palette is the byte 0x0C followed by 768 colour bytes; i * 7 wraps modulo 256.
  if (bits == 8 && planes == 1) {
    pcx.data.push_back(0x0C);
    for (int i = 0; i < 768; ++i) pcx.data.push_back(uint8_t(i * 7));
  }
  return pcx.Bytes();
}

// Reads one byte per pixel, so it fits only bitmaps that hold one palette index per byte.
std::vector<uint8_t> Indices(const DecodedImage& image, int y) {
  const uint8_t* row = image.bitmap.ScanLine(y);
  return std::vector<uint8_t>(row, row + image.bitmap.Width());
}

}  // namespace

TEST(PcxDecoder, FixturesMatchImageMagick) {
  for (const char* file : {"pcx/pillow/odd_stride.pcx", "pcx/pillow/p_4_planes.pcx", "pcx/imagemagick/input.pcx"}) {
    SCOPED_TRACE(file);
    ExpectMatchesMagick(DecodeFixture(DecodePcx, file), Fixture(file), 0);
  }
}

// The version-2 case keeps the four-plane layout and changes only the header version.
TEST(PcxDecoder, EveryLayoutMatchesImageMagick) {
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"four-bits.pcx", PcxPicture(4, 1)},         {"four-planes.pcx", PcxPicture(1, 4)},
      {"four-planes-v2.pcx", PcxPicture(1, 4, 2)}, {"two-planes.pcx", PcxPicture(1, 2)},
      {"eight-bits.pcx", PcxPicture(8, 1)},        {"rgb.pcx", PcxPicture(8, 3)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = ScratchCopy(c.name, c.bytes);
    ExpectMatchesMagick(DecodeBytes(DecodePcx, c.bytes), path, 0);
    std::remove(path.c_str());
  }
}

TEST(PcxDecoder, OneBitPicturesShowOneAsTheSecondColour) {
  // ImageMagick shows one-bit pictures inverted; ours match its negation.
  const DecodedImage image = DecodeFixture(DecodePcx, "pcx/pillow/pil184.pcx");
  EXPECT_EQ(image.bitmap.PaletteEntries()[1], RGBQuad(255, 255, 255));
  ExpectMatchesMagick(image, MagickConverted(Fixture("pcx/pillow/pil184.pcx"), "-negate"), 0);
  // Colours given in the header are taken.
  const DecodedImage coloured = DecodeBytes(DecodePcx, PcxPicture(1, 1));
  EXPECT_EQ(coloured.bitmap.PaletteEntries()[0], RGBQuad(5, 22, 39));
  EXPECT_EQ(coloured.bitmap.PaletteEntries()[1], RGBQuad(56, 73, 90));
}

// Two bits in one plane: 0x1B is 00 01 10 11, and the second byte pads the line to bytes_per_line.
TEST(PcxDecoder, CgaPicturesTakeTheirFourColours) {
  Pcx pcx;
  pcx.bits = 2;
  pcx.width = 4;
  pcx.bytes_per_line = 2;
  pcx.data = {0x1B, 0x00};  // indices 0, 1, 2, 3
  pcx.palette[0] = 0x10;    // blue background
  pcx.palette[3] = 0x60;    // cyan, magenta, white, bright
  DecodedImage image = DecodeBytes(DecodePcx, pcx.Bytes());
  EXPECT_EQ(Indices(image, 0), (std::vector<uint8_t>{0, 1, 2, 3}));
  EXPECT_EQ(image.bitmap.PaletteEntries(), (TPalette{RGBQuad(0, 0, 0xAA), RGBQuad(0x55, 0xFF, 0xFF),
                                                     RGBQuad(0xFF, 0x55, 0xFF), RGBQuad(0xFF, 0xFF, 0xFF)}));

  pcx.palette[3] = 0x00;  // green, red, brown, dim
  EXPECT_EQ(DecodeBytes(DecodePcx, pcx.Bytes()).bitmap.PaletteEntries(),
            (TPalette{RGBQuad(0, 0, 0xAA), RGBQuad(0, 0xAA, 0), RGBQuad(0xAA, 0, 0), RGBQuad(0xAA, 0x55, 0)}));

  // Later writers store four plain colours.
  pcx.palette = std::vector<uint8_t>(48, 0);
  // The first twelve palette bytes become 0, 10, ... 110, and the expected colours are those bytes
  // taken three at a time.
  for (int i = 0; i < 12; ++i) pcx.palette[i] = uint8_t(10 * i);
  EXPECT_EQ(DecodeBytes(DecodePcx, pcx.Bytes()).bitmap.PaletteEntries(),
            (TPalette{RGBQuad(0, 10, 20), RGBQuad(30, 40, 50), RGBQuad(60, 70, 80), RGBQuad(90, 100, 110)}));
}

// Plane p supplies bit p of the index. From the data, pixel 0 has bits 1, 0, 0 (index 1), pixel 1
// has 0, 1, 0 (index 2) and pixel 2 has 1, 1, 1 (index 7). Three planes allow eight entries.
TEST(PcxDecoder, PlanesMakeTheIndexAndVersionThreeHasTheDefaultColours) {
  Pcx pcx;
  pcx.version = 3;
  pcx.bits = 1;
  pcx.planes = 3;
  pcx.width = 3;
  pcx.bytes_per_line = 1;
  pcx.palette = std::vector<uint8_t>(48, 7);  // ignored: version 3 has no palette
  pcx.data = {0xA0, 0x60, 0x20};              // planes of 101, 011, 001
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
  pcx.bytes_per_line = 3;               // one byte of padding on each line
  pcx.data = {0xC4, 5, 6, 0xC1, 0xC7};  // a run of four over both lines; 0xC7 as a literal needs a run
  DecodedImage image = DecodeBytes(DecodePcx, pcx.Bytes());
  EXPECT_EQ(Indices(image, 0), (std::vector<uint8_t>{5, 5}));
  EXPECT_EQ(Indices(image, 1), (std::vector<uint8_t>{5, 6}));
  EXPECT_EQ(image.bitmap.PaletteEntries()[6], RGBQuad(6, 6, 6));  // no palette at the end: grey ramp

  // Raw data is copied as is; the third byte of each line is the padding.
  pcx.encoding = 0;  // raw
  pcx.data = {1, 2, 0, 3, 4, 0};
  image = DecodeBytes(DecodePcx, pcx.Bytes());
  EXPECT_EQ(Indices(image, 0), (std::vector<uint8_t>{1, 2}));
  EXPECT_EQ(Indices(image, 1), (std::vector<uint8_t>{3, 4}));
}

// Four eight-bit planes read as red, green, blue and alpha; the bitmap stores them as blue, green,
// red, alpha.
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
  // One data byte against the 2 x 2 bytes the header implies.
  pcx.data = {1};
  EXPECT_EQ(DecodeError(DecodePcx, pcx.Bytes()), "PCX image: the file holds too little data for a 2x1 image");
  pcx.bits = 3;
  EXPECT_EQ(DecodeError(DecodePcx, pcx.Bytes()), "PCX image: unsupported layout of 3 bits in 1 planes");
  pcx.bits = 8;
  // Two eight-bit pixels need two bytes per line.
  pcx.bytes_per_line = 1;
  EXPECT_EQ(DecodeError(DecodePcx, pcx.Bytes()), "PCX image: too few bytes per line for the width");
  std::vector<uint8_t> bytes = pcx.Bytes();
  bytes[0] = 'P';
  EXPECT_EQ(DecodeError(DecodePcx, bytes), "PCX image: not a PCX file");
  // Three bytes are shorter than the 128-byte header.
  EXPECT_EQ(DecodeError(DecodePcx, {0x0A, 5, 1}), "PCX image: truncated file");
  // Eight-bit pixels, but twelve bytes per line for 88 of them.
  EXPECT_EQ(DecodeError(DecodePcx, ReadFileBytes(Fixture("pcx/pillow/01r_00.pcx"))),
            "PCX image: too few bytes per line for the width");
  // A huge picture in a few bytes fails before its bitmap is made.
  pcx.width = 60000;
  // The 1000 bytes are 500 pairs, each a run of 63, so they unpack to at most 31,500 bytes against
  // the 60000 x 4000 bytes this header implies.
  pcx.height = 4000;
  pcx.bytes_per_line = 60000;
  pcx.data = std::vector<uint8_t>(1000, 0xFF);
  EXPECT_EQ(DecodeError(DecodePcx, pcx.Bytes()), "PCX image: the file holds too little data for a 60000x4000 image");
}

// One-bit, eight-bit with the trailing palette, and four-plane files each reach a different
// decoding path.
TEST(PcxDecoder, DamagedCopiesNeverCrash) {
  for (const std::vector<uint8_t>& bytes : {PcxPicture(1, 1), PcxPicture(8, 1), PcxPicture(1, 4)})
    ExpectDamageHandled(DecodePcx, bytes);
}

// The upper-case extension is included, so the registry lookup ignores case; the fixture is 70x46.
TEST(PcxDecoder, EveryExtensionLoadsThroughTheRegistry) {
  ExpectLoadsUnderEveryExtension(ReadFileBytes(Fixture("pcx/imagemagick/input.pcx")), {"pcx", "pcc", "scr", "PCX"}, 70,
                                 46);
}
