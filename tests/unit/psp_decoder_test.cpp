/*
 * Checks the Paint Shop Pro reader on files built in memory by PspWriter, which writes the header,
 * blocks and chunks of format version 3 or of version 4 and later, with channels stored raw,
 * run-length packed or zlib-compressed. Planes and LargePlanes supply known RGB samples; the large
 * one exceeds a single run or literal, so packed data needs many codes. Each test writes a file,
 * decodes it with DecodeBytes or DecodeError, and compares the pixels with the planes or the error
 * with its exact text. Block order, unknown blocks, thumbnails, composite banks, palettes, layer
 * placement and damaged data each get their own case.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "codecs/byte_writer.h"
#include "codecs/decoders.h"
#include "support/decode.h"
#include "support/extension_load.h"
#include "support/pixels.h"

namespace {

using Bytes = std::vector<uint8_t>;

void Put8(Bytes& out, uint32_t v) { out.push_back(uint8_t(v)); }
void Append(Bytes& out, const Bytes& more) { out.insert(out.end(), more.begin(), more.end()); }

// Run-length data as the format writes it: 128 + n repeats the next byte n
// times (n up to 127), a count up to 128 copies that many bytes.
Bytes PackRle(const Bytes& in) {
  Bytes out;
  size_t i = 0;
  while (i < in.size()) {
    // A run is capped at 127 so that its code, 128 + run, fits in one byte, at most 255.
    size_t run = 1;
    while (i + run < in.size() && run < 127 && in[i + run] == in[i]) ++run;
    // Two equal bytes already make a run: 5, 5 becomes 130, 5.
    if (run >= 2) {
      Put8(out, uint32_t(128 + run));
      Put8(out, in[i]);
      i += run;
      continue;
    }
    // A literal stops at 128 bytes or before two equal bytes, leaving those for a run; its count
    // byte is the length itself, 1 to 128.
    const size_t start = i;
    while (i < in.size() && i - start < 128 && !(i + 1 < in.size() && in[i] == in[i + 1])) ++i;
    Put8(out, uint32_t(i - start));
    out.insert(out.end(), in.begin() + long(start), in.begin() + long(i));
  }
  return out;
}

// A zlib stream at the default level; compressBound sizes the buffer, which is then cut to the
// compressed size.
Bytes Deflate(const Bytes& in) {
  uLongf size = compressBound(uLong(in.size()));
  Bytes out(size);
  compress(out.data(), &size, in.data(), uLong(in.size()));
  out.resize(size);
  return out;
}

// Channel compression codes, written into the attribute and composite blocks.
enum { kNone = 0, kRle = 1, kLz77 = 2 };

// Writes files of format version 3 (Paint Shop Pro 5), whose block headers
// carry the first chunk's length, or of version 4 and later, whose chunks
// start with their own length.
struct PspWriter {
  // 3 selects the version 3 layouts below; any other value selects the later ones.
  int major = 3;
  int compression = kNone;

  Bytes Header() const {
    // 32 bytes hold the signature, its terminating null and zero padding; the major and minor
    // versions follow as 16-bit little-endian values, so blocks start at offset 36.
    Bytes out(32, 0);
    const char signature[] = "Paint Shop Pro Image File\n\x1a";
    std::memcpy(out.data(), signature, sizeof signature);
    PutLE16(out, uint32_t(major));
    PutLE16(out, 0);
    return out;
  }

  Bytes Block(int id, const Bytes& info, const Bytes& rest) const {
    // Every block begins with the marker ~BK and a zero byte, then its 16-bit id.
    Bytes out = {'~', 'B', 'K', 0};
    PutLE16(out, uint32_t(id));
    // Version 3 writes the info length, then info plus rest. Later versions write the total
    // length, counting a 4-byte chunk length, then that chunk length, 4 + info, which the info
    // follows. For 10 info bytes and no rest that is 10, 10 in version 3 and 14, 14 later.
    if (major == 3) {
      PutLE32(out, uint32_t(info.size()));
      PutLE32(out, uint32_t(info.size() + rest.size()));
    } else {
      PutLE32(out, uint32_t(4 + info.size() + rest.size()));
      PutLE32(out, uint32_t(4 + info.size()));
    }
    Append(out, info);
    Append(out, rest);
    return out;
  }

  // A chunk of the later versions: its length, counting the length field itself, then the fields.
  Bytes Chunk(const Bytes& fields) const {
    Bytes out;
    PutLE32(out, uint32_t(4 + fields.size()));
    Append(out, fields);
    return out;
  }

  // Block 0 with size, compression, depth and colour count; only versions after 3 add the last
  // 32-bit field.
  Bytes ImageAttributes(int width, int height, int depth) const {
    Bytes info;
    PutLE32(info, uint32_t(width));
    PutLE32(info, uint32_t(height));
    info.insert(info.end(), 8, 0);  // resolution
    Put8(info, 1);
    PutLE16(info, uint32_t(compression));
    PutLE16(info, uint32_t(depth));
    PutLE16(info, 1);
    // Colour count: 1 << 24 for 24-bit, otherwise 2 to the power of the depth, 256 for 8-bit.
    PutLE32(info, depth == 24 ? 1u << 24 : 1u << depth);
    Put8(info, 0);
    PutLE32(info, 0);
    PutLE32(info, 0);
    PutLE16(info, 1);
    if (major > 3) PutLE32(info, 0);  // graphic contents
    return Block(0, info, {});
  }

  // Entries are stored blue, green, red, reserved: 0x102030 becomes 30 20 10 00 and reads back as
  // red 0x10, green 0x20, blue 0x30.
  Bytes Palette(const std::vector<uint32_t>& colours) const {
    Bytes info, rest;
    PutLE32(info, uint32_t(colours.size()));
    for (uint32_t rgb : colours) {
      Put8(rest, rgb & 0xFF);  // blue, green, red, reserved
      Put8(rest, (rgb >> 8) & 0xFF);
      Put8(rest, rgb >> 16);
      Put8(rest, 0);
    }
    return Block(2, info, rest);
  }

  Bytes Channel(const Bytes& samples, int bitmap_type, int channel_type) const {
    const Bytes data = compression == kRle ? PackRle(samples) : compression == kLz77 ? Deflate(samples) : samples;
    Bytes info;
    // The info records the stored size, then the unpacked size, then the two type fields.
    PutLE32(info, uint32_t(data.size()));
    PutLE32(info, uint32_t(samples.size()));
    PutLE16(info, uint32_t(bitmap_type));
    PutLE16(info, uint32_t(channel_type));
    return Block(5, info, data);
  }

  // A raster layer placed at (left, top) holding the channel blocks.
  Bytes Layer(int left, int top, int width, int height, const Bytes& channels, int count) const {
    Bytes info;
    // Version 3 names take a fixed 256 bytes; later versions store a 16-bit length and then the
    // name.
    if (major == 3) {
      info.insert(info.end(), 256, 0);  // name
    } else {
      PutLE16(info, 4);
      Append(info, {'L', 'a', 'y', 'r'});
    }
    Put8(info, major == 3 ? 0 : 1);  // normal / raster
    // Image rectangle left, top, right, bottom, then a saved rectangle from 0,0 to width, height.
    for (int v : {left, top, left + width, top + height, 0, 0, width, height}) PutLE32(info, uint32_t(v));
    info.insert(info.end(), {255, 0, 1, 0, 0});
    info.insert(info.end(), 32, 0);  // mask rectangles
    info.insert(info.end(), {0, 0, 0});
    PutLE16(info, 5);
    info.insert(info.end(), 40, 0);  // blend ranges
    // Bitmap count 1 and the channel count: inside the info in version 3, in a chunk of its own
    // ahead of the channels in later versions.
    Bytes counts;
    PutLE16(counts, 1);
    PutLE16(counts, uint32_t(count));
    if (major == 3) {
      Append(info, counts);
      return Block(4, info, channels);
    }
    Bytes rest = Chunk(counts);
    Append(rest, channels);
    return Block(4, info, rest);
  }

  // The layer bank has no info; its rest is the layer blocks.
  Bytes LayerBank(const Bytes& layers) const { return Block(3, {}, layers); }

  // A composite image bank (format 4 and later) with a thumbnail attribute
  // block first, then the composite's.
  Bytes CompositeBank(int width, int height, int depth, const Bytes& channels, int count) const {
    Bytes bank_info;
    // The bank info announces two attribute blocks.
    PutLE32(bank_info, 2);
    Bytes rest;
    // Type 1 comes first as a 1x1 thumbnail, then type 0 with the full size.
    for (int type : {1, 0}) {
      Bytes info;
      PutLE32(info, uint32_t(type == 0 ? width : 1));
      PutLE32(info, uint32_t(type == 0 ? height : 1));
      PutLE16(info, uint32_t(depth));
      PutLE16(info, uint32_t(compression));
      PutLE16(info, 1);
      PutLE32(info, 0);
      PutLE16(info, uint32_t(type));
      Append(rest, Block(17, info, {}));
    }
    Bytes image_info;
    PutLE16(image_info, 1);
    PutLE16(image_info, uint32_t(count));
    // Then one composite image block holding the counts and the channels.
    Append(rest, Block(9, image_info, channels));
    return Block(16, bank_info, rest);
  }
};

// Red, green and blue planes of a width x height picture whose pixels differ.
std::vector<Bytes> Planes(int width, int height) {
  std::vector<Bytes> planes(3);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // Red varies with x and y, green with y only, and blue is 7 in the first two columns.
      planes[0].push_back(uint8_t(x * 40 + y));
      planes[1].push_back(uint8_t(y * 50));
      planes[2].push_back(x < 2 ? 7 : uint8_t(200 + x + y));  // a run for the compressors
    }
  return planes;
}

Bytes RgbChannels(const PspWriter& w, const std::vector<Bytes>& planes, int bitmap_type) {
  Bytes out;
  for (int c = 0; c < 3; ++c) Append(out, w.Channel(planes[size_t(c)], bitmap_type, c + 1));
  return out;
}

// A picture larger than one run or literal holds.
constexpr int kLargeWidth = 300, kLargeHeight = 40;
std::vector<Bytes> LargePlanes() {
  std::vector<Bytes> planes(3);
  for (int y = 0; y < kLargeHeight; ++y)
    for (int x = 0; x < kLargeWidth; ++x) {
      // Red repeats y for the first 200 bytes of a row, longer than a 127-byte run; green changes
      // at every byte, so literals fill up to 128; blue runs 64 bytes at a time.
      planes[0].push_back(uint8_t(x < 200 ? y : x * 3 + y));
      planes[1].push_back(uint8_t(x * 7 + y * 13));
      planes[2].push_back(uint8_t(x / 64 * 50));
    }
  return planes;
}

// A file laid out as Paint Shop Pro writes one: the creator's block and a
// thumbnail before the layers.
Bytes PaintShopFile(int major, int compression) {
  // Aggregate order: the major version first, then the compression.
  PspWriter w{major, compression};
  Bytes file = w.Header();
  Append(file, w.ImageAttributes(kLargeWidth, kLargeHeight, 24));
  // A creator block and a 4x4 thumbnail of other planes come before the layer bank, so the decoded
  // 300x40 pixels show that both were passed over.
  Append(file, w.Block(1, {'T', 'e', 's', 't'}, {}));
  Append(file, w.Block(9, {}, RgbChannels(w, Planes(4, 4), 0)));
  Append(file, w.LayerBank(w.Layer(0, 0, kLargeWidth, kLargeHeight, RgbChannels(w, LargePlanes(), 0), 3)));
  return file;
}

// Compares every pixel, row-major and opaque, with the three planes; the size asserts stop before
// indexing past the planes.
void ExpectPlanes(const DecodedImage& image, const std::vector<Bytes>& planes, int width, int height) {
  ASSERT_EQ(image.bitmap.Width(), width);
  ASSERT_EQ(image.bitmap.Height(), height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const size_t i = size_t(y * width + x);
      ExpectPixel(image, x, y, {planes[0][i], planes[1][i], planes[2][i], 255});
    }
}

}  // namespace

TEST(PspDecoder, ReadsALargePictureAlikeInEveryCompression) {
  // Majors 3 and 5 cover both block layouts.
  for (int major : {3, 5}) {
    for (int compression : {kNone, kRle, kLz77}) {
      SCOPED_TRACE(Format("version %d, compression %d", major, compression));
      const DecodedImage image = DecodeBytes(DecodePsp, PaintShopFile(major, compression));
      EXPECT_FALSE(image.alpha);
      ExpectPlanes(image, LargePlanes(), kLargeWidth, kLargeHeight);
    }
  }
}

TEST(PspDecoder, LoadsUnderItsExtension) {
  ExpectLoadsUnderEveryExtension(PaintShopFile(3, kLz77), {"psp"}, kLargeWidth, kLargeHeight);
}

TEST(PspDecoder, ReadsTheFirstRasterLayerOfEveryVersionAndCompression) {
  const std::vector<Bytes> planes = Planes(5, 3);
  for (int major : {3, 4, 5, 6}) {
    for (int compression : {kNone, kRle, kLz77}) {
      SCOPED_TRACE(Format("version %d, compression %d", major, compression));
      PspWriter w{major, compression};
      Bytes file = w.Header();
      Append(file, w.ImageAttributes(5, 3, 24));
      Append(file, w.Block(1, {1, 2, 3}, {}));   // creator data, skipped
      Append(file, w.Block(99, {}, {4, 5, 6}));  // a block of some later version
      Bytes layers = w.Layer(0, 0, 5, 3, RgbChannels(w, planes, 0), 3);
      Append(layers, w.Layer(0, 0, 5, 3, RgbChannels(w, Planes(5, 3), 0), 3));
      Append(file, w.LayerBank(layers));
      ExpectPlanes(DecodeBytes(DecodePsp, file), planes, 5, 3);
    }
  }
}

TEST(PspDecoder, PrefersTheCompositeImageToTheLayers) {
  const std::vector<Bytes> composite = Planes(4, 2);
  PspWriter w{5, kLz77};
  Bytes file = w.Header();
  Append(file, w.ImageAttributes(4, 2, 24));
  Append(file, w.CompositeBank(4, 2, 24, RgbChannels(w, composite, 8), 3));
  // The layer planes are the composite's inverted, so any pixel read from the layer fails the
  // comparison.
  std::vector<Bytes> other = composite;
  for (Bytes& plane : other)
    for (uint8_t& v : plane) v = uint8_t(v ^ 0xFF);
  Append(file, w.LayerBank(w.Layer(0, 0, 4, 2, RgbChannels(w, other, 0), 3)));
  ExpectPlanes(DecodeBytes(DecodePsp, file), composite, 4, 2);
}

TEST(PspDecoder, PaletteImagesUseTheirColourTable) {
  for (int major : {3, 5}) {
    for (int compression : {kNone, kRle, kLz77}) {
      SCOPED_TRACE(Format("version %d, compression %d", major, compression));
      PspWriter w{major, compression};
      Bytes file = w.Header();
      Append(file, w.ImageAttributes(3, 2, 8));
      Append(file, w.Palette({0xFF0000, 0x00FF00, 0x0000FF, 0x102030}));
      // Rows of three indices padded to four bytes.
      const Bytes indices = {0, 1, 2, 0, 3, 3, 1, 0};
      // One index plane, channel type 0, with a channel count of 1.
      Append(file, w.LayerBank(w.Layer(0, 0, 3, 2, w.Channel(indices, 0, 0), 1)));
      const DecodedImage image = DecodeBytes(DecodePsp, file);
      ExpectPixel(image, 0, 0, {255, 0, 0, 255});
      ExpectPixel(image, 1, 0, {0, 255, 0, 255});
      ExpectPixel(image, 2, 0, {0, 0, 255, 255});
      // Row 1 starts at byte 4, after the pad byte, so (0,1) is index 3 and (2,1) is index 1.
      ExpectPixel(image, 0, 1, {0x10, 0x20, 0x30, 255});
      ExpectPixel(image, 2, 1, {0, 255, 0, 255});
    }
  }
}

TEST(PspDecoder, PlacesALayerOnTheCanvasWithItsTransparency) {
  PspWriter w{4, kRle};
  Bytes file = w.Header();
  Append(file, w.ImageAttributes(4, 3, 24));
  // Two pixels of colour, then an alpha channel of bitmap type 1 holding 255 and 128.
  Bytes channels = RgbChannels(w, {{10, 20}, {30, 40}, {50, 60}}, 0);
  Append(channels, w.Channel({255, 128}, 1, 0));
  // The 2x1 layer sits at (2,1) on a 4x3 canvas; canvas pixels it does not cover read as fully
  // transparent.
  Append(file, w.LayerBank(w.Layer(2, 1, 2, 1, channels, 4)));
  const DecodedImage image = DecodeBytes(DecodePsp, file);
  ASSERT_TRUE(image.alpha);
  EXPECT_EQ(At(image, 0, 0).a, 0);
  EXPECT_EQ(At(image, 1, 1).a, 0);
  ExpectPixel(image, 2, 1, {10, 30, 50, 255});
  ExpectPixel(image, 3, 1, {20, 40, 60, 128});
  EXPECT_EQ(At(image, 3, 2).a, 0);
}

TEST(PspDecoder, BrokenFilesFailWithAClearMessage) {
  PspWriter w{3, kNone};
  Bytes good = w.Header();
  Append(good, w.ImageAttributes(5, 3, 24));
  Append(good, w.LayerBank(w.Layer(0, 0, 5, 3, RgbChannels(w, Planes(5, 3), 0), 3)));
  // The unchanged file must decode, so each failure below comes from its one change.
  ASSERT_EQ(DecodeError(DecodePsp, good), "");

  Bytes bytes = good;
  bytes[0] = 'p';
  EXPECT_EQ(DecodeError(DecodePsp, bytes), "Paint Shop Pro image: not a Paint Shop Pro file");
  bytes = good;
  // Offset 32 is the low byte of the major version.
  bytes[32] = 2;
  EXPECT_EQ(DecodeError(DecodePsp, bytes), "Paint Shop Pro image: unsupported version 2");
  bytes = good;
  // Offset 36 is the first marker byte of the first block.
  bytes[36] = '#';
  EXPECT_EQ(DecodeError(DecodePsp, bytes), "Paint Shop Pro image: damaged block header");
  bytes = good;
  // One byte short of the last channel.
  bytes.resize(bytes.size() - 1);
  EXPECT_EQ(DecodeError(DecodePsp, bytes), "Paint Shop Pro image: truncated file");

  Bytes no_layer = w.Header();
  Append(no_layer, w.ImageAttributes(5, 3, 24));
  EXPECT_EQ(DecodeError(DecodePsp, no_layer), "Paint Shop Pro image: no raster layer");

  Bytes huge = w.Header();
  // A width of 100000 is refused as an invalid size.
  Append(huge, w.ImageAttributes(100000, 3, 24));
  EXPECT_EQ(DecodeError(DecodePsp, huge), "Paint Shop Pro image: invalid size 100000x3");

  // A layer claiming far more pixels than its data could hold.
  Bytes claim = w.Header();
  // The layer claims 16000x16000 pixels, but each channel holds 15 bytes.
  Append(claim, w.ImageAttributes(16000, 16000, 24));
  Append(claim, w.LayerBank(w.Layer(0, 0, 16000, 16000, RgbChannels(w, Planes(5, 3), 0), 3)));
  EXPECT_EQ(DecodeError(DecodePsp, claim),
            "Paint Shop Pro image: the file holds too little data for a 16000x16000 image");
  // A small layer on a canvas larger than an empty margin may be.
  Bytes canvas = w.Header();
  Append(canvas, w.ImageAttributes(8000, 4000, 24));
  Append(canvas, w.LayerBank(w.Layer(0, 0, 5, 3, RgbChannels(w, Planes(5, 3), 0), 3)));
  EXPECT_EQ(DecodeError(DecodePsp, canvas),
            "Paint Shop Pro image: the file holds too little data for a 8000x4000 image");

  PspWriter rle{4, kRle};
  Bytes short_rle = rle.Header();
  Append(short_rle, rle.ImageAttributes(5, 3, 24));
  // Planes(5, 2) gives 10 samples per channel where the 5x3 layer needs 15.
  Append(short_rle, rle.LayerBank(rle.Layer(0, 0, 5, 3, RgbChannels(rle, Planes(5, 2), 0), 3)));
  EXPECT_EQ(DecodeError(DecodePsp, short_rle), "Paint Shop Pro image: damaged channel data");
}

TEST(PspDecoder, DamagedFilesNeverCrash) {
  ExpectDamageHandled(DecodePsp, PaintShopFile(3, kRle), 25);
  for (int major : {3, 5}) {
    PspWriter w{major, kLz77};
    Bytes file = w.Header();
    Append(file, w.ImageAttributes(5, 3, 24));
    Append(file, w.CompositeBank(5, 3, 24, RgbChannels(w, Planes(5, 3), 8), 3));
    // The layer at (1,1) reaches past the edge of the 5x3 canvas.
    Append(file, w.LayerBank(w.Layer(1, 1, 5, 3, RgbChannels(w, Planes(5, 3), 0), 3)));
    ExpectDamageHandled(DecodePsp, file, 300);
  }
}
