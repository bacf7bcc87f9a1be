/*
 * Tests DecodeAutodesk on Animator pictures built in memory by Cel. They check the expansion of
 * six-bit palette levels, the row order of the pixels, each error message, damaged copies and
 * loading through the registry. Each test starts from the default 2 x 2 Cel and changes only the
 * fields it needs. The expected messages are compared word for word.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codecs/decoders.h"
#include "support/decode.h"
#include "support/extension_load.h"
#include "support/pixels.h"

namespace {

// An Animator picture: the 32-byte header, 256 palette entries and the pixels.
struct Cel {
  uint16_t width = 2;
  uint16_t height = 2;
  uint8_t bits = 8;
  uint8_t compression = 0;
  std::vector<uint8_t> palette = std::vector<uint8_t>(768, 0);
  std::vector<uint8_t> pixels = {0, 1, 1, 0};

  // The pixel count is computed from width and height, not taken from `pixels`, so the header can
  // claim more pixels than follow. The default 2 x 2 cel claims 4 and is 32 + 768 + 4 = 804 bytes
  // long.
  std::vector<uint8_t> Bytes() const {
    const uint32_t bytes = uint32_t(width) * height;
    std::vector<uint8_t> out = {
        0x19, 0x91,        uint8_t(width), uint8_t(width >> 8), uint8_t(height),      uint8_t(height >> 8), 0, 0, 0, 0,
        bits, compression, uint8_t(bytes), uint8_t(bytes >> 8), uint8_t(bytes >> 16), uint8_t(bytes >> 24)};
    out.resize(32, 0);
    out.insert(out.end(), palette.begin(), palette.end());
    out.insert(out.end(), pixels.begin(), pixels.end());
    return out;
  }
};

}  // namespace

// Six-bit levels are widened: 63 gives 255, 32 gives 130 and 1 gives 4. Entry 1 is bytes 3 to 5
// and entry 2 is bytes 6 to 8, and the first stored row is row 0.
TEST(AutodeskDecoder, SixBitPaletteAndPixelsFromTheTopRow) {
  Cel cel;
  cel.width = 3;
  cel.pixels = {0, 1, 2, 2, 1, 0};
  cel.palette[3] = 63;
  cel.palette[4] = 32;
  cel.palette[8] = 1;
  const DecodedImage image = DecodeBytes(DecodeAutodesk, cel.Bytes());
  EXPECT_FALSE(image.alpha);
  EXPECT_EQ(image.bitmap.PixelFormat(), TPixelFormat::pf8bit);
  EXPECT_EQ(Row(image, 0), (std::vector<uint8_t>{0, 1, 2}));
  EXPECT_EQ(Row(image, 1), (std::vector<uint8_t>{2, 1, 0}));
  const TPalette& palette = image.bitmap.PaletteEntries();
  EXPECT_EQ(palette[0], RGBQuad(0, 0, 0));
  EXPECT_EQ(palette[1], RGBQuad(255, 130, 0));
  EXPECT_EQ(palette[2], RGBQuad(0, 0, 4));
}

// One level above 63 makes the palette read as eight-bit throughout, so green 32 stays 32 instead
// of becoming 130.
TEST(AutodeskDecoder, PalettesBeyondSixtyThreeAreFullLevels) {
  Cel cel;
  cel.palette[3] = 200;
  cel.palette[4] = 32;
  const DecodedImage image = DecodeBytes(DecodeAutodesk, cel.Bytes());
  EXPECT_EQ(image.bitmap.PaletteEntries()[1], RGBQuad(200, 32, 0));
}

TEST(AutodeskDecoder, BrokenFilesFailWithAClearMessage) {
  Cel cel;
  std::vector<uint8_t> bytes = cel.Bytes();
  bytes[1] = 0x95;  // Animator Pro's mark
  EXPECT_EQ(DecodeError(DecodeAutodesk, bytes), "Autodesk image: not an Animator picture");
  cel.bits = 1;
  EXPECT_EQ(DecodeError(DecodeAutodesk, cel.Bytes()), "Autodesk image: unsupported depth of 1 bits");
  cel.bits = 8;
  cel.compression = 1;
  EXPECT_EQ(DecodeError(DecodeAutodesk, cel.Bytes()), "Autodesk image: unsupported compression 1");
  cel.compression = 0;
  cel.width = 0;
  EXPECT_EQ(DecodeError(DecodeAutodesk, cel.Bytes()), "Autodesk image: invalid size 0x2");
  // Six pixels are claimed but the default four follow.
  cel.width = 3;  // four pixels for six
  EXPECT_EQ(DecodeError(DecodeAutodesk, cel.Bytes()), "Autodesk image: truncated file");
  // A 500-byte cut, which ends inside the palette, still reports the wrong mark first, so the mark
  // is checked before the length.
  EXPECT_EQ(DecodeError(DecodeAutodesk, std::vector<uint8_t>(bytes.begin(), bytes.begin() + 500)),
            "Autodesk image: not an Animator picture");
  bytes[1] = 0x91;
  EXPECT_EQ(DecodeError(DecodeAutodesk, std::vector<uint8_t>(bytes.begin(), bytes.begin() + 500)),
            "Autodesk image: truncated file");
}

TEST(AutodeskDecoder, DamagedCopiesNeverCrash) {
  Cel cel;
  cel.width = 40;
  cel.height = 30;
  cel.pixels.assign(1200, 0);
  // The pixel values wrap past 255. The palette levels `i % 64` all stay within six bits.
  for (size_t i = 0; i < cel.pixels.size(); ++i) cel.pixels[i] = uint8_t(i * 7);
  for (size_t i = 0; i < cel.palette.size(); ++i) cel.palette[i] = uint8_t(i % 64);
  ExpectDamageHandled(DecodeAutodesk, cel.Bytes());
}

TEST(AutodeskDecoder, EveryExtensionLoadsThroughTheRegistry) {
  Cel cel;
  // The upper-case spelling is listed too. 2, 2 is the size each load must give.
  ExpectLoadsUnderEveryExtension(cel.Bytes(), {"cel", "pic", "CEL"}, 2, 2);
}
