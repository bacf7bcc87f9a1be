// AVIF: bit depths, chroma subsamplings, ranges, matrices, alpha, grids, the
// transformations and animations, from the files made by
// tools/make_avif_fixtures.sh (against libavif's decodings) and libavif's
// own test files (many of which use features newer than the reader: those
// fail with a message); then hostile claims and damage.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "codecs/decoders.h"
#include "support/decode.h"
#include "support/over_white.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Case {
  const char* path;
  int width, height;
  bool alpha;
  // Against NAME.avifdec.png beside it, when there is one. avifdec converts
  // 8-bit 4:2:0 through libyuv's fixed-point arithmetic, a level further off.
  int tolerance;
  const char* error;  // the message, for files that are refused
};

const Case kCases[] = {
    {"avif/generated/yuv420_8bit_full.avif", 67, 45, false, 2, nullptr},
    {"avif/generated/yuv422_10bit_limited.avif", 67, 45, false, 1, nullptr},
    {"avif/generated/yuv444_12bit_bt709.avif", 67, 45, false, 1, nullptr},
    {"avif/generated/yuv420_10bit_bt2020_limited.avif", 67, 45, false, 1, nullptr},
    {"avif/generated/monochrome_8bit.avif", 67, 45, false, 0, nullptr},
    {"avif/generated/monochrome_12bit_limited.avif", 67, 45, false, 1, nullptr},
    {"avif/generated/alpha_8bit.avif", 67, 45, true, 2, nullptr},
    {"avif/generated/alpha_10bit_premultiplied.avif", 67, 45, true, 1, nullptr},
    {"avif/generated/crop_irot_imir.avif", 30, 40, false, 1, nullptr},
    {"avif/generated/grid_2x2.avif", 128, 128, false, 2, nullptr},
    {"avif/generated/animated_3frames.avif", 67, 45, true, 2, nullptr},
    // libavif's test files: what the reader makes of them, or its message.
    {"avif/libavif/abc_color_irot_alpha_NOirot.avif", 256, 512, true, 0, nullptr},
    {"avif/libavif/abc_color_irot_alpha_irot.avif", 256, 512, true, 0, nullptr},
    {"avif/libavif/alpha_noispe.avif", 0, 0, false, 0, "AVIF image: an image item has no size ('ispe')"},
    {"avif/libavif/circle_custom_properties.avif", 100, 60, true, 0, nullptr},
    {"avif/libavif/clap_irot_imir_non_essential.avif", 10, 8, true, 0, nullptr},
    {"avif/libavif/clop_irot_imor.avif", 34, 12, true, 0, nullptr},
    {"avif/libavif/color_grid_alpha_grid_gainmap_nogrid.avif", 512, 600, true, 0, nullptr},
    {"avif/libavif/color_grid_alpha_grid_tile_shared_in_dimg.avif", 0, 0, false, 0,
     "AVIF image: the tiles of a grid differ in size or coding"},
    {"avif/libavif/color_grid_alpha_nogrid.avif", 80, 80, false, 0, nullptr},
    {"avif/libavif/color_grid_gainmap_different_grid.avif", 512, 600, true, 0, nullptr},
    {"avif/libavif/color_nogrid_alpha_nogrid_gainmap_grid.avif", 128, 200, true, 0, nullptr},
    {"avif/libavif/colors-animated-12bpc-keyframes-0-2-3.avif", 64, 64, true, 0, nullptr},
    {"avif/libavif/colors-animated-8bpc-alpha-exif-xmp.avif", 150, 150, true, 0, nullptr},
    {"avif/libavif/colors-animated-8bpc-audio.avif", 150, 150, false, 0, nullptr},
    {"avif/libavif/colors-animated-8bpc-depth-exif-xmp.avif", 150, 150, false, 0, nullptr},
    {"avif/libavif/colors-animated-8bpc.avif", 150, 150, false, 0, nullptr},
    {"avif/libavif/draw_points_idat.avif", 33, 11, true, 0, nullptr},
    {"avif/libavif/draw_points_idat_metasize0.avif", 33, 11, true, 0, nullptr},
    {"avif/libavif/draw_points_idat_progressive.avif", 33, 11, true, 0, nullptr},
    {"avif/libavif/draw_points_idat_progressive_metasize0.avif", 33, 11, true, 0, nullptr},
    {"avif/libavif/extended_pixi.avif", 4, 4, false, 0, nullptr},
    {"avif/libavif/paris_icc_exif_xmp.avif", 403, 302, false, 0, nullptr},
    {"avif/libavif/pyramid_pymd.avif", 128, 128, false, 0, nullptr},
    {"avif/libavif/seine_hdr_gainmap_small_srgb.avif", 400, 300, false, 0, nullptr},
    {"avif/libavif/seine_sdr_gainmap_srgb.avif", 400, 300, false, 0, nullptr},
    {"avif/libavif/sofa_grid1x5_420.avif", 1024, 770, false, 0, nullptr},
    {"avif/libavif/sofa_grid1x5_420_dimg_repeat.avif", 0, 0, false, 0, "AVIF image: a grid uses one tile twice"},
    {"avif/libavif/sofa_grid1x5_420_reversed_dimg_order.avif", 1024, 770, false, 0, nullptr},
    {"avif/libavif/white_1x1.avif", 1, 1, false, 0, nullptr},
};

TEST(AvifDecoder, FilesDecodeLikeLibavifOrFailWithAMessage) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.path);
    if (c.error) {
      EXPECT_EQ(DecodeError(DecodeAvif, ReadFileBytes(Fixture(c.path))), c.error);
      continue;
    }
    const DecodedImage image = DecodeFixture(DecodeAvif, c.path);
    EXPECT_EQ(image.bitmap.Width(), c.width);
    EXPECT_EQ(image.bitmap.Height(), c.height);
    EXPECT_EQ(image.alpha, c.alpha);
    const std::string path = c.path;
    const std::string reference = path.substr(0, path.size() - 5) + ".avifdec.png";
    if (!std::ifstream(Fixture(reference)).good()) continue;
    std::string where;
    EXPECT_LE(LargestDifference(OverWhite(image), OverWhite(DecodeFixture(DecodePng, reference)), &where), c.tolerance)
        << where;
  }
}

void PutBE(Bytes& out, uint32_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(uint8_t(value >> (8 * i)));
}

Bytes Box(const char* type, const Bytes& payload) {
  Bytes out;
  PutBE(out, uint32_t(payload.size() + 8), 4);
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

Bytes Concat(const std::vector<Bytes>& parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// A file whose image spatial extents are replaced by width x height.
Bytes WithClaimedSize(const char* fixture, uint32_t width, uint32_t height) {
  Bytes file = ReadFileBytes(Fixture(fixture));
  for (size_t i = 0; i + 16 <= file.size(); ++i) {
    if (std::memcmp(&file[i], "ispe", 4) != 0) continue;
    Bytes size;
    PutBE(size, width, 4);
    PutBE(size, height, 4);
    std::copy(size.begin(), size.end(), file.begin() + std::ptrdiff_t(i + 8));  // after version and flags
  }
  return file;
}

TEST(AvifDecoder, HostileAndForeignFilesFailWithAMessage) {
  // The 2 x 2 grid's description made 256 x 256 tiles.
  Bytes many_tiles = ReadFileBytes(Fixture("avif/generated/grid_2x2.avif"));
  const uint8_t grid[] = {0, 0, 1, 1, 0, 0x80, 0, 0x80};
  const auto at = std::search(many_tiles.begin(), many_tiles.end(), std::begin(grid), std::end(grid));
  ASSERT_NE(at, many_tiles.end());
  at[2] = at[3] = 0xFF;
  const struct {
    const char* what;
    Bytes file;
    const char* message;
  } cases[] = {
      {"a pixel claiming 16384 x 16384", WithClaimedSize("avif/libavif/white_1x1.avif", 16384, 16384),
       "AVIF image: the file holds too little data for a 16384x16384 image"},
      {"a claim past the largest side", WithClaimedSize("avif/libavif/white_1x1.avif", 70000, 1),
       "AVIF image: invalid size 70000x1"},
      // The decoder refuses a frame larger than its item claims before making it.
      {"a 67 x 45 frame in an item claiming 8 x 8", WithClaimedSize("avif/generated/yuv420_8bit_full.avif", 8, 8),
       "AVIF image: damaged AV1 data"},
      {"a grid of 256 x 256 tiles", many_tiles, "AVIF image: a grid of too many tiles (65536)"},
      {"a sequence without a colour track",
       Concat({Box("ftyp", {'a', 'v', 'i', 's', 0, 0, 0, 0, 'a', 'v', 'i', 's'}), Box("moov", Bytes(8))}),
       "AVIF image: the image sequence has no colour track"},
      {"a HEIF file of another codec", Concat({Box("ftyp", {'h', 'e', 'i', 'c', 0, 0, 0, 0, 'm', 'i', 'f', '1'})}),
       "AVIF image: the file holds no picture"},
      {"a PNG", ReadFileBytes(Fixture("png/pngsuite/basn2c08.png")), "AVIF image: not an AVIF file"},
      {"nothing", Bytes(), "AVIF image: not an AVIF file"},
  };
  for (const auto& c : cases) EXPECT_EQ(DecodeError(DecodeAvif, c.file), c.message) << c.what;
}

TEST(AvifDecoder, CutsAndChangedBytesAreHandled) {
  for (const char* path :
       {"avif/generated/alpha_8bit.avif", "avif/generated/grid_2x2.avif", "avif/generated/yuv422_10bit_limited.avif"}) {
    SCOPED_TRACE(path);
    ExpectDamageHandled(DecodeAvif, ReadFileBytes(Fixture(path)), 41);
  }
}

}  // namespace
