/*
 * Checks the PNG writer by taking its output apart and comparing the pieces with what the bitmap
 * should give. Chunks splits a file into chunks and checks each CRC. Parse joins the IDAT data and
 * inflates it. RawRows and ExpectedFilter work out, independently of the writer, the unfiltered
 * rows and the filter byte each row should carry, so ExpectFiltersFollowTheRule can check every
 * row. Picture and PalettePicture draw bitmaps from a fixed-seed generator, so each encode gives
 * the same bytes. Other tests pin the chunk order, the IDAT split, the zlib level and settings,
 * the palette chunk, and that an outside reader decodes the same pixels.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "codecs/encoders.h"
#include "image/bitmapstuff.h"
#include "platform/files.h"
#include "platform/pixel_rows.h"
#include "platform/two_threads.h"
#include "support/readers.h"
#include "support/scratch.h"

namespace {

// One chunk as stored, its four-letter type and its data, without the length and CRC fields around
// them.
struct Chunk {
  std::string type;
  std::vector<uint8_t> data;
};

// Reads a big-endian 32-bit value, the byte order of PNG lengths, CRCs and IHDR sizes; p must have
// four readable bytes.
uint32_t BE32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// Walks the chunks after the 8-byte signature. Each chunk is a 4-byte length, a 4-byte type, the
// data and a 4-byte CRC, so it takes 12 + length bytes: a 13-byte IHDR at offset 8 ends at 33. A
// tail too short for a chunk header stops the loop and then fails the size check at the end.
std::vector<Chunk> Chunks(const std::vector<uint8_t>& png) {
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<Chunk> chunks;
  EXPECT_TRUE(png.size() >= 8 && std::memcmp(png.data(), kSignature, 8) == 0);
  size_t at = 8;
  while (at + 12 <= png.size()) {
    const uint32_t length = BE32(&png[at]);
    Chunk chunk;
    chunk.type.assign(reinterpret_cast<const char*>(&png[at + 4]), 4);
    chunk.data.assign(png.begin() + long(at + 8), png.begin() + long(at + 8 + length));
    // The CRC covers the type and the data together, so crc32 starts at the type's offset and runs
    // length + 4 bytes.
    EXPECT_EQ(BE32(&png[at + 8 + length]), uint32_t(crc32(0, &png[at + 4], length + 4))) << chunk.type;
    chunks.push_back(chunk);
    at += 12 + length;
  }
  // The chunks must end exactly at the end of the file; any stray or partial bytes fail here.
  EXPECT_EQ(at, png.size());
  return chunks;
}

// The unfiltered rows the file should hold: red, green, blue bytes, or the
// packed palette indices.
std::vector<std::vector<uint8_t>> RawRows(const TBitmap& bitmap) {
  std::vector<std::vector<uint8_t>> rows;
  const int bits = bitmap.BitsPerPixel();
  for (int y = 0; y < bitmap.Height(); ++y) {
    if (bits <= 8) {
      const uint8_t* row = bitmap.ScanLine(y);
      // Palette rows are copied as packed bytes: 29 pixels at 4 bits take (116 + 7) / 8 = 15
      // bytes.
      rows.emplace_back(row, row + (bitmap.Width() * bits + 7) / 8);
      continue;
    }
    std::vector<uint8_t> rgb(size_t(bitmap.Width()) * 3);
    // Wider formats are read as BGR and swapped into the red, green, blue order of PNG truecolour
    // rows, 3 bytes per pixel.
    ReadRowBGR(bitmap, y, rgb.data());
    for (size_t i = 0; i < rgb.size(); i += 3) std::swap(rgb[i], rgb[i + 2]);
    rows.push_back(rgb);
  }
  return rows;
}

// The filter the rule picks for a row, computed the plain way: both candidate
// rows in full, then the count of bytes equal to one of the two before them.
int ExpectedFilter(const std::vector<uint8_t>& row, const std::vector<uint8_t>& above, int bpp) {
  const int n = int(row.size());
  // Left and up-left look bpp bytes back, one whole pixel. Bytes of the first pixel, and every
  // byte of the first row (above is empty), predict from 0.
  auto left = [&](int i) { return i >= bpp ? int(row[size_t(i - bpp)]) : 0; };
  auto up = [&](int i) { return above.empty() ? 0 : int(above[size_t(i)]); };
  auto up_left = [&](int i) { return above.empty() || i < bpp ? 0 : int(above[size_t(i - bpp)]); };
  std::vector<uint8_t> average(static_cast<size_t>(n)), paeth(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    // Average residual: the byte minus the rounded-down mean of left and up, wrapped to 8 bits.
    average[size_t(i)] = uint8_t(row[size_t(i)] - (left(i) + up(i)) / 2);
    const int a = left(i), b = up(i), c = up_left(i), p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    // Paeth takes the neighbour nearest to a + b - c, with ties going to a, then b. For a=10,
    // b=20, c=15: p=15, distances 5, 5 and 0, so c is chosen.
    const int predictor = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
    paeth[size_t(i)] = uint8_t(row[size_t(i)] - predictor);
  }
  // Counts positions from the third byte on that equal one of the two bytes before them; rows
  // shorter than three bytes score 0.
  auto score = [n](const std::vector<uint8_t>& v) {
    int s = 0;
    for (int i = 2; i < n; ++i)
      if (v[size_t(i)] == v[size_t(i - 1)] || v[size_t(i)] == v[size_t(i - 2)]) ++s;
    return s;
  };
  const int sa = score(average), sp = score(paeth);
  // If neither candidate repeats, the row stays unfiltered (0). Otherwise Paeth (4) wins only
  // outright, and any tie, 1 to 1 included, picks Average (3).
  if (sa == 0 && sp == 0) return 0;
  return sp > sa ? 4 : 3;
}

// One linear congruential step on the caller's state, returning its top 8 bits, 0 to 255. A fixed
// seed gives the same sequence on every run.
uint32_t Noise(uint32_t& state) {
  state = state * 1664525u + 1013904223u;
  return state >> 24;
}

enum class Kind { kNoise, kGradient, kFlat, kStripes, kSteps };

// Draws a 24-bit bitmap straight into its scan lines. Flat and Stripes repeat heavily and Noise
// rarely, which steers which filter scores higher.
PBitmap Picture(int w, int h, Kind kind, uint32_t seed = 1) {
  PBitmap b = CreateBitmap24(w, h);
  for (int y = 0; y < h; ++y) {
    uint8_t* row = b->ScanLine(y);
    for (int x = 0; x < w; ++x) {
      uint8_t* p = row + 3 * x;
      switch (kind) {
        case Kind::kNoise: p[0] = uint8_t(Noise(seed)), p[1] = uint8_t(Noise(seed)), p[2] = uint8_t(Noise(seed)); break;
        case Kind::kGradient: p[0] = uint8_t(x * 3 + y), p[1] = uint8_t(y * 2), p[2] = uint8_t(x + y * 5); break;
        case Kind::kFlat: p[0] = 30, p[1] = 60, p[2] = 90; break;
        case Kind::kStripes: p[0] = p[1] = p[2] = (x / 3 + y / 5) % 2 ? 250 : 5; break;
        case Kind::kSteps:
          p[0] = uint8_t(x / 4 * 40), p[1] = uint8_t(seed + Noise(seed) % 3), p[2] = uint8_t(y * 17);
          break;
      }
    }
  }
  return b;
}

// A palette bitmap of the given depth with indices from the noise.
PBitmap PalettePicture(int w, int h, TPixelFormat format) {
  // The gradient is drawn first; its bytes are then overwritten row by row with index bytes for
  // the new depth.
  PBitmap b = Picture(w, h, Kind::kGradient);
  b->SetPixelFormat(format);
  uint32_t seed = 7;
  for (int y = 0; y < h; ++y) {
    uint8_t* row = b->ScanLine(y);
    // Every third row gets the repeating bytes 0x00, 0x11, 0x22, 0x33, so some rows score repeats;
    // the other rows are noise.
    for (size_t i = 0; i < (size_t(w) * size_t(b->BitsPerPixel()) + 7) / 8; ++i)
      row[i] = uint8_t(y % 3 == 0 ? 0x11 * (i % 4) : Noise(seed));
  }
  return b;
}

// The chunks of one encoded file and its inflated stream.
struct Decoded {
  std::vector<Chunk> chunks;
  std::vector<uint8_t> stream;  // the inflated filter bytes and rows
};

// Joins the IDAT data in order, since one zlib stream may span several chunks, and inflates it
// into exactly (row_bytes + 1) * height bytes, one filter byte ahead of each row. A longer stream
// makes uncompress fail; a shorter one fails the size check.
Decoded Parse(const std::vector<uint8_t>& png, size_t row_bytes, int height) {
  Decoded d;
  d.chunks = Chunks(png);
  std::vector<uint8_t> zdata;
  for (const Chunk& c : d.chunks)
    if (c.type == "IDAT") zdata.insert(zdata.end(), c.data.begin(), c.data.end());
  d.stream.resize((row_bytes + 1) * size_t(height));
  uLongf size = uLongf(d.stream.size());
  EXPECT_EQ(uncompress(d.stream.data(), &size, zdata.data(), uLong(zdata.size())), Z_OK);
  EXPECT_EQ(size, d.stream.size());
  return d;
}

void ExpectFiltersFollowTheRule(const TBitmap& bitmap, std::set<int>* seen) {
  const auto rows = RawRows(bitmap);
  // Filters look one pixel back: one byte for palette rows, three for RGB.
  const int bpp = bitmap.BitsPerPixel() <= 8 ? 1 : 3;
  const Decoded d = Parse(EncodePng(bitmap), rows[0].size(), bitmap.Height());
  for (size_t y = 0; y < rows.size(); ++y) {
    // The first row has no row above; it gets an empty vector, so up and up-left count as 0.
    const int expected = ExpectedFilter(rows[y], y ? rows[y - 1] : std::vector<uint8_t>(), bpp);
    // The filter byte of row y sits at y * (row bytes + 1) in the stream.
    EXPECT_EQ(d.stream[y * (rows[0].size() + 1)], expected) << "row " << y;
    seen->insert(expected);
  }
}

}  // namespace

TEST(PngEncoder, EachRowTakesTheFilterTheRepeatScoreChooses) {
  std::set<int> seen;
  struct Case {
    int w, h;
    Kind kind;
  };
  // Small sizes reach the edge cases: a 1x1 scores only position 2, and a one-pixel-wide column
  // has no left neighbour in any row.
  const Case cases[] = {{1, 1, Kind::kFlat},      {1, 1, Kind::kGradient}, {1, 5, Kind::kNoise},
                        {2, 3, Kind::kStripes},   {37, 23, Kind::kNoise},  {64, 40, Kind::kGradient},
                        {50, 30, Kind::kStripes}, {33, 17, Kind::kSteps},  {20, 10, Kind::kFlat}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " kind " << int(c.kind));
    ExpectFiltersFollowTheRule(*Picture(c.w, c.h, c.kind), &seen);
  }
  for (TPixelFormat f : {TPixelFormat::pf1bit, TPixelFormat::pf4bit, TPixelFormat::pf8bit}) {
    SCOPED_TRACE(testing::Message() << "palette " << int(f));
    ExpectFiltersFollowTheRule(*PalettePicture(29, 13, f), &seen);
  }
  EXPECT_EQ(seen, (std::set<int>{0, 3, 4}));  // the cases reach all three outcomes
}

// A picture large enough to be filtered on a second thread while zlib
// compresses: the same file as on one thread, every row's filter by the rule.
TEST(PngEncoder, FilteringBesideTheCompressionChangesNoByte) {
  const PBitmap picture = Picture(700, 500, Kind::kSteps);
  const std::vector<uint8_t> two = EncodePng(*picture);
  // Turning two threads off forces the single-thread path. The setting is switched back at once,
  // so later tests run with two threads allowed again.
  TwoThreadsAllowed() = false;
  const std::vector<uint8_t> one = EncodePng(*picture);
  TwoThreadsAllowed() = true;
  EXPECT_EQ(two, one);
  std::set<int> seen;
  // The two-thread file must also carry the rule's filter in every row, not only match the
  // single-thread file.
  ExpectFiltersFollowTheRule(*picture, &seen);
}

TEST(PngEncoder, OnePixelHasOneScoredPosition) {
  // One row of three bytes: only i = 2 is scored. Equal bytes score 1 for
  // both candidates, and the tie goes to Average; three different bytes
  // score 0 for both, so the row stays unfiltered.
  struct Case {
    uint8_t r, g, b;
    int filter;
  };
  for (const Case& c : {Case{10, 10, 10, 3}, Case{1, 2, 3, 0}, Case{5, 9, 5, 3}}) {
    PBitmap b = CreateBitmap24(1, 1, RGBColor(c.r, c.g, c.b));
    // With no left or upper neighbour, both candidate rows are the pixel bytes themselves, which
    // is why their scores always agree here.
    const Decoded d = Parse(EncodePng(*b), 3, 1);
    EXPECT_EQ(d.stream[0], c.filter) << int(c.r) << "," << int(c.g) << "," << int(c.b);
  }
}

TEST(PngEncoder, WritesOnlyTheNeededChunksAndCutsTheStreamAt65535Bytes) {
  // 300 RGB pixels are 900 row bytes; with filter bytes the stream holds 901 * 260 = 234260 bytes,
  // more than three 65535-byte chunks, so noise that barely compresses needs four or more.
  PBitmap noise = Picture(300, 260, Kind::kNoise);  // incompressible: several IDAT chunks
  const Decoded d = Parse(EncodePng(*noise), 900, 260);
  ASSERT_GE(d.chunks.size(), 4u);
  EXPECT_EQ(d.chunks.front().type, "IHDR");
  EXPECT_EQ(d.chunks.back().type, "IEND");
  EXPECT_TRUE(d.chunks.back().data.empty());
  size_t idats = 0;
  // Every chunk between IHDR and IEND must be IDAT, and each one except the last must be filled to
  // 65535 bytes.
  for (size_t i = 1; i + 1 < d.chunks.size(); ++i) {
    EXPECT_EQ(d.chunks[i].type, "IDAT");
    EXPECT_LE(d.chunks[i].data.size(), 65535u);
    if (i + 2 < d.chunks.size()) {
      EXPECT_EQ(d.chunks[i].data.size(), 65535u);  // all full but the last
    }
    ++idats;
  }
  EXPECT_GE(idats, 4u);
  const std::vector<uint8_t>& ihdr = d.chunks[0].data;
  ASSERT_EQ(ihdr.size(), 13u);
  EXPECT_EQ(BE32(&ihdr[0]), 300u);
  EXPECT_EQ(BE32(&ihdr[4]), 260u);
  // Bit depth 8 and colour type 2 (truecolour), then compression, filter and interlace methods 0.
  EXPECT_EQ(std::vector<uint8_t>(ihdr.begin() + 8, ihdr.end()), (std::vector<uint8_t>{8, 2, 0, 0, 0}));
  // One zlib stream whose header declares the slow, thorough levels (7 to 9).
  const std::vector<uint8_t>& first = d.chunks[1].data;
  // 0x78 marks deflate with a 32K window; the level class sits in the top two bits of the second
  // byte.
  EXPECT_EQ(first[0], 0x78);
  EXPECT_EQ(first[1] >> 6, 3);
}

// The IDAT chunks joined are exactly what zlib at the writer's level (8 for
// saving, 3 for the clipboard), with its own window and hash sizes, makes of
// the filtered rows (taken back by inflating them), on one thread and beside
// the filtering, over one chunk and over several. The quick writer filters
// the rows as the save does.
TEST(PngEncoder, TheStreamIsZlibAtTheWritersLevelOfTheFilteredRows) {
  struct Case {
    int w, h;
    Kind kind;
  };
  struct Writer {
    std::vector<uint8_t> (*encode)(const TBitmap&);
    int level;
  };
  // Stripes at this size are where levels 7 and 9 make streams of their own.
  for (const Case& c : {Case{37, 23, Kind::kGradient}, Case{300, 260, Kind::kNoise}, Case{300, 260, Kind::kStripes},
                        Case{700, 500, Kind::kSteps}}) {
    const PBitmap picture = Picture(c.w, c.h, c.kind);
    // The inflated stream of the saved file is the reference that the streams of both writers must
    // equal.
    const Decoded saved = Parse(EncodePng(*picture), size_t(c.w) * 3, c.h);
    for (const Writer& writer : {Writer{EncodePng, 8}, Writer{EncodeQuickPng, 3}}) {
      SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " kind " << int(c.kind) << " level " << writer.level);
      const Decoded d = Parse(writer.encode(*picture), size_t(c.w) * 3, c.h);
      EXPECT_TRUE(d.stream == saved.stream);
      std::vector<uint8_t> written;
      for (const Chunk& chunk : d.chunks)
        if (chunk.type == "IDAT") written.insert(written.end(), chunk.data.begin(), chunk.data.end());
      z_stream z{};
      // A 15-bit window and memLevel 8 with the default strategy: the writer's bytes must match
      // these settings exactly.
      ASSERT_EQ(deflateInit2(&z, writer.level, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY), Z_OK);
      // deflateBound leaves room for the whole output, so one deflate call with Z_FINISH must end
      // the stream.
      std::vector<uint8_t> expected(deflateBound(&z, uLong(d.stream.size())));
      z.next_in = const_cast<Bytef*>(d.stream.data());
      z.avail_in = uInt(d.stream.size());
      z.next_out = expected.data();
      z.avail_out = uInt(expected.size());
      EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
      expected.resize(z.total_out);
      deflateEnd(&z);
      EXPECT_TRUE(written == expected) << written.size() << " bytes written, zlib makes " << expected.size();
    }
  }
}

TEST(PngEncoder, PaletteBitmapsKeepTheirDepthAndPalette) {
  for (TPixelFormat f : {TPixelFormat::pf1bit, TPixelFormat::pf4bit, TPixelFormat::pf8bit}) {
    PBitmap b = PalettePicture(10, 4, f);
    const int bits = b->BitsPerPixel();
    // Row bytes (10 * bits + 7) / 8: 2 for 1-bit, 5 for 4-bit, 10 for 8-bit.
    const Decoded d = Parse(EncodePng(*b), (10 * size_t(bits) + 7) / 8, 4);
    // Four chunks: IHDR, PLTE, a single IDAT and IEND.
    ASSERT_EQ(d.chunks.size(), 4u);
    EXPECT_EQ(d.chunks[0].data[8], bits);
    // IHDR byte 8 is the bit depth and byte 9 the colour type, 3 meaning palette.
    EXPECT_EQ(d.chunks[0].data[9], 3);
    ASSERT_EQ(d.chunks[1].type, "PLTE");
    const TPalette& palette = b->PaletteEntries();
    // PLTE holds a full table for the depth at three bytes per entry: 6, 48 or 768 bytes.
    ASSERT_EQ(d.chunks[1].data.size(), (size_t(1) << bits) * 3);
    // Only the red and blue bytes of each entry are compared.
    for (size_t i = 0; i < palette.size(); ++i) {
      EXPECT_EQ(d.chunks[1].data[3 * i], palette[i].Red);
      EXPECT_EQ(d.chunks[1].data[3 * i + 2], palette[i].Blue);
    }
  }
}

TEST(PngEncoder, PillowReadsExactlyThePixelsOfEveryFormat) {
  TSL_SKIP_WITHOUT_READERS();
  struct Case {
    const char* name;
    PBitmap bitmap;
  };
  Case cases[] = {{"rgb24", Picture(45, 31, Kind::kNoise)},
                  {"grad", Picture(64, 48, Kind::kGradient)},
                  {"pal1", PalettePicture(13, 7, TPixelFormat::pf1bit)},
                  {"pal4", PalettePicture(13, 7, TPixelFormat::pf4bit)},
                  {"pal8", PalettePicture(13, 7, TPixelFormat::pf8bit)},
                  {"rgb15", Picture(9, 5, Kind::kGradient)},
                  {"rgb16", Picture(9, 5, Kind::kNoise)},
                  {"rgb32", Picture(9, 5, Kind::kSteps)}};
  // These formats are set after drawing, so the writer has to convert 15-, 16- and 32-bit pixels;
  // ToRgb gives the expected colours from the same bitmap.
  cases[5].bitmap->SetPixelFormat(TPixelFormat::pf15bit);
  cases[6].bitmap->SetPixelFormat(TPixelFormat::pf16bit);
  cases[7].bitmap->SetPixelFormat(TPixelFormat::pf32bit);
  for (const Case& c : cases) {
    const std::string path = ScratchFile(std::string(c.name) + ".png");
    WriteFileBytes(path, EncodePng(*c.bitmap));
    std::string info;
    const RgbImage read = PillowDecode(path, &info);
    // The reader's info text must begin with the PNG format name.
    EXPECT_EQ(info.substr(0, 4), "PNG ") << c.name;
    const RgbImage expected = ToRgb(*c.bitmap);
    EXPECT_EQ(read.width, expected.width) << c.name;
    EXPECT_TRUE(read.rgb == expected.rgb) << c.name;
  }
}
