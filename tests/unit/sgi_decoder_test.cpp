#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "codecs/byte_writer.h"
#include "codecs/decoders.h"
#include "platform/files.h"
#include "support/decode.h"
#include "support/extension_load.h"
#include "support/magick.h"
#include "support/pixels.h"
#include "support/runs.h"
#include "support/scratch.h"

namespace {

// An SGI file: the 512-byte header, then `body` (verbatim rows, or the
// offset and length tables and the runs).
std::vector<uint8_t> Sgi(uint8_t storage, uint8_t bytes, uint16_t dimension, uint16_t width, uint16_t height,
                         uint16_t channels, const std::vector<uint8_t>& body, uint32_t colour_map = 0) {
  std::vector<uint8_t> out;
  PutBE16(out, 474);
  out.push_back(storage);
  out.push_back(bytes);
  PutBE16(out, dimension);
  PutBE16(out, width);
  PutBE16(out, height);
  PutBE16(out, channels);
  out.resize(104, 0);
  PutBE32(out, colour_map);
  out.resize(512, 0);
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// A 160 x 12 picture of `channels` planes of `bytes`-byte samples, verbatim
// or run-length encoded: each row is a long run (longer than one count
// holds), then changing samples; rows come in groups of four alike, which
// `shared_rows` stores once, as some writers do. ImageMagick leaves out the
// alpha of grey pictures, so theirs is opaque.
std::vector<uint8_t> SgiPicture(bool rle, uint8_t bytes, uint16_t channels, bool shared_rows = false) {
  const uint16_t width = 160, height = 12;
  const auto sample = [&](int x, int y, int c) {
    const int group = y / 4;
    const int v = channels == 2 && c == 1 ? 255 : x < 130 ? 40 * c + 60 * group : (x * 7 + group * 3 + c * 50) & 0xFF;
    return bytes == 2 ? uint16_t(v << 8 | (x < 130 ? 0x80 : x * 13 & 0xFF)) : uint16_t(v);
  };
  std::vector<uint8_t> body;
  const auto put = [&](std::vector<uint8_t>& out, uint16_t v) {
    if (bytes == 2) out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
  };
  if (!rle) {
    for (int c = 0; c < channels; ++c)
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) put(body, sample(x, y, c));
  } else {
    std::vector<std::vector<uint8_t>> rows;
    for (int c = 0; c < channels; ++c)
      for (int y = 0; y < height; ++y) {
        std::vector<uint16_t> row;
        for (int x = 0; x < width; ++x) row.push_back(sample(x, y, c));
        std::vector<uint8_t> out;
        SplitRuns(
            row, 3, 127,
            [&](size_t n, uint16_t v) {
              put(out, uint16_t(n));
              put(out, v);
            },
            [&](size_t first, size_t n) {
              put(out, uint16_t(0x80 | n));
              for (size_t i = first; i < first + n; ++i) put(out, row[i]);
            });
        put(out, 0);
        rows.push_back(out);
      }
    std::vector<uint8_t> starts, lengths, data;
    const uint32_t first = 512 + 8 * uint32_t(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
      uint32_t start = first + uint32_t(data.size());
      if (shared_rows && i % 4 != 0) {
        start = first + uint32_t(data.size() - rows[i].size());  // the same bytes as the row before
      } else {
        data.insert(data.end(), rows[i].begin(), rows[i].end());
      }
      PutBE32(starts, start);
      PutBE32(lengths, uint32_t(rows[i].size()));
    }
    body = starts;
    body.insert(body.end(), lengths.begin(), lengths.end());
    body.insert(body.end(), data.begin(), data.end());
  }
  return Sgi(rle, bytes, channels == 1 ? 2 : 3, width, height, channels, body);
}

}  // namespace

TEST(SgiDecoder, FixturesMatchImageMagick) {
  // Tolerance 1 for two-byte samples, which both readers round to 8 bits.
  const struct {
    const char* file;
    int tolerance;
  } cases[] = {
      {"sgi/pillow/hopper.rgb", 0},   {"sgi/pillow/hopper.sgi", 0},      {"sgi/pillow/hopper.bw", 0},
      {"sgi/pillow/hopper16.rgb", 1}, {"sgi/pillow/transparent.sgi", 0}, {"sgi/imagemagick/input.sgi", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    ExpectMatchesMagick(DecodeFixture(DecodeSgi, c.file), Fixture(c.file), c.tolerance);
  }
}

TEST(SgiDecoder, EveryLayoutMatchesImageMagick) {
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    int tolerance;
  } cases[] = {
      {"grey-rle.sgi", SgiPicture(true, 1, 1), 0},
      {"grey-alpha.sgi", SgiPicture(false, 1, 2), 0},
      {"rgb-shared-rows.sgi", SgiPicture(true, 1, 3, true), 0},
      {"rgba-rle.sgi", SgiPicture(true, 1, 4), 0},
      {"rgb16-rle.sgi", SgiPicture(true, 2, 3), 1},
      {"rgba16.sgi", SgiPicture(false, 2, 4), 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = ScratchCopy(c.name, c.bytes);
    ExpectMatchesMagick(DecodeBytes(DecodeSgi, c.bytes), path, c.tolerance);
    std::remove(path.c_str());
  }
}

TEST(SgiDecoder, ChannelsMakeGreyColourAndAlpha) {
  // One pixel per channel count, verbatim: channel planes one after the other.
  const struct {
    uint16_t channels;
    std::vector<uint8_t> pixel;  // as stored in the bitmap
    bool alpha;
  } cases[] = {
      {1, {10}, false},
      {2, {10, 10, 10, 20}, true},
      {3, {30, 20, 10}, false},
      {4, {30, 20, 10, 40}, true},
  };
  for (const auto& c : cases) {
    const std::vector<uint8_t> body = {10, 20, 30, 40};
    const DecodedImage image = DecodeBytes(
        DecodeSgi, Sgi(0, 1, 3, 1, 1, c.channels, std::vector<uint8_t>(body.begin(), body.begin() + c.channels)));
    EXPECT_EQ(image.alpha, c.alpha) << c.channels;
    EXPECT_EQ(PixelAt(image, 0, 0), c.pixel) << c.channels;
  }
}

TEST(SgiDecoder, RowsRunFromTheBottomAndDimensionsLimitThem) {
  // Two rows of two bytes per sample: the first stored row is the bottom one.
  DecodedImage image = DecodeBytes(DecodeSgi, Sgi(0, 2, 2, 1, 2, 1, {0x12, 0x34, 0xFF, 0xFF}));
  EXPECT_EQ(PixelAt(image, 0, 1), (std::vector<uint8_t>{0x12}));
  EXPECT_EQ(PixelAt(image, 0, 0), (std::vector<uint8_t>{0xFF}));
  // Dimension 1 is one row whatever the height says.
  image = DecodeBytes(DecodeSgi, Sgi(0, 1, 1, 2, 9, 3, {7, 8}));
  EXPECT_EQ(image.bitmap.Height(), 1);
  EXPECT_EQ(PixelAt(image, 1, 0), (std::vector<uint8_t>{8}));
}

TEST(SgiDecoder, RunsEndAtAZeroCountOrAtTheRowsLength) {
  // Width 5, one channel: row 0 ends with its terminator after three samples
  // (the rest is black), row 1 fills the width and ends with its bytes.
  std::vector<uint8_t> body;
  PutBE32(body, 528);  // start of row 0
  PutBE32(body, 533);  // start of row 1
  PutBE32(body, 5);
  PutBE32(body, 4);
  body.insert(body.end(), {0x02, 9, 0x81, 4, 0x00, /* row 1 */ 0x82, 1, 2, 0x03});  // row 1 ends short of a value
  EXPECT_EQ(DecodeError(DecodeSgi, Sgi(1, 1, 2, 5, 2, 1, body)), "SGI image: truncated file");
  body.push_back(6);
  body[15] = 5;  // row 1 is five bytes long now
  const DecodedImage image = DecodeBytes(DecodeSgi, Sgi(1, 1, 2, 5, 2, 1, body));
  const uint8_t* bottom = image.bitmap.ScanLine(1);
  EXPECT_EQ(std::vector<uint8_t>(bottom, bottom + 5), (std::vector<uint8_t>{9, 9, 4, 0, 0}));
  const uint8_t* top = image.bitmap.ScanLine(0);
  EXPECT_EQ(std::vector<uint8_t>(top, top + 5), (std::vector<uint8_t>{1, 2, 6, 6, 6}));

  body[20] = 0x84;  // a literal of four in row 0 overruns its width
  EXPECT_EQ(DecodeError(DecodeSgi, Sgi(1, 1, 2, 5, 2, 1, body)), "SGI image: run-length data overruns a row");
}

TEST(SgiDecoder, BrokenFilesFailWithAClearMessage) {
  EXPECT_EQ(DecodeError(DecodeSgi,
                        ReadFileBytes(Fixture("sgi/pillow/bad/crash-465703f71a0f0094873a3e0e82c9f798161171b8.sgi"))),
            "SGI image: truncated file");
  EXPECT_EQ(DecodeError(DecodeSgi,
                        ReadFileBytes(Fixture("sgi/pillow/bad/crash-754d9c7ec485ffb76a90eeaab191ef69a2a3a3cd.sgi"))),
            "SGI image: run-length data overruns a row");
  const struct {
    std::vector<uint8_t> bytes;
    const char* message;
  } cases[] = {
      {{0x01, 0xDB}, "SGI image: not an SGI file"},
      {Sgi(2, 1, 2, 1, 1, 1, {0}), "SGI image: unsupported storage 2"},
      {Sgi(0, 4, 2, 1, 1, 1, {0}), "SGI image: unsupported sample size of 4 bytes"},
      {Sgi(0, 1, 4, 1, 1, 1, {0}), "SGI image: unsupported dimension 4"},
      {Sgi(0, 1, 3, 1, 1, 5, {0}), "SGI image: unsupported number of channels 5"},
      {Sgi(0, 1, 2, 1, 1, 1, {0}, 3), "SGI image: colour-mapped images are not supported"},
      {Sgi(0, 1, 2, 0, 1, 1, {}), "SGI image: invalid size 0x1"},
      {Sgi(0, 1, 3, 2, 2, 3, {1, 2, 3}), "SGI image: the file holds too little data for a 2x2 image"},
      {Sgi(1, 1, 2, 1, 1, 1, {0, 0, 0x10, 0, 0, 0, 0, 2}), "SGI image: truncated file"},
      // A row past the end is found before an earlier damaged row is decoded.
      {Sgi(1, 1, 2, 1, 2, 1, {0, 0, 2, 16, 0, 0, 0x10, 0, 0, 0, 0, 2, 0, 0, 0, 2, 0x84, 1}),
       "SGI image: truncated file"},
      // Two rows of 60000 samples in four bytes each.
      {Sgi(1, 1, 2, 60000, 2, 1,
           {0, 0, 2, 16, 0, 0, 2, 20, 0, 0, 0, 4, 0, 0, 0, 4, 0x7F, 0, 0x7F, 0, 0x7F, 0, 0x7F, 0}),
       "SGI image: the file holds too little data for a 60000x2 image"},
  };
  for (const auto& c : cases) EXPECT_EQ(DecodeError(DecodeSgi, c.bytes), c.message);
  // A one-dimensional file that claims a height: one row, as its dimension
  // says, and that row claims no data.
  EXPECT_EQ(DecodeError(DecodeSgi, ReadFileBytes(Fixture("sgi/pillow/bad/ossfuzz-5730089102868480.sgi"))),
            "SGI image: the file holds too little data for a 1x1 image");
}

// A run-length file whose rows of width samples (one byte each) all name one
// row of runs of 127.
std::vector<uint8_t> OneRowForAll(uint16_t width, uint16_t height, uint16_t channels) {
  std::vector<uint8_t> run;
  for (int left = width; left > 0; left -= 127) run.insert(run.end(), {uint8_t(std::min(left, 127)), 200});
  run.push_back(0);
  const uint32_t rows = uint32_t(height) * channels, first = 512 + 8 * rows;
  std::vector<uint8_t> body;
  for (uint32_t i = 0; i < rows; ++i) PutBE32(body, first);
  for (uint32_t i = 0; i < rows; ++i) PutBE32(body, uint32_t(run.size()));
  body.insert(body.end(), run.begin(), run.end());
  return Sgi(1, 1, 3, width, height, channels, body);
}

// Rows may share their data, as a blank picture stores one row for all; but
// each row is decoded on its own, so the distinct bytes and the tables must
// back the picture at the flattest coding's rate: 16384 rows of 65535
// samples from one row in 130 KB (a billion samples of work) are refused.
TEST(SgiDecoder, RowsSharingOneRowStillWeighTheirDistinctBytes) {
  const DecodedImage blank = DecodeBytes(DecodeSgi, OneRowForAll(300, 300, 3));
  EXPECT_EQ(PixelAt(blank, 299, 299), (std::vector<uint8_t>{200, 200, 200}));
  EXPECT_EQ(DecodeError(DecodeSgi, OneRowForAll(65535, 4096, 4)),
            "SGI image: the file holds too little data for a 65535x4096 image");
}

TEST(SgiDecoder, DamagedCopiesNeverCrash) {
  ExpectDamageHandled(DecodeSgi, SgiPicture(false, 1, 2));
  ExpectDamageHandled(DecodeSgi, SgiPicture(true, 2, 4, true));
  ExpectDamageHandled(DecodeSgi, ReadFileBytes(Fixture("sgi/imagemagick/input.sgi")));
}

TEST(SgiDecoder, EveryExtensionLoadsThroughTheRegistry) {
  ExpectLoadsUnderEveryExtension(ReadFileBytes(Fixture("sgi/imagemagick/input.sgi")),
                                 {"sgi", "rgb", "rgba", "bw", "SGI"}, 70, 46);
}
