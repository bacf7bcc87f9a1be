/*
 * Tests the GIF encoder against Pillow and against giflib. True-colour bitmaps are written with a
 * 256-entry palette: ten fixed colours at each end and up to 236 from an octree quantizer in the
 * middle, with Floyd-Steinberg diffusion for pictures that have more colours than that. Palette
 * bitmaps keep their own entries and indices. The byte-for-byte test rebuilds the expected file
 * with giflib from the same palette and indices, so any difference in the header, the colour table
 * or the line coding shows up.
 */
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "codecs/encoders.h"
#include "image/bitmapstuff.h"
#include "pixels/floyd_steinberg.h"
#include "pixels/octree_quantizer.h"
#include "platform/files.h"
#include "platform/pixel_rows.h"
#include "support/photo.h"
#include "support/readers.h"
#include "support/scratch.h"

namespace {

// The twenty static colours of the window system's default palette.
const std::vector<std::vector<int>> kFirstTen = {{0, 0, 0},       {128, 0, 0},    {0, 128, 0},   {128, 128, 0},
                                                 {0, 0, 128},     {128, 0, 128},  {0, 128, 128}, {192, 192, 192},
                                                 {192, 220, 192}, {166, 202, 240}};
const std::vector<std::vector<int>> kLastTen = {{255, 251, 240}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0},
                                                {0, 255, 0},     {255, 255, 0},   {0, 0, 255},     {255, 0, 255},
                                                {0, 255, 255},   {255, 255, 255}};

// count distinct colours in blocks, as a screenshot's flat areas.
PBitmap FewColours(int w, int h, int count) {
  // Blocks are 3 pixels wide and 2 tall, and each row of blocks is shifted by 7. For example, x =
  // 4, y = 3 gives (1 + 7) % count = 8. The third byte, 255 - k, keeps every k below 256 a
  // distinct colour.
  PBitmap b = CreateBitmap24(w, h);
  for (int y = 0; y < h; ++y) {
    uint8_t* row = b->ScanLine(y);
    for (int x = 0; x < w; ++x) {
      const int k = (x / 3 + (y / 2) * 7) % count;
      row[3 * x] = uint8_t(k * 37), row[3 * x + 1] = uint8_t(k * 11 + 3), row[3 * x + 2] = uint8_t(255 - k);
    }
  }
  return b;
}

}  // namespace

TEST(GifEncoder, PillowReadsTheFixedPaletteEntriesAndThePixels) {
  TSL_SKIP_WITHOUT_READERS();
  struct Case {
    const char* name;
    PBitmap bitmap;
    bool exact;
  };
  Case cases[] = {{"one-white", CreateBitmap24(1, 1), true},
                  {"few", FewColours(50, 40, 236), true},
                  {"rgb32", FewColours(20, 10, 30), true},
                  {"photo", Photo(160, 120), false}};
  // Converted to 32 bits after filling, so that the encoder's 32-bit input path is exercised with
  // colours known to be exact.
  cases[2].bitmap->SetPixelFormat(TPixelFormat::pf32bit);
  for (const Case& c : cases) {
    const std::string path = ScratchFile(std::string(c.name) + ".gif");
    WriteFileBytes(path, EncodeGif(*c.bitmap));
    std::string info;
    const RgbImage read = PillowDecode(path, &info);
    // Pillow must report a palette image, mode P.
    EXPECT_EQ(info.substr(0, 6), "GIF P ") << c.name;
    const auto palette = PillowPalette(path);
    // 256 entries: the ten fixed colours at each end, with the quantizer's colours between them.
    ASSERT_EQ(palette.size(), 256u) << c.name;
    EXPECT_EQ(std::vector<std::vector<int>>(palette.begin(), palette.begin() + 10), kFirstTen) << c.name;
    EXPECT_EQ(std::vector<std::vector<int>>(palette.end() - 10, palette.end()), kLastTen) << c.name;
    const RgbImage original = ToRgb(*c.bitmap);
    ASSERT_EQ(read.width, original.width) << c.name;
    if (c.exact) {
      // Up to 236 colours each get a leaf of their own: nothing to diffuse.
      EXPECT_TRUE(read.rgb == original.rgb) << c.name;
      continue;
    }
    // Grain on smooth waves needs more than 236 colours: diffusion trades a
    // few levels per pixel for keeping each channel's average.
    EXPECT_LT(MeanAbsoluteError(read, original), 12.0) << c.name;
    // Each channel's mean over all pixels must stay within one level of the original's, even where
    // single pixels differ after diffusion.
    for (int ch = 0; ch < 3; ++ch) {
      double a = 0, b = 0;
      for (size_t i = size_t(ch); i < read.rgb.size(); i += 3) a += read.rgb[i], b += original.rgb[i];
      EXPECT_NEAR(a / double(read.rgb.size() / 3), b / double(read.rgb.size() / 3), 1.0) << c.name << " channel " << ch;
    }
  }
}

TEST(GifEncoder, PaletteBitmapsKeepTheirOwnPaletteAndIndices) {
  TSL_SKIP_WITHOUT_READERS();
  for (TPixelFormat format : {TPixelFormat::pf1bit, TPixelFormat::pf4bit, TPixelFormat::pf8bit}) {
    PBitmap b = Photo(21, 9);
    b->SetPixelFormat(format);
    const std::string path = ScratchFile("palette" + std::to_string(b->BitsPerPixel()) + ".gif");
    WriteFileBytes(path, EncodeGif(*b));
    const RgbImage read = PillowDecode(path);
    const auto palette = PillowPalette(path);
    const TPalette& own = b->PaletteEntries();
    // The file's colour table may hold more entries than the bitmap's palette, so only the
    // bitmap's own entries are compared.
    ASSERT_GE(palette.size(), own.size());
    for (size_t i = 0; i < own.size(); ++i)
      EXPECT_EQ(palette[i], (std::vector<int>{own[i].Red, own[i].Green, own[i].Blue})) << i;
    EXPECT_TRUE(read.rgb == ToRgb(*b).rgb) << b->BitsPerPixel();
  }
}

// The same file, byte for byte, as giflib writes with its own line coder: the
// palette pictures' indices as they are, and the reduced ones through its
// palette and diffusion. Noise fills the code table many times over (clear
// codes, widths growing to 12 bits); flat and striped rows make long strings;
// the sizes end the data inside and exactly at the end of a sub-block.
TEST(GifEncoder, CodesAsGiflibsLineWriterDoes) {
  // Reference encoder: giflib writes through a callback that appends to the vector given as user
  // data. It uses a global table of 1 << bits colours, with entries beyond the given palette left
  // zero, and one non-interlaced image at the origin with no local table.
  auto giflib = [](const TBitmap& b, int bits, const TPalette& palette, const std::vector<uint8_t>& indices) {
    std::vector<uint8_t> out;
    int error = 0;
    GifFileType* gif = EGifOpen(
        &out,
        [](GifFileType* g, const GifByteType* data, int n) {
          auto* o = static_cast<std::vector<uint8_t>*>(g->UserData);
          o->insert(o->end(), data, data + n);
          return n;
        },
        &error);
    std::vector<GifColorType> colours(size_t(1) << bits);
    for (size_t i = 0; i < colours.size() && i < palette.size(); ++i)
      colours[i] = GifColorType{palette[i].Red, palette[i].Green, palette[i].Blue};
    ColorMapObject* map = GifMakeMapObject(int(colours.size()), colours.data());
    EGifPutScreenDesc(gif, b.Width(), b.Height(), bits, 0, map);
    GifFreeMapObject(map);
    EGifPutImageDesc(gif, 0, 0, b.Width(), b.Height(), false, nullptr);
    std::vector<uint8_t> line(size_t(b.Width()));
    for (int y = 0; y < b.Height(); ++y) {
      std::copy(indices.begin() + ptrdiff_t(y) * b.Width(), indices.begin() + ptrdiff_t(y + 1) * b.Width(),
                line.begin());
      EXPECT_EQ(EGifPutLine(gif, line.data(), b.Width()), GIF_OK);
    }
    EGifCloseFile(gif, &error);
    return out;
  };
  uint32_t seed = 17;
  for (int bits : {1, 4, 8})
    for (const auto& size : {std::pair<int, int>{1, 1}, {3, 2}, {512, 300}, {97, 31}, {640, 7}}) {
      TBitmap b;
      b.SetPixelFormat(bits == 1 ? TPixelFormat::pf1bit : bits == 4 ? TPixelFormat::pf4bit : TPixelFormat::pf8bit);
      b.SetSize(size.first, size.second);
      std::vector<uint8_t> indices;
      for (int y = 0; y < b.Height(); ++y) {
        uint8_t* row = b.ScanLine(y);
        for (int x = 0; x < b.Width(); ++x) {
          // Rows cycle by y % 3 through noise, runs of one index for each 9 pixels, and a constant
          // index of 7.
          const int index = y % 3 == 0 ? int(Noise(seed)) : y % 3 == 1 ? x / 9 : 7;
          // Packs the index into the row with the leftmost pixel in the highest bits. For 4 bits,
          // x = 1 gives per_byte 2 and shift 0, the low nibble. The old bits are cleared before
          // the new ones are set, and the mask turns 7 into 1 at one bit.
          const int value = index & ((1 << bits) - 1), per_byte = 8 / bits,
                    shift = (per_byte - 1 - x % per_byte) * bits;
          row[x / per_byte] = uint8_t((row[x / per_byte] & ~(((1 << bits) - 1) << shift)) | value << shift);
          indices.push_back(uint8_t(value));
        }
      }
      // The expected file uses giflib with the format's default palette and exactly the indices
      // written into the bitmap above.
      EXPECT_EQ(EncodeGif(b), giflib(b, bits, DefaultPalette(b.PixelFormat()), indices))
          << bits << " bits, " << size.first << "x" << size.second;
    }
  // The largest makes its rows on a second thread while the first codes them.
  for (const PBitmap& b : {Photo(333, 200), FewColours(64, 65, 40), Photo(700, 500)}) {
    std::vector<uint8_t> bgr(size_t(b->Width()) * 3);
    // Rebuilds the expected palette: every row of the picture is fed to an octree limited to 236
    // colours.
    OctreeQuantizer octree(236);
    for (int y = 0; y < b->Height(); ++y) {
      ReadRowBGR(*b, y, bgr.data());
      octree.AddRow(bgr.data(), b->Width());
    }
    TPalette palette(256);
    // The fixed colours fill entries 0 to 9 and 246 to 255. The octree's colours are copied in
    // from entry 10, into the 236 slots between.
    for (size_t i = 0; i < 10; ++i) {
      palette[i] = RGBQuad(uint8_t(kFirstTen[i][0]), uint8_t(kFirstTen[i][1]), uint8_t(kFirstTen[i][2]));
      palette[246 + i] = RGBQuad(uint8_t(kLastTen[i][0]), uint8_t(kLastTen[i][1]), uint8_t(kLastTen[i][2]));
    }
    const TPalette colours = octree.Colours();
    std::copy(colours.begin(), colours.end(), palette.begin() + 10);
    // The expected indices come from Floyd-Steinberg diffusion against this full 256-entry
    // palette.
    EXPECT_EQ(EncodeGif(*b), giflib(*b, 8, palette, DitherFloydSteinberg(*b, palette))) << b->Width();
  }
}
