#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "codecs/decoders.h"
#include "platform/files.h"
#include "support/decode.h"
#include "support/extension_load.h"
#include "support/magick.h"
#include "support/scratch.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr size_t kBase = 0x30000;

struct Ycc {
  uint8_t y, c1, c2;
};

// An image pac holding only the base resolution, rotated by `turns`; `at`
// gives each pixel's luma and, on even rows and columns, the chroma.
Bytes MakePcd(int turns, Ycc (*at)(int x, int y)) {
  Bytes file(kBase + 768 * 512 * 3 / 2, 0);
  std::memcpy(file.data() + 0x800, "PCD_IPI", 7);
  file[0xE02] = uint8_t(turns);
  for (int pair = 0; pair < 256; ++pair) {
    uint8_t* p = file.data() + kBase + size_t(pair) * 2304;
    for (int x = 0; x < 768; ++x) {
      p[x] = at(x, 2 * pair).y;
      p[768 + x] = at(x, 2 * pair + 1).y;
    }
    for (int x = 0; x < 384; ++x) {
      p[1536 + x] = at(2 * x, 2 * pair).c1;
      p[1920 + x] = at(2 * x, 2 * pair).c2;
    }
  }
  return file;
}

// Dark and neutral everywhere but a bright block in the stored top-left corner.
Ycc Corner(int x, int y) { return {uint8_t(x < 8 && y < 4 ? 180 : 20), 156, 137}; }

int Red(const DecodedImage& image, int x, int y) {
  std::vector<uint8_t> row(size_t(image.bitmap.Width()) * 3);
  image.bitmap.ReadRowBGR(y, row.data());
  return row[3 * size_t(x) + 2];
}

}  // namespace

// ImageMagick maps the whole PhotoYCC range (up to 1.3584 times white) into
// 0-255, where the display conversion clips above white; scaled back, its
// colours must match ours.
constexpr double kMagickRange = 1.3584;

TEST(PcdDecoder, ReadsTheBaseImageLikeImageMagick) {
  const DecodedImage image = DecodeFixture(DecodePcd, "pcd/pillow/hopper.pcd");
  EXPECT_EQ(image.bitmap.Width(), 768);
  EXPECT_EQ(image.bitmap.Height(), 512);
  EXPECT_EQ(image.bitmap.PixelFormat(), TPixelFormat::pf24bit);
  ExpectMatchesMagick(image, Fixture("pcd/pillow/hopper.pcd"), 3, -1, kMagickRange);
  ExpectLoadsUnderEveryExtension(ReadFileBytes(Fixture("pcd/pillow/hopper.pcd")), {"pcd"}, 768, 512);
}

// Luma 0, 100 and 188 with neutral chroma; then a strongly red and a strongly blue chroma.
const struct {
  Ycc ycc;
  int r, g, b;
} kColours[] = {{{0, 156, 137}, 0, 0, 0},
                {{100, 156, 137}, 136, 136, 136},
                {{188, 156, 137}, 255, 255, 255},
                {{100, 156, 200}, 251, 77, 136},
                {{100, 200, 137}, 136, 117, 233}};

TEST(PcdDecoder, ConvertsPhotoYccForDisplay) {
  // Each colour fills a band of 16 rows.
  const DecodedImage image =
      DecodeBytes(DecodePcd, MakePcd(0, [](int, int y) { return kColours[std::min(y / 16, 4)].ycc; }));
  std::vector<uint8_t> row(768 * 3);
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    image.bitmap.ReadRowBGR(16 * i + 8, row.data());
    EXPECT_EQ(row[302], kColours[i].r);
    EXPECT_EQ(row[301], kColours[i].g);
    EXPECT_EQ(row[300], kColours[i].b);
  }
}

TEST(PcdDecoder, TurnsPortraitImagesUpright) {
  // Where the stored top-left corner ends up; the upside-down code is not
  // honoured (nor by other readers).
  const struct {
    int turns, width, height, x, y;
  } cases[] = {{0, 768, 512, 0, 0}, {1, 512, 768, 0, 767}, {2, 768, 512, 0, 0}, {3, 512, 768, 511, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.turns);
    const Bytes file = MakePcd(c.turns, Corner);
    const DecodedImage image = DecodeBytes(DecodePcd, file);
    ASSERT_EQ(image.bitmap.Width(), c.width);
    ASSERT_EQ(image.bitmap.Height(), c.height);
    EXPECT_EQ(Red(image, c.x, c.y), 245);
    EXPECT_EQ(Red(image, c.width / 2, c.height / 2), 27);
    const std::string path = ScratchFile("turned.pcd");
    WriteFileBytes(path, file);
    ExpectMatchesMagick(image, path, 2, -1, kMagickRange);
    std::remove(path.c_str());
  }
}

TEST(PcdDecoder, BrokenFilesFailWithAClearMessage) {
  Bytes file = MakePcd(0, Corner);
  Bytes cut(file.begin(), file.end() - 1);
  EXPECT_EQ(DecodeError(DecodePcd, cut), "Kodak Photo-CD image: truncated file");
  // Every byte of the base image is a valid sample; only the header can be wrong.
  const Bytes header(file.begin(), file.begin() + 0x900);
  EXPECT_EQ(DecodeError(DecodePcd, header), "Kodak Photo-CD image: truncated file");
  file[0x801] = 'X';
  EXPECT_EQ(DecodeError(DecodePcd, file), "Kodak Photo-CD image: not a Photo-CD image pac");
  EXPECT_EQ(DecodeError(DecodePcd, Bytes(100, 0)), "Kodak Photo-CD image: not a Photo-CD image pac");
}
