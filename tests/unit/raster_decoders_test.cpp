// What the everyday decoders make of particular files: the pixel formats they
// keep, transparency, the icon image chosen, truncated data, and the corners
// of the formats that fixtures do not show.
#include <gtest/gtest.h>

#include "codecs/bmp.h"
#include "codecs/decoders.h"
#include "support/decode.h"
#include "support/over_white.h"

namespace {

DecodedImage DecodeText(DecodeFunction decode, const std::string& text) {
  return DecodeBytes(decode, std::vector<uint8_t>(text.begin(), text.end()));
}

const uint8_t* Pixel(const RgbPicture& p, int x, int y) { return &p.rgb[(size_t(y) * p.width + x) * 3]; }

TEST(RasterDecoders, PaletteAndDirectFormatsAreKept) {
  const struct {
    DecodeFunction decode;
    const char* path;
    TPixelFormat format;
    bool alpha;
  } cases[] = {
      {DecodeBitmapFile, "bmp/bmpsuite/g/pal4.bmp", TPixelFormat::pf4bit, false},
      {DecodeBitmapFile, "bmp/bmpsuite/g/pal8rle.bmp", TPixelFormat::pf8bit, false},
      {DecodeBitmapFile, "bmp/bmpsuite/g/rgb16-565.bmp", TPixelFormat::pf16bit, false},
      {DecodeBitmapFile, "bmp/bmpsuite/g/rgb32.bmp", TPixelFormat::pf32bit, false},
      {DecodeBitmapFile, "bmp/bmpsuite/q/rgba32-1.bmp", TPixelFormat::pf32bit, true},
      {DecodePng, "png/pngsuite/basn3p04.png", TPixelFormat::pf4bit, false},
      {DecodePng, "png/pngsuite/basn0g16.png", TPixelFormat::pf8bit, false},
      {DecodePng, "png/pngsuite/basn2c08.png", TPixelFormat::pf24bit, false},
      {DecodePng, "png/pngsuite/tbrn2c08.png", TPixelFormat::pf32bit, true},
      {DecodeJpeg, "jpeg/pillow/hopper_gray.jpg", TPixelFormat::pf8bit, false},
      {DecodeGif, "gif/pillow/hopper.gif", TPixelFormat::pf8bit, false},
      {DecodeGif, "gif/pillow/transparent.gif", TPixelFormat::pf32bit, true},
      {DecodeTiff, "tiff/go/bw-packbits.tiff", TPixelFormat::pf1bit, false},
      {DecodeTiff, "tiff/libtiffpic/jello.tif", TPixelFormat::pf32bit, false},
      {DecodePnm, "pnm/imagemagick/input_p4.pbm", TPixelFormat::pf1bit, false},
  };
  for (const auto& c : cases) {
    const DecodedImage image = DecodeFixture(c.decode, c.path);
    EXPECT_EQ(image.bitmap.PixelFormat(), c.format) << c.path;
    EXPECT_EQ(image.alpha, c.alpha) << c.path;
  }
}

TEST(RasterDecoders, TheIconImageIsTheLargestUpToTheLargeIconSize) {
  const struct {
    const char* path;
    int side;
  } cases[] = {
      {"ico/pillow/python.ico", 32},           // 16, 32 and 48
      {"ico/pillow/pillow.ico", 32},           // 256 (PNG), 48, 32, 24 and 16
      {"ico/pillow/hopper_256x256.ico", 256},  // none fits: the first
      {"ico/image-rs/png-32bpp-alpha.ico", 32},
  };
  for (const auto& c : cases) {
    const DecodedImage image = DecodeFixture(DecodeIco, c.path);
    EXPECT_EQ(image.bitmap.Width(), c.side) << c.path;
    EXPECT_EQ(image.bitmap.Height(), c.side) << c.path;
    EXPECT_TRUE(image.alpha) << c.path;
  }
  // Where the AND mask is set the picture is transparent: white over white.
  const RgbPicture masked = OverWhite(DecodeFixture(DecodeIco, "ico/pillow/hopper_mask.ico"));
  EXPECT_EQ(Pixel(masked, 0, 0)[0] + Pixel(masked, 0, 0)[1] + Pixel(masked, 0, 0)[2], 3 * 255);
}

TEST(RasterDecoders, ACutJpegShowsTheRowsDecodedBeforeTheCut) {
  const std::vector<uint8_t> whole = ReadFileBytes(Fixture("jpeg/pillow/flower.jpg"));
  const RgbPicture full = OverWhite(DecodeBytes(DecodeJpeg, whole));
  const std::vector<uint8_t> half(whole.begin(), whole.begin() + std::ptrdiff_t(whole.size() / 2));
  const RgbPicture cut = OverWhite(DecodeBytes(DecodeJpeg, half));
  ASSERT_EQ(cut.width, full.width);
  ASSERT_EQ(cut.height, full.height);
  // The first rows are intact; libjpeg fills the rest in its own way.
  const size_t top = size_t(full.width) * 3 * 64;
  EXPECT_TRUE(std::equal(full.rgb.begin(), full.rgb.begin() + std::ptrdiff_t(top), cut.rgb.begin()));
  EXPECT_EQ(DecodeError(DecodeJpeg, std::vector<uint8_t>(whole.begin(), whole.begin() + 100)),
            "JPEG image: JPEG datastream contains no image");
}

TEST(RasterDecoders, PortableMapsReadCommentsPlainBitsAndSixteenBitSamples) {
  const DecodedImage grey = DecodeText(DecodePnm, "P2\n# a comment\n3 1 # another\n65535\n0 32768 65535\n");
  const RgbPicture g = OverWhite(grey);
  EXPECT_EQ(Pixel(g, 0, 0)[0], 0);
  EXPECT_EQ(Pixel(g, 1, 0)[0], 128);
  EXPECT_EQ(Pixel(g, 2, 0)[0], 255);
  // Plain PBM digits need no space between them; 1 is black.
  const RgbPicture bits = OverWhite(DecodeText(DecodePnm, "P1 4 1\n0110"));
  EXPECT_EQ(Pixel(bits, 0, 0)[0], 255);
  EXPECT_EQ(Pixel(bits, 1, 0)[0], 0);
  EXPECT_EQ(Pixel(bits, 3, 0)[0], 255);
  const RgbPicture colour = OverWhite(DecodeText(DecodePnm, std::string("P6 1 1 255\n", 11) + "\x10\x20\x30"));
  EXPECT_EQ(std::vector<uint8_t>(colour.rgb.begin(), colour.rgb.end()), (std::vector<uint8_t>{0x10, 0x20, 0x30}));
  EXPECT_EQ(DecodeError(DecodePnm, std::vector<uint8_t>{'P', '5', ' ', '2', ' ', '2', ' ', '9', '\n', 1}),
            "PNM image: the file holds too little data for a 2x2 image");
  EXPECT_EQ(DecodeError(DecodePnm, std::vector<uint8_t>{'P', '2', ' ', '1', ' ', '1', ' ', '0', ' ', '0'}),
            "PNM image: invalid maximum value");
}

TEST(RasterDecoders, RunLengthBitmapsFollowTheirEscapes) {
  // A 4 x 3 RLE8 bitmap, rows bottom-up: a run past the right edge (clipped),
  // an end of line, a delta of one right and one up (skipping the middle
  // row), an absolute run of three (padded to a word), then the end. Skipped
  // pixels are index 0.
  std::vector<uint8_t> file = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 14 + 40 + 16, 0, 0, 0};
  const uint8_t header[40] = {40, 0, 0, 0, 4, 0, 0, 0, 3, 0, 0, 0, 1, 0, 8, 0, 1, 0, 0, 0,
                              0,  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0};
  file.insert(file.end(), header, header + 40);
  const uint8_t palette[16] = {0, 0, 0, 0, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0};  // black, red, green, blue
  file.insert(file.end(), palette, palette + 16);
  const uint8_t runs[] = {6, 1, 0, 0, 0, 2, 1, 1, 0, 3, 2, 3, 1, 0, 0, 1};
  file.insert(file.end(), runs, runs + sizeof runs);
  const TBitmap b = DecodeBmp(file.data(), file.size());
  ASSERT_EQ(b.PixelFormat(), TPixelFormat::pf8bit);
  const uint8_t expected[3][4] = {{0, 2, 3, 1}, {0, 0, 0, 0}, {1, 1, 1, 1}};  // top row first
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(b.ScanLine(y)[x], expected[y][x]) << x << "," << y;
}

TEST(RasterDecoders, RawFaxPagesFindTheirWidth) {
  // Lines of 1728 pixels with one black pixel walking down the diagonal.
  const DecodedImage page = DecodeFixture(DecodeTiff, "fax/libtiff_miniswhite-1c-1b.fax");
  ASSERT_EQ(page.bitmap.Width(), 1728);
  ASSERT_EQ(page.bitmap.Height(), 1728);
  for (int y : {0, 1, 700, 1727}) {
    std::vector<uint8_t> row(1728 * 3);
    page.bitmap.ReadRowBGR(y, row.data());
    for (int x : {0, 1, 700, 1727}) EXPECT_EQ(row[3 * x], x == y ? 0 : 255) << x << "," << y;
  }
  // Group 4 pages carry no line length: the narrowest clean width is taken.
  EXPECT_EQ(DecodeFixture(DecodeTiff, "fax/go_bw-gopher_group4.fax").bitmap.Width(), 153);
  // Only a .fax name sends data that is no TIFF to the fax reader.
  const std::vector<uint8_t> g3 = ReadFileBytes(Fixture("fax/go_bw-gopher_group3.fax"));
  EXPECT_EQ(DecodeError(DecodeTiff, g3), "TIFF image: not a TIFF file");
}

}  // namespace
