/*
 * Tests the Dr. Halo decoder on files built in memory: Cut writes the picture header and
 * length-prefixed lines, HaloPalette a palette file, and CutPicture a picture encoded with runs
 * and literals. Pictures are decoded from bytes or loaded from scratch files with a palette file
 * beside them. The tests check the grey ramp used without a palette, palette scaling, how lines
 * end, each error message, damaged copies and loading under each extension.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "codecs/byte_writer.h"
#include "codecs/decoders.h"
#include "image/bitmapstuff.h"
#include "platform/files.h"
#include "support/decode.h"
#include "support/extension_load.h"
#include "support/magick.h"
#include "support/pixels.h"
#include "support/runs.h"
#include "support/scratch.h"

namespace {

// A Dr. Halo picture from its lines, each given as its encoded codes.
std::vector<uint8_t> Cut(uint16_t width, const std::vector<std::vector<uint8_t>>& lines) {
  std::vector<uint8_t> out;
  // Header: width, number of lines and a zero word, all little-endian 16-bit; each line then
  // follows with its own byte count first.
  PutLE16(out, width);
  PutLE16(out, uint16_t(lines.size()));
  PutLE16(out, 0);
  for (const std::vector<uint8_t>& line : lines) {
    PutLE16(out, uint16_t(line.size()));
    out.insert(out.end(), line.begin(), line.end());
  }
  return out;
}

// A Dr. Halo palette of `colours` entries with the given highest values;
// colour i is (i, 2i, 3i) limited to those, in 512-byte blocks.
std::vector<uint8_t> HaloPalette(size_t colours, uint16_t max_red, uint16_t max_green, uint16_t max_blue) {
  std::vector<uint8_t> out = {'A', 'H'};
  PutLE16(out, 0xE3);
  PutLE16(out, 0);
  out.push_back(0x0A);
  out.push_back(0);
  PutLE16(out, 0);
  PutLE16(out, 0);
  // The palette stores its highest colour index, one less than the count.
  PutLE16(out, uint16_t(colours - 1));
  PutLE16(out, max_red);
  PutLE16(out, max_green);
  PutLE16(out, max_blue);
  for (char c : std::string("Dr. Halo")) out.push_back(uint8_t(c));
  // The header is zero-padded to 40 bytes before the entries.
  out.resize(40, 0);
  for (size_t i = 0; i < colours; ++i) {
    // A 6-byte entry never straddles a 512-byte block: entries 0 to 77 fill bytes 40 to 507, so
    // entry 78 would cross 512 and moves to the next block's start.
    if (out.size() % 512 + 6 > 512) out.resize(out.size() + 512 - out.size() % 512, 0);
    PutLE16(out, uint16_t(i));
    PutLE16(out, uint16_t(2 * i));
    PutLE16(out, uint16_t(3 * i));
  }
  return out;
}

// A picture of `width` x `height` indices up to `highest` in a pattern of
// long runs and changes, each line encoded as runs of alike indices and
// literals of the rest and ended by a zero code, as paint programs write it.
std::vector<uint8_t> CutPicture(uint16_t width, uint16_t height, uint8_t highest) {
  std::vector<std::vector<uint8_t>> lines;
  for (int y = 0; y < height; ++y) {
    std::vector<uint8_t> indices;
    // Left half: index y on every pixel, giving long runs; right half: x * 7 + y, changing each
    // pixel, giving literals; both modulo highest + 1.
    for (int x = 0; x < width; ++x) indices.push_back(uint8_t((x < width / 2 ? y : x * 7 + y) % (highest + 1)));
    // Forcing the first pixel to highest puts the highest index in every line.
    indices[0] = highest;  // the highest index in use
    std::vector<uint8_t> codes;
    // Runs of at least 3 become a code with the top bit set and the length, at most 127, below it,
    // then the value; the rest become a count code followed by that many indices.
    SplitRuns(
        indices, 3, 127,
        [&](size_t n, uint8_t v) {
          codes.insert(codes.end(), {uint8_t(0x80 | n), v});
        },
        [&](size_t first, size_t n) {
          codes.push_back(uint8_t(n));
          codes.insert(codes.end(), indices.begin() + long(first), indices.begin() + long(first + n));
        });
    codes.push_back(0);
    lines.push_back(codes);
  }
  return Cut(width, lines);
}

}  // namespace

TEST(CutDecoder, WithoutAPaletteIndicesShowAsAGreyRampToTheHighestUsed) {
  const struct {
    uint16_t width, height;
    uint8_t highest;
  } cases[] = {{300, 150, 255}, {97, 61, 31}, {640, 4, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    const std::vector<uint8_t> bytes = CutPicture(c.width, c.height, c.highest);
    const DecodedImage image = DecodeBytes(DecodeCut, bytes);
    const TPalette& palette = image.bitmap.PaletteEntries();
    uint8_t highest = 0;
    for (int y = 0; y < image.bitmap.Height(); ++y)
      for (uint8_t index : Row(image, y)) highest = std::max(highest, index);
    // Index 0 is black and the highest in use full white; between, a channel is index * 255 /
    // highest rounded, e.g. highest 31, index 15: (3825 + 15) / 31 = 123.
    EXPECT_EQ(palette[0], TRGBQuad{});
    EXPECT_EQ(palette[highest].Red, 255);
    EXPECT_EQ(palette[highest / 2].Green, (highest / 2 * 255 + highest / 2) / highest);
#ifndef _WIN32
    // ImageMagick reads the same indices (it shows them with grey levels of
    // its own choosing): each of our indices has one grey of its.
    const std::string path = ScratchCopy("grey.cut", bytes);
    const std::vector<uint8_t> reference = MagickRGBA(path);
    std::remove(path.c_str());
    ASSERT_EQ(reference.size(), size_t(image.bitmap.Width()) * image.bitmap.Height() * 4);
    int grey_of[256];
    std::fill(grey_of, grey_of + 256, -1);
    // Counts pixels whose index ImageMagick shows with a grey other than the first one seen for
    // that index; the red byte of each RGBA pixel is taken as the grey.
    size_t conflicts = 0;
    for (int y = 0; y < image.bitmap.Height(); ++y) {
      const std::vector<uint8_t> row = Row(image, y);
      for (size_t x = 0; x < row.size(); ++x) {
        const uint8_t grey = reference[(size_t(y) * row.size() + x) * 4];
        if (grey_of[row[x]] < 0) grey_of[row[x]] = grey;
        conflicts += grey_of[row[x]] != grey;
      }
    }
    EXPECT_EQ(conflicts, 0u);
#endif
  }
}

TEST(CutDecoder, APaletteFileBesideThePictureGivesTheColours) {
  // One line: a literal of the three indices 0, 100 and 255.
  const std::vector<uint8_t> picture = Cut(3, {{0x03, 0, 100, 255}});
  // Lower and upper case names alike, the palette named like the picture.
  for (const char* names : {"picture.cut|picture.pal", "PICTURE.CUT|PICTURE.PAL"}) {
    const std::string both = names;
    const std::string cut = ScratchFile(both.substr(0, both.find('|')));
    const std::string pal = ScratchFile(both.substr(both.find('|') + 1));
    WriteFileBytes(cut, picture);
    // Maxima of 255, 510 and 1020 scale colour (i, 2i, 3i) to (i, i, 3i / 4): index 100 gives red
    // 100, green 100, blue 75, and index 255 gives blue 765 * 255 / 1020 = 191.
    WriteFileBytes(pal, HaloPalette(256, 255, 510, 1020));
    const PBitmap bitmap = LoadBitmapFromFile(cut);
    const uint8_t* p = bitmap->ScanLine(0);
    // Blue, green, red of indices 0, 100 (in the palette's second block) and 255.
    EXPECT_EQ(std::vector<uint8_t>(p, p + 9), (std::vector<uint8_t>{0, 0, 0, 75, 100, 100, 191, 255, 255})) << names;
    std::remove(cut.c_str());
    std::remove(pal.c_str());
  }
}

TEST(CutDecoder, ADamagedPaletteFileFailsWithAClearMessage) {
  const std::string cut = ScratchFile("broken.cut");
  const std::string pal = ScratchFile("broken.pal");
  WriteFileBytes(cut, Cut(1, {{0x01, 5}}));
  // Cutting at 1000 bytes ends inside the entries, 30 bytes is shorter than the 40-byte header,
  // and a zero green maximum leaves no range to scale by.
  std::vector<uint8_t> bytes = HaloPalette(200, 63, 63, 63);
  const struct {
    std::vector<uint8_t> pal;
    const char* message;
  } cases[] = {
      {std::vector<uint8_t>(bytes.begin(), bytes.begin() + 1000), "Dr. Halo image: the palette file is truncated"},
      {std::vector<uint8_t>(bytes.begin(), bytes.begin() + 30),
       "Dr. Halo image: the palette file is no Dr. Halo palette"},
      {HaloPalette(16, 63, 0, 63), "Dr. Halo image: the palette file has no colour range"},
  };
  for (const auto& c : cases) {
    WriteFileBytes(pal, c.pal);
    try {
      LoadBitmapFromFile(cut);
      ADD_FAILURE() << c.message;
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
  }
  std::remove(cut.c_str());
  std::remove(pal.c_str());
}

TEST(CutDecoder, LinesEndAtAZeroCodeOrAtTheirByteCount) {
  const DecodedImage image = DecodeBytes(DecodeCut, Cut(4, {{0x82, 7, 0x01, 9, 0x00, 0x55}, {0x02, 1, 2}}));
  EXPECT_EQ(Row(image, 0), (std::vector<uint8_t>{7, 7, 9, 0}));
  EXPECT_EQ(Row(image, 1), (std::vector<uint8_t>{1, 2, 0, 0}));
}

TEST(CutDecoder, BrokenFilesFailWithAClearMessage) {
  const struct {
    std::vector<uint8_t> bytes;
    const char* message;
  } cases[] = {
      {Cut(2, {{0x83, 1}}), "Dr. Halo image: run-length data overruns a line"},
      {Cut(2, {{0x03, 1, 2, 3}}), "Dr. Halo image: run-length data overruns a line"},
      {Cut(3, {{0x01, 5, 0x82}}), "Dr. Halo image: truncated line"},
      {Cut(2, {{0x02, 1}}), "Dr. Halo image: truncated line"},
      {Cut(0, {{0x00}}), "Dr. Halo image: invalid size 0x1"},
      {Cut(60000, {{0x00}}), "Dr. Halo image: the file holds too little data for a 60000x1 image"},
      {{1, 0, 2, 0, 0, 0, 1, 0, 0}, "Dr. Halo image: the file holds too little data for a 1x2 image"},
      {{1, 0}, "Dr. Halo image: truncated file"},
  };
  // In order: a run and a literal longer than the 2-pixel line, a run code missing its value, a
  // literal missing a byte, width 0, a 60000-pixel line given 1 byte, a second line missing
  // entirely, and a header cut short.
  for (const auto& c : cases) EXPECT_EQ(DecodeError(DecodeCut, c.bytes), c.message);
}

TEST(CutDecoder, DamagedCopiesNeverCrash) {
  // A 256-index picture and a 32-index one, giving different mixes of runs and literals.
  ExpectDamageHandled(DecodeCut, CutPicture(300, 150, 255));
  ExpectDamageHandled(DecodeCut, CutPicture(97, 61, 31));
}

TEST(CutDecoder, EveryExtensionLoadsThroughTheRegistry) {
  // Lower and upper case extensions must both yield the 300 x 150 picture.
  ExpectLoadsUnderEveryExtension(CutPicture(300, 150, 255), {"cut", "CUT"}, 300, 150);
}
