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

// One fixture and what the decoder must make of it. When `error` is set, only the message is
// compared and the other fields go unused.
struct Case {
  const char* path;
  int width, height;
  bool alpha;
  // Against NAME.avifdec.png beside it, when there is one. avifdec converts
  // 8-bit 4:2:0 through libyuv's fixed-point arithmetic, a level further off.
  int tolerance;
  const char* error;  // the message, for files that are refused
};

// The generated files carry tolerances against their reference decodings. libavif's files have
// tolerance 0 and are compared only where a reference PNG lies beside them. Refused files list 0 x
// 0 and no alpha.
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
    // Drops ".avif", which is five characters, so "avif/generated/grid_2x2.avif" gives
    // "avif/generated/grid_2x2.avifdec.png".
    const std::string reference = path.substr(0, path.size() - 5) + ".avifdec.png";
    // Without a reference, only the size and the alpha flag are checked.
    if (!std::ifstream(Fixture(reference)).good()) continue;
    std::string where;
    // Both decodings are composited over white first, so transparent pixels compare by what they
    // show. `where` receives the place of the largest difference for the failure message.
    EXPECT_LE(LargestDifference(OverWhite(image), OverWhite(DecodeFixture(DecodePng, reference)), &where), c.tolerance)
        << where;
  }
}

// Appends the lowest `bytes` bytes of value, most significant first. PutBE(out, 0x0102, 2) appends
// 01 02, and any higher bits are dropped.
void PutBE(Bytes& out, uint32_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(uint8_t(value >> (8 * i)));
}

// The size counts the 8-byte header too, so a 12-byte payload gives a size of 20.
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
  // Every "ispe" in the file is rewritten wherever it stands. The bound keeps the type, the
  // version and flags and both 4-byte sides inside the file.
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

// A still picture built box by box from items given by id, type, the
// properties they have (from 1, into `properties`; 'av1C' essential) and the
// extents of their data (offset and length in `data`), references as
// (type, from, to...) lists; the primary item is the first.
struct Item {
  uint16_t id;
  const char* type;
  // These are indices into StillPicture's `properties`, counting from 1.
  std::vector<uint16_t> properties;
  std::vector<std::pair<uint32_t, uint32_t>> extents;
};
struct Reference {
  const char* type;
  uint16_t from;
  std::vector<uint16_t> to;
};

// Prepends version 0 and zero flags.
Bytes FullBox(const char* type, const Bytes& payload) { return Box(type, Concat({Bytes(4), payload})); }

void Append(Bytes& out, const Bytes& more) { out.insert(out.end(), more.begin(), more.end()); }

// The file is ftyp, then meta, then a single mdat that holds `data`. Every extent is given
// relative to the start of that mdat's payload.
Bytes StillPicture(const std::vector<Item>& items, const std::vector<Bytes>& properties,
                   const std::vector<Reference>& references, const Bytes& data) {
  // Major brand avif with mif1 listed as compatible.
  const Bytes ftyp = Box("ftyp", {'a', 'v', 'i', 'f', 0, 0, 0, 0, 'm', 'i', 'f', '1'});
  Bytes infos, associations, links;
  PutBE(infos, uint32_t(items.size()), 2);
  PutBE(associations, uint32_t(items.size()), 4);
  for (const Item& item : items) {
    Bytes info = {2, 0, 0, 0};  // version 2
    // Item id, protection index 0, the four-letter type and then an empty name.
    PutBE(info, item.id, 2);
    PutBE(info, 0, 2);
    info.insert(info.end(), item.type, item.type + 4);
    info.push_back(0);
    Append(infos, Box("infe", info));
    PutBE(associations, item.id, 2);
    // Counts and indices take one byte each, and the top bit marks a property essential, so
    // indices must stay below 128. The type check reads offset 4 of each property, after its size,
    // and needs p to be at least 1.
    associations.push_back(uint8_t(item.properties.size()));
    for (uint16_t p : item.properties)
      associations.push_back(uint8_t(p | (std::memcmp(properties[p - 1].data() + 4, "av1C", 4) == 0 ? 0x80 : 0)));
  }
  for (const Reference& r : references) {
    Bytes link;
    PutBE(link, r.from, 2);
    // Version 0 references use 16-bit ids and a 16-bit count, so 65535 targets fit in one box.
    PutBE(link, uint32_t(r.to.size()), 2);
    for (uint16_t to : r.to) PutBE(link, to, 2);
    Append(links, Box(r.type, link));
  }
  // A lambda, so that the box can be built once to measure it and again with the real data offset.
  const auto meta = [&](uint32_t data_at) {
    Bytes locations = {0x44, 0};  // 4-byte offsets and lengths
    // Version 0 location box: 16-bit item count and ids, data reference 0, then each extent as an
    // absolute file offset and a length.
    PutBE(locations, uint32_t(items.size()), 2);
    for (const Item& item : items) {
      PutBE(locations, item.id, 2);
      PutBE(locations, 0, 2);  // in this file
      PutBE(locations, uint32_t(item.extents.size()), 2);
      for (const auto& [offset, length] : item.extents) {
        PutBE(locations, data_at + offset, 4);
        PutBE(locations, length, 4);
      }
    }
    // Four zero bytes before the handler type 'pict', and 13 after: twelve reserved bytes and the
    // terminator of an empty name.
    Bytes handler(4);
    handler.insert(handler.end(), {'p', 'i', 'c', 't'});
    handler.resize(handler.size() + 13);
    Bytes primary;
    PutBE(primary, items[0].id, 2);
    return FullBox("meta",
                   Concat({FullBox("hdlr", handler), FullBox("pitm", primary), FullBox("iloc", locations),
                           FullBox("iinf", infos), links.empty() ? Bytes() : FullBox("iref", links),
                           Box("iprp", Concat({Box("ipco", Concat(properties)), FullBox("ipma", associations)}))}));
  };
  // meta has the same size for any data_at because each offset is written in 4 bytes, so meta(0)
  // measures it. The data start after ftyp, meta and mdat's own 8-byte header.
  const uint32_t data_at = uint32_t(ftyp.size() + meta(0).size() + 8);
  return Concat({ftyp, meta(data_at), Box("mdat", data)});
}

// The coded data of libavif's white pixel (8 bits, 4:4:4) and its properties.
Bytes WhitePixel() {
  const Bytes file = ReadFileBytes(Fixture("avif/libavif/white_1x1.avif"));
  // Takes the file's last 23 bytes as the coded pixel. The items here point at them through the
  // extent (0, 23).
  return Bytes(file.end() - 23, file.end());
}
Bytes PixelSize() { return FullBox("ispe", {0, 0, 0, 1, 0, 0, 0, 1}); }
// The coding property used with WhitePixel. StillPicture marks it essential.
Bytes PixelCoding() { return Box("av1C", {0x81, 0x20, 0, 0}); }

TEST(AvifDecoder, ItemsReferencedManyTimesAreLookedAtOnce) {
  // 30000 references name the picture an auxiliary image of items whose
  // kind is a name of 16 KB: each was read whole for every reference.
  const Bytes kind = FullBox("auxC", Concat({Bytes(16384, 'x'), Bytes(1)}));
  // Item 1 is the white pixel with size and coding. Items 2 to 1000, 999 of them, carry only the
  // 16 KB kind and have no data.
  std::vector<Item> items = {{1, "av01", {1, 2}, {{0, 23}}}};
  for (uint16_t id = 2; id <= 1000; ++id) items.push_back({id, "av01", {3}, {}});
  std::vector<Reference> references;
  // 30000 references cycle through those 999 items, about 30 for each, and all name item 1.
  for (int i = 0; i < 30000; ++i) references.push_back({"auxl", uint16_t(2 + i % 999), {1}});
  const DecodedImage image =
      DecodeBytes(DecodeAvif, StillPicture(items, {PixelSize(), PixelCoding(), kind}, references, WhitePixel()));
  EXPECT_EQ(image.bitmap.Width(), 1);
  // The result is still the one pixel, with no alpha.
  EXPECT_FALSE(image.alpha);
}

TEST(AvifDecoder, TilesNamingTheSameDataAreDecodedOnce) {
  // A 32 x 32 grid of white pixels, all naming one run of data that 20000
  // padding units lead: each tile walked the whole run.
  const Bytes run = Concat({Bytes(40000, 0), WhitePixel()});
  Bytes padded = run;
  // Sets the even bytes 0 to 39998, which makes 20000 two-byte units 0x7A 0x00 ahead of the 23
  // coded bytes.
  for (size_t i = 0; i < 40000; i += 2) padded[i] = 0x7A;  // an empty padding unit
  // Grid layout: version and flags 0, rows and columns less one (31, so 32 each), then a 16-bit
  // output width and height of 32 x 32.
  const Bytes grid = {0, 0, 31, 31, 0, 32, 0, 32};
  // The grid's own 8 bytes lie right after the padded run, which is as long as run.
  std::vector<Item> items = {{1, "grid", {3}, {{uint32_t(run.size()), 8}}}};
  Reference tiles = {"dimg", 1, {}};
  // 1024 tiles, 32 x 32, each with one extent that covers the whole padded run.
  for (uint16_t id = 2; id < 2 + 1024; ++id) {
    items.push_back({id, "av01", {1, 2}, {{0, uint32_t(run.size())}}});
    tiles.to.push_back(id);
  }
  const Bytes properties_grid = FullBox("ispe", {0, 0, 0, 32, 0, 0, 0, 32});
  const DecodedImage image = DecodeBytes(
      DecodeAvif, StillPicture(items, {PixelSize(), PixelCoding(), properties_grid}, {tiles}, Concat({padded, grid})));
  const DecodedImage pixel = DecodeFixture(DecodeAvif, "avif/libavif/white_1x1.avif");
  ASSERT_EQ(image.bitmap.Width(), 32);
  ASSERT_EQ(image.bitmap.Height(), 32);
  // Each 3-byte pixel must equal libavif's white pixel decoded from its own file.
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x)
      ASSERT_EQ(std::memcmp(image.bitmap.ScanLine(y) + 3 * x, pixel.bitmap.ScanLine(0), 3), 0) << x << ", " << y;
}

TEST(AvifDecoder, HostileAndForeignFilesFailWithAMessage) {
  // The 2 x 2 grid's description made 256 x 256 tiles.
  Bytes many_tiles = ReadFileBytes(Fixture("avif/generated/grid_2x2.avif"));
  // The bytes of the 2 x 2, 128 x 128 grid: rows and columns less one are 1 and 1.
  const uint8_t grid[] = {0, 0, 1, 1, 0, 0x80, 0, 0x80};
  const auto at = std::search(many_tiles.begin(), many_tiles.end(), std::begin(grid), std::end(grid));
  ASSERT_NE(at, many_tiles.end());
  // Rows and columns less one become 255, so the grid has 256 x 256 = 65536 tiles.
  at[2] = at[3] = 0xFF;
  // Two tiles whose data overlap without being the same.
  const Bytes overlapping =
      StillPicture({{1, "grid", {3}, {{24, 8}}}, {2, "av01", {1, 2}, {{0, 23}}}, {3, "av01", {1, 2}, {{0, 24}}}},
                   {PixelSize(), PixelCoding(), FullBox("ispe", {0, 0, 0, 2, 0, 0, 0, 1})}, {{"dimg", 1, {2, 3}}},
                   Concat({WhitePixel(), {0}, {0, 0, 0, 1, 0, 2, 0, 1}}));
  // 65536 references and one more, in two boxes.
  const Bytes references = StillPicture({{1, "av01", {1, 2}, {{0, 23}}}}, {PixelSize(), PixelCoding()},
                                        {{"cdsc", 1, std::vector<uint16_t>(65535, 1)}, {"cdsc", 1, {1}}}, WhitePixel());
  // In `overlapping`, tile 2 reads bytes 0 to 22 and tile 3 bytes 0 to 23, and the grid at offset
  // 24 describes one row of two columns, 2 x 1. `references` holds 65535 + 1 = 65536 references.
  const struct {
    const char* what;
    Bytes file;
    const char* message;
  } cases[] = {
      {"tiles whose data overlap", overlapping, "AVIF image: the coded data of two images overlap"},
      {"too many references", references, "AVIF image: too many item references"},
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
  // `what` names the case in a failure. The messages must match exactly.
  for (const auto& c : cases) EXPECT_EQ(DecodeError(DecodeAvif, c.file), c.message) << c.what;
}

TEST(AvifDecoder, CutsAndChangedBytesAreHandled) {
  for (const char* path :
       {"avif/generated/alpha_8bit.avif", "avif/generated/grid_2x2.avif", "avif/generated/yuv422_10bit_limited.avif"}) {
    SCOPED_TRACE(path);
    // The three files cover alpha, a grid and 10-bit 4:2:2 data. 41 is passed through as given.
    ExpectDamageHandled(DecodeAvif, ReadFileBytes(Fixture(path)), 41);
  }
}

}  // namespace
