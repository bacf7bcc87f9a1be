#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "codecs/decoders.h"
#include "image/bitmapstuff.h"
#include "platform/files.h"
#include "support/decode.h"
#include "support/extension_load.h"
#include "support/magick.h"
#include "support/magick_convert.h"
#include "support/pixels.h"
#include "support/runs.h"
#include "support/scratch.h"

namespace {

// A Targa file put together from its parts.
struct Tga {
  uint8_t image_type = 2;
  uint8_t depth = 24;
  uint8_t descriptor = 0x20;  // top-down
  uint8_t map_type = 0;
  uint8_t map_bits = 0;
  uint16_t map_first = 0;
  uint16_t map_length = 0;
  uint16_t width = 2;
  uint16_t height = 1;
  std::vector<uint8_t> id, map, pixels;
  int attributes = -1;  // attributes type of an extension area, none when negative

  std::vector<uint8_t> Bytes() const {
    std::vector<uint8_t> out = {uint8_t(id.size()),
                                map_type,
                                image_type,
                                uint8_t(map_first),
                                uint8_t(map_first >> 8),
                                uint8_t(map_length),
                                uint8_t(map_length >> 8),
                                map_bits,
                                0,
                                0,
                                0,
                                0,
                                uint8_t(width),
                                uint8_t(width >> 8),
                                uint8_t(height),
                                uint8_t(height >> 8),
                                depth,
                                descriptor};
    out.insert(out.end(), id.begin(), id.end());
    out.insert(out.end(), map.begin(), map.end());
    out.insert(out.end(), pixels.begin(), pixels.end());
    if (attributes >= 0) {
      const size_t extension = out.size();
      std::vector<uint8_t> area(495, 0);
      area[0] = 495 & 0xFF;
      area[1] = 495 >> 8;
      area[494] = uint8_t(attributes);
      out.insert(out.end(), area.begin(), area.end());
      for (int shift = 0; shift < 32; shift += 8) out.push_back(uint8_t(extension >> shift));
      out.insert(out.end(), 4, 0);
      const char signature[] = "TRUEVISION-XFILE.";
      out.insert(out.end(), signature, signature + sizeof signature);
    }
    return out;
  }
};

// A 64 x 40 picture stored as the Truevision samples are: from the bottom up,
// 16-bit pixels (five bits a channel, the attribute bit clear) or 8-bit
// indices into 256 colours of 16 bits, run-length encoded line by line for
// the types 9 to 11, and a footer whose extension area tells whether the
// attribute bits are alpha.
std::vector<uint8_t> TargaSample(uint8_t image_type, uint8_t depth) {
  Tga tga;
  tga.image_type = image_type;
  tga.depth = depth;
  tga.width = 64;
  tga.height = 40;
  const bool mapped = (image_type & 7) == 1;
  tga.descriptor = mapped ? 0x00 : 0x01;  // bottom-up; one attribute bit
  tga.attributes = mapped ? 0 : 2;        // attribute bits that are no alpha
  if (mapped) {
    tga.map_type = 1;
    tga.map_bits = 16;
    tga.map_length = 256;
    for (int i = 0; i < 256; ++i) {
      const int v = (i * 37) & 0x7FFF;
      tga.map.push_back(uint8_t(v));
      tga.map.push_back(uint8_t(v >> 8 | (i & 1) << 7));  // some entries with the top bit set
    }
  }
  for (int y = 0; y < tga.height; ++y) {
    std::vector<std::vector<uint8_t>> line;
    for (int x = 0; x < tga.width; ++x) {
      const int v = x < 24 ? y / 5 * 9 : x * 5 + y * 3;
      const int rgb = (v & 31) << 10 | (v >> 2 & 31) << 5 | (v * 3 & 31);
      line.push_back(mapped ? std::vector<uint8_t>{uint8_t(v)} : std::vector<uint8_t>{uint8_t(rgb), uint8_t(rgb >> 8)});
    }
    const auto put = [&](size_t first, size_t n) {
      for (size_t i = first; i < first + n; ++i) tga.pixels.insert(tga.pixels.end(), line[i].begin(), line[i].end());
    };
    if (image_type < 9) {
      put(0, line.size());
      continue;
    }
    SplitRuns(
        line, 2, 128,
        [&](size_t n, const std::vector<uint8_t>& pixel) {
          tga.pixels.push_back(uint8_t(0x80 | (n - 1)));
          tga.pixels.insert(tga.pixels.end(), pixel.begin(), pixel.end());
        },
        [&](size_t first, size_t n) {
          tga.pixels.push_back(uint8_t(n - 1));
          put(first, n);
        });
  }
  return tga.Bytes();
}

// ImageMagick keeps Targa rows in stored order and only notes where the
// origin was, and gives every picture alpha: the reference is its reading
// turned upright, and without alpha unless asked.
std::string UprightReference(const std::string& path, bool alpha) {
  return alpha ? MagickConverted(path, "-auto-orient", "PNG32") : MagickConverted(path, "-auto-orient -alpha off");
}

}  // namespace

TEST(TargaDecoder, FixturesMatchImageMagick) {
  // Tolerance 1 where five-bit channels are scaled (ImageMagick truncates, we
  // round). ImageMagick gives every picture an alpha channel, transparent
  // where the file declares alpha that is unusable (zero everywhere, or no
  // alpha by its extension area) while we show the colours: its reading is
  // compared without alpha except where the alpha is real.
  const struct {
    const char* file;
    int tolerance;
    bool alpha;
  } cases[] = {
      {"tga/image-rs/b5-cmap.tga", 1, false},          {"tga/image-rs/b5-attrib.tga", 1, true},
      {"tga/image-rs/cmap_offset.tga", 0, false},      {"tga/pillow/tga_id_field.tga", 0, false},
      {"tga/pillow/cross_scan_line.tga", 0, false},    {"tga/pillow/p_16.tga", 1, false},
      {"tga/imagemagick/input.tga", 0, false},         {"tga/oiio/round_grill.tga", 0, false},
      {"tga/pillow/rgb32rle_top_right.tga", 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const DecodedImage image = DecodeFixture(DecodeTarga, c.file);
    EXPECT_EQ(image.alpha, c.alpha);
    ExpectMatchesMagick(image, UprightReference(Fixture(c.file), c.alpha), c.tolerance);
  }
}

TEST(TargaDecoder, SixteenBitPixelsAndColourMapsMatchImageMagick) {
  for (const uint8_t type : {1, 2, 9, 10}) {
    SCOPED_TRACE(int(type));
    const std::vector<uint8_t> bytes = TargaSample(type, (type & 7) == 1 ? 8 : 16);
    const DecodedImage image = DecodeBytes(DecodeTarga, bytes);
    EXPECT_FALSE(image.alpha);
    const std::string path = ScratchCopy("sample.tga", bytes);
    ExpectMatchesMagick(image, UprightReference(path, false), 1);  // five-bit channels: see above
    std::remove(path.c_str());
  }
}

TEST(TargaDecoder, EveryOriginAndFormMatchesItsReference) {
  const struct {
    const char* file;
    const char* reference;
  } cases[] = {
      {"tga/image-rs/top_left.tga", "tga/image-rs/top_left.tga.png"},
      {"tga/image-rs/top_right.tga", "tga/image-rs/top_right.tga.png"},
      {"tga/image-rs/bottom_left.tga", "tga/image-rs/bottom_left.tga.png"},
      {"tga/image-rs/bottom_right.tga", "tga/image-rs/bottom_right.tga.png"},
      {"tga/image-rs/b5-cmap.tga", "tga/image-rs/b5-cmap.tga.png"},
      {"tga/image-rs/b5-unused-cmap.tga", "tga/image-rs/b5-unused-cmap.tga.png"},
      {"tga/image-rs/b5-noattrib.tga", "tga/image-rs/b5-noattrib.tga.png"},
      {"tga/image-rs/cmap_offset.tga", "tga/image-rs/cmap_offset.tga.png"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    ExpectMatchesMagick(DecodeFixture(DecodeTarga, c.file), Fixture(c.reference), 1);
  }
  // GIMP's files in every origin, raw and run-length encoded (ImageMagick
  // misreads grey with alpha; these references show it right).
  for (const char* kind : {"l", "la", "p", "rgb", "rgba"})
    for (const char* form : {"bl_raw", "bl_rle", "tl_raw", "tl_rle"}) {
      const std::string file = std::string("tga/pillow/common/200x32_") + kind + "_" + form + ".tga";
      SCOPED_TRACE(file);
      ExpectMatchesMagick(DecodeFixture(DecodeTarga, file),
                          Fixture(std::string("tga/pillow/common/200x32_") + kind + ".png"), 0);
    }
}

TEST(TargaDecoder, AlphaFollowsTheDescriptorAndTheExtensionArea) {
  Tga tga;
  tga.depth = 32;
  tga.descriptor = 0x28;  // eight alpha bits
  tga.pixels = {10, 20, 30, 128, 40, 50, 60, 0};
  DecodedImage image = DecodeBytes(DecodeTarga, tga.Bytes());
  EXPECT_TRUE(image.alpha);
  EXPECT_EQ(PixelAt(image, 0, 0), (std::vector<uint8_t>{10, 20, 30, 128}));

  tga.attributes = 2;  // the fourth byte is kept but is no alpha
  EXPECT_FALSE(DecodeBytes(DecodeTarga, tga.Bytes()).alpha);

  tga.attributes = 4;  // premultiplied
  image = DecodeBytes(DecodeTarga, tga.Bytes());
  EXPECT_TRUE(image.alpha);
  EXPECT_EQ(PixelAt(image, 0, 0), (std::vector<uint8_t>{19, 39, 59, 128}));

  tga.attributes = -1;
  tga.descriptor = 0x20;  // no alpha bits: the fourth byte is ignored
  EXPECT_FALSE(DecodeBytes(DecodeTarga, tga.Bytes()).alpha);

  tga.descriptor = 0x28;  // alpha declared but zero everywhere: opaque
  tga.pixels = {10, 20, 30, 0, 40, 50, 60, 0};
  EXPECT_FALSE(DecodeBytes(DecodeTarga, tga.Bytes()).alpha);
}

TEST(TargaDecoder, LoadingDrawsAlphaOverWhite) {
  Tga tga;
  tga.depth = 32;
  tga.descriptor = 0x28;
  tga.pixels = {10, 20, 30, 128, 40, 50, 60, 0};
  const std::string name = ScratchFile("alpha.tga");
  WriteFileBytes(name, tga.Bytes());
  const PBitmap bitmap = LoadBitmapFromFile(name);
  const uint8_t* p = bitmap->ScanLine(0);
  EXPECT_EQ(std::vector<uint8_t>(p, p + 6), (std::vector<uint8_t>{132, 137, 142, 255, 255, 255}));
  std::remove(name.c_str());
}

TEST(TargaDecoder, FifteenBitPixelsAndSixteenBitIndices) {
  Tga tga;
  tga.depth = 15;
  tga.pixels = {0x1F, 0x80, 0xE0, 0x7F};  // blue with the top bit set, then yellow
  DecodedImage image = DecodeBytes(DecodeTarga, tga.Bytes());
  EXPECT_FALSE(image.alpha);
  EXPECT_EQ(PixelAt(image, 0, 0), (std::vector<uint8_t>{255, 0, 0}));
  EXPECT_EQ(PixelAt(image, 1, 0), (std::vector<uint8_t>{0, 255, 255}));

  Tga mapped;
  mapped.image_type = 1;
  mapped.depth = 16;
  mapped.map_type = 1;
  mapped.map_bits = 24;
  mapped.map_first = 300;
  mapped.map_length = 2;
  mapped.map = {1, 2, 3, 4, 5, 6};
  mapped.pixels = {0x2D, 0x01, 0x2C, 0x01};  // 301, 300
  image = DecodeBytes(DecodeTarga, mapped.Bytes());
  EXPECT_EQ(PixelAt(image, 0, 0), (std::vector<uint8_t>{4, 5, 6}));
  EXPECT_EQ(PixelAt(image, 1, 0), (std::vector<uint8_t>{1, 2, 3}));

  mapped.pixels = {0x2E, 0x01, 0x2C, 0x01};  // 302 is past the map
  EXPECT_EQ(DecodeError(DecodeTarga, mapped.Bytes()), "Targa image: colour index outside the colour map");
}

TEST(TargaDecoder, TheImageIdAndTheFooterAreSkipped) {
  Tga tga;
  tga.image_type = 10;
  tga.descriptor = 0x00;  // bottom-up
  tga.height = 2;
  tga.id = std::vector<uint8_t>(255, 0x81);  // would read as a run if taken for pixels
  tga.pixels = {0x83, 9, 8, 7};              // one run of four over both rows
  tga.attributes = 0;
  const DecodedImage image = DecodeBytes(DecodeTarga, tga.Bytes());
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) EXPECT_EQ(PixelAt(image, x, y), (std::vector<uint8_t>{9, 8, 7}));
}

TEST(TargaDecoder, BrokenFilesFailWithAClearMessage) {
  const struct {
    const char* file;
    const char* message;
  } cases[] = {
      {"tga/image-rs/bad/bad-color-map.tga", "Targa image: colour-mapped image without a colour map"},
      {"tga/image-rs/bad/flip-zero-height.tga", "Targa image: unsupported image type 163"},
      {"tga/image-rs/bad/flip-zero-height2.tga", "Targa image: the file holds no image"},
      {"tga/image-rs/bad/orientation-zero-width.tga", "Targa image: the file holds no image"},
      {"tga/image-rs/bad/overfull-image.tga", "Targa image: the file holds too little data for a 10x1 image"},
      {"tga/image-rs/bad/sixteen-bit-gray-colormap.tga", "Targa image: the file holds no image"},
      {"tga/image-rs/bad/sixteen-bit-gray-colormap2.tga", "Targa image: unsupported grey depth of 32 bits"},
      {"tga/image-rs/bad/slice-copy-length.tga", "Targa image: the file holds too little data for a 8224x32 image"},
      {"tga/pillow/cross_scan_line_truncated.tga", "Targa image: truncated file"},
  };
  for (const auto& c : cases) EXPECT_EQ(DecodeError(DecodeTarga, ReadFileBytes(Fixture(c.file))), c.message) << c.file;
  EXPECT_EQ(DecodeError(DecodeTarga, {}), "Targa image: truncated file");
  // A huge picture in a few bytes fails before its bitmap is made.
  Tga tga;
  tga.image_type = 10;
  tga.width = tga.height = 16000;
  tga.pixels = std::vector<uint8_t>(4000, 0xFF);
  EXPECT_EQ(DecodeError(DecodeTarga, tga.Bytes()),
            "Targa image: the file holds too little data for a 16000x16000 image");
}

TEST(TargaDecoder, DamagedCopiesNeverCrash) {
  ExpectDamageHandled(DecodeTarga, TargaSample(9, 8));
  for (const char* file : {"tga/image-rs/cmap_offset.tga", "tga/pillow/common/200x32_la_bl_rle.tga"})
    ExpectDamageHandled(DecodeTarga, ReadFileBytes(Fixture(file)));
}

TEST(TargaDecoder, EveryExtensionLoadsThroughTheRegistry) {
  ExpectLoadsUnderEveryExtension(ReadFileBytes(Fixture("tga/imagemagick/input.tga")),
                                 {"tga", "win", "vst", "vda", "icb", "TGA"}, 70, 46);
}
