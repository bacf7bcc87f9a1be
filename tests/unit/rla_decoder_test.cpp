#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "codecs/byte_writer.h"
#include "codecs/decoders.h"
#include "support/decode.h"
#include "support/extension_load.h"
#include "support/pixels.h"
#include "support/runs.h"

namespace {

// Samples of one scan line, channel after channel.
using ScanLine = std::vector<std::vector<uint16_t>>;

// An RLA file of the later revision (or the earlier, which has no sample
// size): the header, the offset table and the scan lines from the bottom up,
// each channel's bytes, the high-byte plane first, as runs of three or more
// alike bytes and literals of the rest.
struct Rla {
  int left = 0;
  int bottom = 0;
  int width = 2;
  int colours = 3;
  int mattes = 0;
  int bits = 8;
  bool later_revision = true;
  uint16_t sample_type = 0;
  std::vector<ScanLine> lines;  // bottom first

  std::vector<uint8_t> Bytes() const {
    std::vector<uint8_t> out;
    for (int i = 0; i < 2; ++i) {  // window, then active window
      PutBE16(out, uint16_t(left));
      PutBE16(out, uint16_t(left + width - 1));
      PutBE16(out, uint16_t(bottom));
      PutBE16(out, uint16_t(bottom + int(lines.size()) - 1));
    }
    PutBE16(out, 1);
    PutBE16(out, sample_type);
    PutBE16(out, uint16_t(colours));
    PutBE16(out, uint16_t(mattes));
    PutBE16(out, 0);
    PutBE16(out, later_revision ? 0xFFFE : 0);
    out.resize(658, 0);
    PutBE16(out, later_revision ? uint16_t(bits) : 0x4444);  // the earlier revision has text here
    out.resize(740, 0);
    const size_t table = out.size();
    out.resize(table + 4 * lines.size(), 0);
    for (size_t i = 0; i < lines.size(); ++i) {
      std::vector<uint8_t> offset;
      PutBE32(offset, uint32_t(out.size()));
      std::copy(offset.begin(), offset.end(), out.begin() + static_cast<std::ptrdiff_t>(table + 4 * i));
      for (const std::vector<uint16_t>& samples : lines[i]) {
        std::vector<uint8_t> plain;
        if (bits > 8)
          for (uint16_t v : samples) plain.push_back(uint8_t(v >> 8));
        for (uint16_t v : samples) plain.push_back(uint8_t(v));
        std::vector<uint8_t> runs;
        SplitRuns(
            plain, 3, 128,
            [&](size_t n, uint8_t v) {
              runs.insert(runs.end(), {uint8_t(n - 1), v});
            },
            [&](size_t first, size_t n) {
              runs.push_back(uint8_t(256 - n));
              runs.insert(runs.end(), plain.begin() + static_cast<std::ptrdiff_t>(first),
                          plain.begin() + static_cast<std::ptrdiff_t>(first + n));
            });
        PutBE16(out, uint16_t(runs.size()));
        out.insert(out.end(), runs.begin(), runs.end());
      }
    }
    return out;
  }
};

// One 200 x 30 picture (long runs and changing samples) stored with `bits`
// bits per sample and `mattes` matte channels of the same size; with
// `in_matte` the picture is in the matte channel and the colours are black.
Rla RlaPicture(int bits, int mattes, bool in_matte = false) {
  Rla rla;
  rla.width = 200;
  rla.bits = bits;
  rla.mattes = mattes;
  const int height = 30;
  for (int top = height - 1; top >= 0; --top) {  // the bottom line first
    ScanLine line(size_t(3 + mattes), std::vector<uint16_t>(size_t(rla.width)));
    for (size_t c = 0; c < line.size(); ++c)
      for (int x = 0; x < rla.width; ++x) {
        const int v = (x < 150 ? top * 8 + int(c) * 60 : x * 5 + int(c) * 40 + top) & 0xFF;
        line[c][size_t(x)] = in_matte && c < 3 ? 0 : uint16_t((v * ((1 << bits) - 1) + 127) / 255);
      }
    rla.lines.push_back(line);
  }
  return rla;
}

// The largest difference of any sample of two decodings.
int LargestDifference(const DecodedImage& a, const DecodedImage& b) {
  EXPECT_EQ(a.bitmap.Width(), b.bitmap.Width());
  EXPECT_EQ(a.bitmap.Height(), b.bitmap.Height());
  int worst = 0;
  for (int y = 0; y < a.bitmap.Height(); ++y) {
    const uint8_t* p = a.bitmap.ScanLine(y);
    const uint8_t* q = b.bitmap.ScanLine(y);
    for (int i = 0; i < 3 * a.bitmap.Width(); ++i) worst = std::max(worst, std::abs(p[i] - q[i]));
  }
  return worst;
}

}  // namespace

TEST(RlaDecoder, EveryDepthOfTheSamePictureDecodesAlike) {
  // The same picture stored with 8, 10 and 16 bits per sample, with and
  // without a matte channel.
  const DecodedImage reference = DecodeBytes(DecodeRla, RlaPicture(8, 0).Bytes());
  EXPECT_EQ(reference.bitmap.Width(), 200);
  EXPECT_EQ(reference.bitmap.Height(), 30);
  EXPECT_FALSE(reference.alpha);
  for (int bits : {8, 10, 16})
    for (int mattes : {0, 1})
      EXPECT_LE(LargestDifference(reference, DecodeBytes(DecodeRla, RlaPicture(bits, mattes).Bytes())), 1)
          << bits << " bits, " << mattes << " mattes";
  // The picture is upright: its top line was stored last.
  EXPECT_EQ(PixelAt(reference, 0, 0), (std::vector<uint8_t>{120, 60, 0}));
  // A picture in the matte channel only is not shown.
  for (int bits : {8, 16}) {
    const DecodedImage image = DecodeBytes(DecodeRla, RlaPicture(bits, 1, true).Bytes());
    for (int y = 0; y < image.bitmap.Height(); y += 7)
      for (int x = 0; x < image.bitmap.Width(); x += 11)
        EXPECT_EQ(PixelAt(image, x, y), (std::vector<uint8_t>{0, 0, 0})) << x << "," << y;
  }
}

TEST(RlaDecoder, TheActiveWindowIsStoredFromTheBottomUp) {
  Rla rla;
  rla.left = -3;
  rla.bottom = 10;
  rla.mattes = 1;
  rla.lines = {{{10, 11}, {20, 21}, {30, 31}, {99, 99}}, {{40, 41}, {50, 51}, {60, 61}, {99, 99}}};
  const DecodedImage image = DecodeBytes(DecodeRla, rla.Bytes());
  EXPECT_EQ(image.bitmap.Width(), 2);
  EXPECT_EQ(image.bitmap.Height(), 2);
  EXPECT_FALSE(image.alpha);
  EXPECT_EQ(PixelAt(image, 0, 1), (std::vector<uint8_t>{30, 20, 10}));
  EXPECT_EQ(PixelAt(image, 1, 0), (std::vector<uint8_t>{61, 51, 41}));
}

TEST(RlaDecoder, DeeperSamplesAndGreyAreScaled) {
  Rla rla;
  rla.bits = 10;
  rla.width = 1;
  rla.lines = {{{1023}, {512}, {0}}};
  EXPECT_EQ(PixelAt(DecodeBytes(DecodeRla, rla.Bytes()), 0, 0), (std::vector<uint8_t>{0, 128, 255}));
  rla.bits = 16;
  rla.lines = {{{0xFFFF}, {0x8000}, {0x0100}}};
  EXPECT_EQ(PixelAt(DecodeBytes(DecodeRla, rla.Bytes()), 0, 0), (std::vector<uint8_t>{1, 128, 255}));
  rla.colours = 1;
  rla.lines = {{{0x4000}}};
  EXPECT_EQ(PixelAt(DecodeBytes(DecodeRla, rla.Bytes()), 0, 0), (std::vector<uint8_t>{64, 64, 64}));
  // The earlier revision has no sample size: eight bits.
  rla.later_revision = false;
  rla.bits = 8;
  rla.lines = {{{77}}};
  EXPECT_EQ(PixelAt(DecodeBytes(DecodeRla, rla.Bytes()), 0, 0), (std::vector<uint8_t>{77, 77, 77}));
}

TEST(RlaDecoder, RunsMustFillEachChannelExactly) {
  Rla rla;
  rla.width = 3;
  rla.lines = {{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}};
  std::vector<uint8_t> bytes = rla.Bytes();
  const size_t first = 746;  // the first channel's runs, after its length: a literal of three
  ASSERT_EQ(bytes[first], 0xFD);
  const auto with = [&](std::vector<uint8_t> runs) {
    std::copy(runs.begin(), runs.end(), bytes.begin() + first);
    return DecodeError(DecodeRla, bytes);
  };
  EXPECT_EQ(with({0xFF, 1, 0xFF, 2}), "RLA image: truncated scan line");                // two literals of one
  EXPECT_EQ(with({0x03, 9, 0, 0}), "RLA image: run-length data overruns a scan line");  // a run of four
  EXPECT_EQ(with({0xF0, 1, 2, 3}), "RLA image: run-length data overruns a scan line");  // a literal of sixteen
  EXPECT_EQ(with({0xFE, 1, 2, 0x00}), "RLA image: truncated scan line");                // a run without its byte
  EXPECT_EQ(with({0x00, 1, 0x01, 2}), "");                                              // runs of one and two
}

TEST(RlaDecoder, BrokenFilesFailWithAClearMessage) {
  Rla rla;
  rla.lines = {{{1, 2}, {3, 4}, {5, 6}}};
  rla.sample_type = 4;
  EXPECT_EQ(DecodeError(DecodeRla, rla.Bytes()), "RLA image: floating-point samples are not supported");
  rla.sample_type = 0;
  rla.bits = 32;
  EXPECT_EQ(DecodeError(DecodeRla, rla.Bytes()), "RLA image: unsupported sample size of 32 bits");
  rla.bits = 8;
  rla.colours = 0;
  EXPECT_EQ(DecodeError(DecodeRla, rla.Bytes()), "RLA image: no colour channels");
  rla.colours = 3;
  rla.lines.clear();
  EXPECT_EQ(DecodeError(DecodeRla, rla.Bytes()), "RLA image: invalid size 2x0");
  rla.lines = {{{1, 2}, {3, 4}, {5, 6}}};
  std::vector<uint8_t> bytes = rla.Bytes();
  bytes[740] = 0x7F;  // the scan line's offset points past the end
  EXPECT_EQ(DecodeError(DecodeRla, bytes), "RLA image: truncated file");
  EXPECT_EQ(DecodeError(DecodeRla, std::vector<uint8_t>(bytes.begin(), bytes.begin() + 700)),
            "RLA image: truncated file");
  // A scan line past the end is found before an earlier damaged one is decoded.
  rla.lines = {{{1, 2}, {3, 4}, {5, 6}}, {{1, 2}, {3, 4}, {5, 6}}};
  bytes = rla.Bytes();
  bytes[744] = 0x7F;
  bytes[750] = 0x7F;  // the first scan line's first run: 128 bytes
  EXPECT_EQ(DecodeError(DecodeRla, bytes), "RLA image: truncated file");
  // Channels of a few bytes for a scan line of 30000 pixels.
  rla.width = 30000;
  EXPECT_EQ(DecodeError(DecodeRla, rla.Bytes()), "RLA image: the file holds too little data for a 30000x2 image");
}

// Every scan line is decoded from its own bytes: 4096 offsets naming one
// line of 65535 pixels, in 20 KB, made a quarter of a billion pixels of work.
TEST(RlaDecoder, ScanLinesSharingTheirDataAreRefused) {
  Rla rla;
  rla.left = -32768;
  rla.width = 65535;
  rla.lines = {ScanLine(3, std::vector<uint16_t>(65535, 90))};
  std::vector<uint8_t> bytes = rla.Bytes();
  constexpr uint32_t kLines = 4096, kTable = 740;
  bytes[14] = (kLines - 1) >> 8;  // the active window's top
  bytes[15] = (kLines - 1) & 0xFF;
  bytes.insert(bytes.begin() + kTable, 4 * (kLines - 1), 0);
  for (uint32_t i = 0; i < kLines; ++i) StoreBE32(&bytes[kTable + 4 * i], kTable + 4 * kLines);
  EXPECT_EQ(DecodeError(DecodeRla, bytes), "RLA image: scan lines share their data");
}

TEST(RlaDecoder, DamagedCopiesNeverCrash) {
  Rla rla;
  rla.width = 40;
  rla.mattes = 1;
  for (int y = 0; y < 6; ++y) {
    ScanLine line(4, std::vector<uint16_t>(40));
    for (int c = 0; c < 4; ++c)
      for (int x = 0; x < 40; ++x) line[c][x] = uint16_t(x * 7 + y * 3 + c);
    rla.lines.push_back(line);
  }
  ExpectDamageHandled(DecodeRla, rla.Bytes());
}

TEST(RlaDecoder, EveryExtensionLoadsThroughTheRegistry) {
  ExpectLoadsUnderEveryExtension(RlaPicture(8, 1).Bytes(), {"rla", "rpf", "RLA"}, 200, 30);
}
