/*
 * Checks the Photoshop reader on sample files and on files built in memory. Psd::Bytes lays out a
 * file from its fields and planar channels: the header, three length-prefixed sections (mode data,
 * resources, layers), then the image data, raw or PackBits-packed. PackBits, LayerCount and
 * Resource fill in those parts. Each test changes one field and checks the pixels, the format, the
 * transparency or the exact error text through DecodeBytes and DecodeError.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "codecs/byte_writer.h"
#include "codecs/decoders.h"
#include "platform/files.h"
#include "support/decode.h"
#include "support/extension_load.h"
#include "support/magick.h"
#include "support/pixels.h"

namespace {

// Writes a section as a big-endian 32-bit length followed by its bytes; an empty block is four
// zero bytes.
void PutBlock(std::vector<uint8_t>& out, const std::vector<uint8_t>& block) {
  PutBE32(out, uint32_t(block.size()));
  out.insert(out.end(), block.begin(), block.end());
}

// PackBits: runs of three or more repeat, everything else is literal.
std::vector<uint8_t> PackBits(const uint8_t* row, size_t n) {
  std::vector<uint8_t> out;
  size_t i = 0;
  while (i < n) {
    size_t run = 1;
    while (i + run < n && run < 128 && row[i + run] == row[i]) ++run;
    if (run >= 3) {
      // The repeat count byte is 257 - run: a run of 3 gives 254, read as signed -2, which means 1
      // - (-2) = 3 copies.
      out.push_back(uint8_t(257 - run));
      out.push_back(row[i]);
      i += run;
      continue;
    }
    // A literal grows until it holds 128 bytes or the next three bytes are equal, which leaves a
    // run of three for the next pass.
    const size_t start = i;
    while (i < n && i - start < 128 && !(i + 2 < n && row[i] == row[i + 1] && row[i] == row[i + 2])) ++i;
    // The literal count byte is the length minus one: 0 to 127 for 1 to 128 bytes.
    out.push_back(uint8_t(i - start - 1));
    out.insert(out.end(), row + start, row + i);
  }
  return out;
}

// A Photoshop file written from planar channels, each `height` rows.
struct Psd {
  // The defaults make a 3x2, 8-bit file in colour mode 3, the mode the RGB tests use.
  int width = 3;
  int height = 2;
  int depth = 8;
  int mode = 3;
  // One plane per channel, each holding height rows of (width * depth + 7) / 8 bytes.
  std::vector<std::vector<uint8_t>> channels;
  std::vector<uint8_t> mode_data;
  std::vector<uint8_t> resources;
  std::vector<uint8_t> layers;
  // Chooses PackBits rows instead of raw planes.
  bool rle = false;

  std::vector<uint8_t> Bytes() const {
    // Signature, version 1 and six zero bytes.
    std::vector<uint8_t> out = {'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0};
    PutBE16(out, uint32_t(channels.size()));
    PutBE32(out, uint32_t(height));
    PutBE32(out, uint32_t(width));
    PutBE16(out, uint32_t(depth));
    PutBE16(out, uint32_t(mode));
    PutBlock(out, mode_data);
    PutBlock(out, resources);
    PutBlock(out, layers);
    // The compression field: 0 for raw, 1 for PackBits.
    PutBE16(out, rle ? 1 : 0);
    const size_t row_bytes = (size_t(width) * size_t(depth) + 7) / 8;
    if (!rle) {
      for (const auto& c : channels) out.insert(out.end(), c.begin(), c.end());
      return out;
    }
    // In the packed layout every row's 16-bit byte count comes first, channel by channel, then all
    // packed rows in the same order, so the counts must be written before any row data.
    std::vector<std::vector<uint8_t>> packed;
    for (const auto& c : channels)
      for (int y = 0; y < height; ++y) {
        packed.push_back(PackBits(c.data() + size_t(y) * row_bytes, row_bytes));
        PutBE16(out, uint32_t(packed.back().size()));
      }
    for (const auto& p : packed) out.insert(out.end(), p.begin(), p.end());
    return out;
  }
};

// A layer section whose layer count is `count` (negative: the merged image's
// first extra channel is its transparency).
std::vector<uint8_t> LayerCount(int16_t count) {
  std::vector<uint8_t> info;
  // The layer info holds only the signed count, written as its 16-bit two's complement.
  PutBE16(info, uint16_t(count));
  std::vector<uint8_t> out;
  PutBlock(out, info);
  PutBE32(out, 0);  // global layer mask
  return out;
}

// One image resource: signature, 16-bit id, an empty name, then the length-prefixed value, padded
// to even length.
std::vector<uint8_t> Resource(uint16_t id, const std::vector<uint8_t>& value) {
  std::vector<uint8_t> out = {'8', 'B', 'I', 'M'};
  PutBE16(out, id);
  out.push_back(0);  // empty name, padded to two bytes
  out.push_back(0);
  PutBlock(out, value);
  if (value.size() % 2) out.push_back(0);
  return out;
}

// Three-by-two RGB planes with a repeated run in the first row.
Psd RgbPicture() {
  Psd psd;
  psd.channels = {{10, 10, 10, 40, 50, 60}, {1, 2, 3, 4, 5, 6}, {200, 201, 202, 203, 204, 205}};
  return psd;
}

}  // namespace

// ImageMagick cannot read the indexed files, and composes the layers where
// the file's own merged image was saved without them.
TEST(PsdDecoder, ReadsTheMergedImageOfRealFilesLikeImageMagick) {
  // The size, pixel format and transparency each sample is expected to decode to.
  const struct {
    const char* path;
    int width, height;
    TPixelFormat format;
    bool alpha;
    bool magick;  // ImageMagick reads the stored merged image
  } cases[] = {
      {"psd/psd-tools/4x4_1bit_bitmap.psd", 4, 4, TPixelFormat::pf1bit, false, true},
      {"psd/psd-tools/4x4_8bit_grayscale.psd", 4, 4, TPixelFormat::pf8bit, false, true},
      {"psd/psd-tools/4x4_16bit_grayscale.psd", 4, 4, TPixelFormat::pf8bit, false, true},
      {"psd/psd-tools/4x4_8bit_duotone.psd", 4, 4, TPixelFormat::pf8bit, false, true},
      {"psd/psd-tools/4x4_8bit_index_color.psd", 4, 4, TPixelFormat::pf32bit, true, false},
      {"psd/psd-tools/4x4_8bit_rgb.psd", 4, 4, TPixelFormat::pf24bit, false, true},
      {"psd/psd-tools/4x4_8bit_rgba.psd", 4, 4, TPixelFormat::pf24bit, false, true},
      {"psd/psd-tools/4x4_16bit_rgb.psd", 4, 4, TPixelFormat::pf24bit, false, true},
      {"psd/psd-tools/16bit5x5.psd", 5, 5, TPixelFormat::pf24bit, false, true},
      {"psd/psd-tools/4x4_16bit_multichannel.psd", 4, 4, TPixelFormat::pf24bit, false, true},
      {"psd/psd-tools/4x4_8bit_cmyk.psd", 4, 4, TPixelFormat::pf24bit, false, true},
      {"psd/imagemagick/input.psd", 70, 46, TPixelFormat::pf24bit, false, true},
      {"psd/pillow/hopper.psd", 128, 128, TPixelFormat::pf24bit, false, true},
      {"psd/pillow/hopper_merged.psd", 128, 128, TPixelFormat::pf24bit, false, true},
      {"psd/pillow/five_channels.psd", 1, 1, TPixelFormat::pf24bit, false, true},
      {"psd/pillow/rgba.psd", 100, 100, TPixelFormat::pf32bit, true, true},
      {"psd/pillow/negative_layer_count.psd", 100, 100, TPixelFormat::pf32bit, true, true},
      {"psd/pillow/negative_top_left_layer.psd", 100, 100, TPixelFormat::pf32bit, true, true},
      {"psd/psd-tools/transparentbg-gimp.psd", 40, 40, TPixelFormat::pf32bit, true, true},
      {"psd/psd-tools/cactus_top.psd", 16, 16, TPixelFormat::pf24bit, false, true},
      {"psd/psd-tools/1layer.psd", 101, 55, TPixelFormat::pf24bit, false, true},
      {"psd/psd-tools/2layers.psd", 101, 55, TPixelFormat::pf24bit, false, true},
      {"psd/psd-tools/group.psd", 100, 200, TPixelFormat::pf24bit, false, true},
      {"psd/psd-tools/hidden-layer.psd", 100, 150, TPixelFormat::pf24bit, false, true},
      {"psd/psd-tools/pixel-layer.psd", 32, 32, TPixelFormat::pf24bit, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const DecodedImage image = DecodeFixture(DecodePsd, c.path);
    EXPECT_EQ(image.bitmap.Width(), c.width);
    EXPECT_EQ(image.bitmap.Height(), c.height);
    EXPECT_EQ(image.bitmap.PixelFormat(), c.format);
    EXPECT_EQ(image.alpha, c.alpha);
    if (c.magick) ExpectMatchesMagick(image, Fixture(c.path), 1);
  }
  // The indexed sample's colours come from its colour table: blue, purple,
  // red and orange along its top row.
  const DecodedImage indexed = DecodeFixture(DecodePsd, "psd/psd-tools/4x4_8bit_index_color.psd");
  ExpectPixel(indexed, 0, 0, {10, 0, 178, 255});
  ExpectPixel(indexed, 1, 0, {132, 0, 89, 255});
  ExpectPixel(indexed, 3, 0, {255, 126, 0, 255});
}

TEST(PsdDecoder, RawAndPackBitsRowsGiveTheSamePixels) {
  Psd psd = RgbPicture();
  // The same planes packed: the first red row, 10, 10, 10, becomes one repeat, so the repeat and
  // literal paths both run.
  const DecodedImage raw = DecodeBytes(DecodePsd, psd.Bytes());
  psd.rle = true;
  const DecodedImage packed = DecodeBytes(DecodePsd, psd.Bytes());
  // Pixel i sits at (i % 3, i / 3) and takes red, green and blue from the three planes at the same
  // offset.
  const Rgba want[6] = {{10, 1, 200, 255}, {10, 2, 201, 255}, {10, 3, 202, 255},
                        {40, 4, 203, 255}, {50, 5, 204, 255}, {60, 6, 205, 255}};
  for (int i = 0; i < 6; ++i) {
    ExpectPixel(raw, i % 3, i / 3, want[i]);
    ExpectPixel(packed, i % 3, i / 3, want[i]);
  }
}

TEST(PsdDecoder, SixteenBitSamplesAreRoundedToEightBits) {
  Psd psd;
  // Mode 1 with one channel; the expected pixels show it read as grey.
  psd.mode = 1;
  psd.depth = 16;
  psd.width = 4;
  psd.height = 1;
  // Each pair is one big-endian sample; 0x8080 must give 128 and 0x0100 must give 1.
  psd.channels = {{0x00, 0x00, 0xFF, 0xFF, 0x80, 0x80, 0x01, 0x00}};
  const DecodedImage image = DecodeBytes(DecodePsd, psd.Bytes());
  ExpectPixel(image, 0, 0, {0, 0, 0, 255});
  ExpectPixel(image, 1, 0, {255, 255, 255, 255});
  ExpectPixel(image, 2, 0, {128, 128, 128, 255});
  ExpectPixel(image, 3, 0, {1, 1, 1, 255});
}

TEST(PsdDecoder, CmykAndLabBecomeRgb) {
  Psd cmyk;
  cmyk.mode = 4;
  cmyk.width = 3;
  cmyk.height = 1;
  // Stored as 255 minus the ink: no ink, full cyan, half black.
  cmyk.channels = {{255, 0, 255}, {255, 255, 255}, {255, 255, 255}, {255, 255, 128}};
  const DecodedImage rgb = DecodeBytes(DecodePsd, cmyk.Bytes());
  ExpectPixel(rgb, 0, 0, {255, 255, 255, 255});
  // Full cyan leaves red at 0, and half black (stored 128) gives grey 128.
  ExpectPixel(rgb, 1, 0, {0, 255, 255, 255});
  ExpectPixel(rgb, 2, 0, {128, 128, 128, 255});

  Psd lab;
  lab.mode = 9;
  lab.width = 4;
  lab.height = 1;
  // White, black, and sRGB red and blue in D50 L*a*b* (L scaled to 0-255, a and b offset by 128).
  lab.channels = {{255, 0, 138, 75}, {128, 128, 209, 196}, {128, 128, 198, 16}};
  const DecodedImage converted = DecodeBytes(DecodePsd, lab.Bytes());
  ExpectPixel(converted, 0, 0, {255, 255, 255, 255});
  ExpectPixel(converted, 1, 0, {0, 0, 0, 255});
  ExpectPixel(converted, 2, 0, {255, 0, 0, 255}, 2);
  ExpectPixel(converted, 3, 0, {0, 0, 255, 255}, 2);
}

TEST(PsdDecoder, ExtraChannelsAreTransparencyOnlyWhenTheLayerCountIsNegative) {
  Psd psd = RgbPicture();
  // A fourth plane after red, green and blue.
  psd.channels.push_back({0, 64, 128, 192, 255, 255});
  // With a positive count the extra plane is ignored and the image stays 24-bit.
  psd.layers = LayerCount(3);
  const DecodedImage opaque = DecodeBytes(DecodePsd, psd.Bytes());
  EXPECT_FALSE(opaque.alpha);
  EXPECT_EQ(opaque.bitmap.PixelFormat(), TPixelFormat::pf24bit);

  // With count -3 the fourth plane becomes alpha: pixel (1,0) takes its second byte, 64, and (0,1)
  // its fourth, 192.
  psd.layers = LayerCount(-3);
  const DecodedImage transparent = DecodeBytes(DecodePsd, psd.Bytes());
  ASSERT_TRUE(transparent.alpha);
  ExpectPixel(transparent, 1, 0, {10, 2, 201, 64});
  ExpectPixel(transparent, 0, 1, {40, 4, 203, 192});
}

TEST(PsdDecoder, IndexedImagesUseTheirColourTableAndTransparencyIndex) {
  Psd psd;
  psd.mode = 2;
  psd.width = 3;
  psd.height = 1;
  psd.channels = {{0, 1, 2}};
  // 768 bytes of colour table: 256 reds, then 256 greens, then 256 blues.
  psd.mode_data.assign(768, 0);
  for (int i = 0; i < 3; ++i) {
    psd.mode_data[size_t(i)] = uint8_t(10 + i);        // red
    psd.mode_data[size_t(256 + i)] = uint8_t(20 + i);  // green
    psd.mode_data[size_t(512 + i)] = uint8_t(30 + i);  // blue
  }
  const DecodedImage plain = DecodeBytes(DecodePsd, psd.Bytes());
  EXPECT_EQ(plain.bitmap.PixelFormat(), TPixelFormat::pf8bit);
  ExpectPixel(plain, 2, 0, {12, 22, 32, 255});

  // Resource 1047 holding the big-endian value 1 makes the pixel with index 1 transparent, while
  // indices 0 and 2 stay opaque.
  psd.resources = Resource(1047, {0, 1});
  const DecodedImage keyed = DecodeBytes(DecodePsd, psd.Bytes());
  ASSERT_TRUE(keyed.alpha);
  ExpectPixel(keyed, 0, 0, {10, 20, 30, 255});
  EXPECT_EQ(At(keyed, 1, 0).a, 0);
  ExpectPixel(keyed, 2, 0, {12, 22, 32, 255});
}

TEST(PsdDecoder, BrokenAndUnsupportedFilesFailWithAClearMessage) {
  Psd psd = RgbPicture();
  std::vector<uint8_t> bytes = psd.Bytes();
  // A wrong first signature byte.
  bytes[0] = 'X';
  EXPECT_EQ(DecodeError(DecodePsd, bytes), "Photoshop image: not a Photoshop file");

  // A width of 70000 is refused as an invalid size.
  psd.width = 70000;
  EXPECT_EQ(DecodeError(DecodePsd, psd.Bytes()), "Photoshop image: invalid size 70000x2");

  psd = RgbPicture();
  bytes = psd.Bytes();
  // One byte short of the last raw row.
  bytes.resize(bytes.size() - 1);
  EXPECT_EQ(DecodeError(DecodePsd, bytes), "Photoshop image: the file holds too little data for a 3x2 image");

  psd.rle = true;
  bytes = psd.Bytes();
  // The last packed row, blue 203, 204, 205, is a literal: the count byte 2 and then three bytes,
  // so size - 4 is that count byte, and 0x7F asks for 128 bytes.
  bytes[bytes.size() - 4] = 0x7F;  // the last row: a literal run longer than its bytes
  EXPECT_EQ(DecodeError(DecodePsd, bytes), "Photoshop image: damaged RLE data");

  psd = RgbPicture();
  // Only two planes for an RGB-mode file.
  psd.channels.pop_back();
  EXPECT_EQ(DecodeError(DecodePsd, psd.Bytes()), "Photoshop image: 2 channels are too few for colour mode 3");

  // A 32-bit sample file is refused because of its depth.
  EXPECT_EQ(DecodeError(DecodePsd, ReadFileBytes(Fixture("psd/psd-tools/32bit5x5.psd"))),
            "Photoshop image: unsupported bit depth 32");
}

TEST(PsdDecoder, DamagedFilesNeverCrash) {
  // The error text is not checked: these files only have to fail without a crash.
  for (const char* path : {"psd/pillow/bad/combined_larger_than_size.psd", "psd/pillow/bad/psd-oob-write.psd",
                           "psd/pillow/bad/psd-oob-write-x.psd", "psd/pillow/bad/psd-oob-write-y.psd"})
    DecodeError(DecodePsd, ReadFileBytes(Fixture(path)));
  for (const char* path : {"psd/psd-tools/transparentbg-gimp.psd", "psd/psd-tools/4x4_16bit_rgb.psd",
                           "psd/psd-tools/4x4_8bit_index_color.psd"}) {
    SCOPED_TRACE(path);
    ExpectDamageHandled(DecodePsd, ReadFileBytes(Fixture(path)));
  }
}

TEST(PsdDecoder, LoadsUnderBothExtensions) {
  // The same bytes must load as 128x128 under both extensions.
  ExpectLoadsUnderEveryExtension(ReadFileBytes(Fixture("psd/pillow/hopper.psd")), {"psd", "pdd"}, 128, 128);
}
