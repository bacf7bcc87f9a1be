// The image a loaded file becomes, made from the decoder's own pixels: the
// same as drawing the decoded graphic onto a new white 24-bit bitmap, for
// every kind of decoded picture.
#include <gtest/gtest.h>

#include <cstring>

#include "codecs/decoders.h"
#include "image/bitmapstuff.h"
#include "platform/files.h"
#include "support/decode.h"
#include "support/fixtures.h"
#include "support/png_bytes.h"

namespace {

struct Case {
  DecodeFunction decode;
  const char* path;  // with what the decoder makes of it
};

const Case kCases[] = {
    {DecodeJpeg, "jpeg/pillow/hopper.jpg"},              // 24 bits
    {DecodeJpeg, "jpeg/pillow/hopper_gray.jpg"},         // 8-bit grey
    {DecodePng, "png/pngsuite/tbrn2c08.png"},            // 32 bits, alpha
    {DecodeBitmapFile, "bmp/bmpsuite/q/rgba32-1.bmp"},   // 32 bits, alpha, odd width
    {DecodeBitmapFile, "bmp/bmpsuite/g/rgb32.bmp"},      // 32 bits without alpha
    {DecodeTiff, "tiff/libtiffpic/jello.tif"},           // libtiff's RGBA reader, opaque
    {DecodeGif, "gif/pillow/transparent.gif"},           // palette turned 32 bits with alpha
    {DecodeGif, "gif/pillow/hopper.gif"},                // 8 bits
    {DecodePng, "png/pngsuite/basn3p04.png"},            // 4 bits
    {DecodeTiff, "tiff/go/bw-packbits.tiff"},            // 1 bit
    {DecodeBitmapFile, "bmp/bmpsuite/g/rgb16-565.bmp"},  // 16 bits
    {DecodeBitmapFile, "bmp/bmpsuite/g/pal8w125.bmp"},   // 8 bits, rows padded
};

TEST(LoadedImage, IsTheDecodedGraphicDrawnOverWhite) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.path);
    TDecodedGraphic graphic(c.decode);
    graphic.LoadFromFile(Fixture(c.path));
    const PBitmap expected = GraphicToBitmap24(&graphic, true);
    const TBitmap loaded = graphic.ReleaseBitmap24();
    EXPECT_TRUE(graphic.Empty());
    ASSERT_EQ(loaded.PixelFormat(), TPixelFormat::pf24bit);
    ASSERT_EQ(loaded.Width(), expected->Width());
    ASSERT_EQ(loaded.Height(), expected->Height());
    EXPECT_EQ(loaded.PaletteEntries(), expected->PaletteEntries());
    EXPECT_EQ(loaded.Transparent(), expected->Transparent());
    EXPECT_EQ(loaded.TransparentMode(), TTransparentMode::tmAuto);
    const size_t used = size_t(loaded.Width()) * 3;
    for (int y = 0; y < loaded.Height(); ++y) {
      ASSERT_EQ(std::memcmp(loaded.ScanLine(y), expected->ScanLine(y), used), 0) << "row " << y;
      for (size_t i = used; i < loaded.RowBytes(); ++i) ASSERT_EQ(loaded.ScanLine(y)[i], 0) << "padding of row " << y;
    }
  }
}

TEST(LoadedImage, ATwentyFourBitPictureIsHandedOverWithoutACopy) {
  TDecodedGraphic graphic(DecodeJpeg);
  graphic.LoadFromFile(Fixture("jpeg/pillow/hopper.jpg"));
  const uint8_t* decoded = graphic.Image().bitmap.ScanLine(0);
  const TBitmap loaded = graphic.ReleaseBitmap24();
  EXPECT_EQ(loaded.ScanLine(0), decoded);
}

// A PNG held in memory, as the clipboard hands one over, becomes exactly the
// image its file becomes, transparent pixels laid over white alike; damaged
// and hostile bytes fail with the decoder's message, the huge claim before
// anything is made for it.
TEST(LoadedImage, BytesBecomeWhatTheirFileBecomes) {
  for (const char* path : {"png/pngsuite/basn2c08.png", "png/pngsuite/basn6a08.png", "png/pngsuite/tbrn2c08.png",
                           "png/pngsuite/basn3p04.png"}) {
    SCOPED_TRACE(path);
    const std::vector<uint8_t> bytes = ReadFileBytes(Fixture(path));
    const PBitmap from_bytes = LoadBitmapFromBytes(DecodePng, bytes.data(), bytes.size());
    const PBitmap from_file = LoadBitmapFromFile(Fixture(path));
    ASSERT_EQ(from_bytes->PixelFormat(), TPixelFormat::pf24bit);
    ASSERT_EQ(from_bytes->Width(), from_file->Width());
    ASSERT_EQ(from_bytes->Height(), from_file->Height());
    EXPECT_EQ(from_bytes->PaletteEntries(), from_file->PaletteEntries());
    EXPECT_EQ(from_bytes->Transparent(), from_file->Transparent());
    for (int y = 0; y < from_bytes->Height(); ++y)
      ASSERT_EQ(std::memcmp(from_bytes->ScanLine(y), from_file->ScanLine(y), from_bytes->RowBytes()), 0) << "row " << y;
  }
  std::vector<uint8_t> cut = ReadFileBytes(Fixture("png/pngsuite/basn2c08.png"));
  cut.resize(cut.size() / 2);
  for (const std::vector<uint8_t>& bytes : {cut, std::vector<uint8_t>{'n', 'o', 't'}, TenBytePng(60000, 4000)}) {
    const std::string message = DecodeError(DecodePng, bytes);
    ASSERT_EQ(message.rfind("PNG image: ", 0), 0u) << message;
    try {
      LoadBitmapFromBytes(DecodePng, bytes.data(), bytes.size());
      ADD_FAILURE() << "loaded: " << message;
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), message);
    }
  }
}

}  // namespace
