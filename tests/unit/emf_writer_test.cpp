/*
 * Checks the metafile encoder by reading its output as raw little-endian fields: a header record,
 * one stretch-blit record that carries the bitmap, and an end record. U32 and S32 read a field at
 * a byte offset, and Records walks the chain by each record's own size field, so the blit can be
 * found wherever it sits. A second test passes the file to an external converter and reads the
 * result back with Pillow, checking both the pixels and where the picture is placed.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "codecs/encoders.h"
#include "image/bitmapstuff.h"
#include "platform/files.h"
#include "support/pattern.h"
#include "support/readers.h"
#include "support/scratch.h"

namespace {

// Each byte is promoted to int, so the top byte is widened to unsigned before its shift: a byte of
// 128 or more shifted left by 24 as an int would overflow.
uint32_t U32(const std::vector<uint8_t>& d, size_t at) {
  return d[at] | d[at + 1] << 8 | d[at + 2] << 16 | uint32_t(d[at + 3]) << 24;
}
int32_t S32(const std::vector<uint8_t>& d, size_t at) { return static_cast<int32_t>(U32(d, at)); }

struct Record {
  uint32_t type;
  size_t at, size;
};

// Each record starts with its type and its total size in bytes. The loop stops on a size below 8,
// which would never advance (a size of 0 would loop forever), or on one that reaches past the end.
std::vector<Record> Records(const std::vector<uint8_t>& emf) {
  std::vector<Record> records;
  for (size_t at = 0; at + 8 <= emf.size();) {
    const Record r{U32(emf, at), at, U32(emf, at + 4)};
    EXPECT_EQ(r.size % 4, 0u);
    EXPECT_GE(r.size, 8u);
    if (r.size < 8 || at + r.size > emf.size()) break;
    records.push_back(r);
    at += r.size;
  }
  return records;
}

}  // namespace

TEST(EmfWriter, HeaderFrameAndRecordsDescribeOneBitmapDrawing) {
  struct Case {
    int w, h;
    ScreenMetrics screen;
    int frame_w, frame_h;
  };
  // frame = size x mm x 100 / pixels, rounded to nearest (halves away from zero).
  const Case cases[] = {{100, 37, {1280, 1024, 338, 270}, 2641, 976},
                        {1, 1, {200, 400, 1, 2}, 1, 1},
                        {3, 2, {1920, 1080, 508, 286}, 79, 53}};
  // First case traced: 100 x 338 x 100 / 1280 = 2640.6, rounded to 2641, and 37 x 270 x 100 / 1024
  // = 975.6, rounded to 976.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
    PBitmap b = Pattern(c.w, c.h);
    const std::vector<uint8_t> emf = EncodeEmf(*b, c.screen);
    const std::vector<Record> records = Records(emf);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].type, 1u);   // header
    EXPECT_EQ(records[1].type, 77u);  // StretchBlt
    EXPECT_EQ(records[2].type, 14u);  // end of file
    EXPECT_EQ(records[2].at + records[2].size, emf.size());

    // The bounds are inclusive, so a w x h picture ends at w - 1, h - 1. The frame checked next is
    // not reduced by one.
    const std::vector<int32_t> bounds = {S32(emf, 8), S32(emf, 12), S32(emf, 16), S32(emf, 20)};
    EXPECT_EQ(bounds, (std::vector<int32_t>{0, 0, c.w - 1, c.h - 1}));
    const std::vector<int32_t> frame = {S32(emf, 24), S32(emf, 28), S32(emf, 32), S32(emf, 36)};
    EXPECT_EQ(frame, (std::vector<int32_t>{0, 0, c.frame_w, c.frame_h}));
    EXPECT_EQ(U32(emf, 40), 0x464D4520u);
    // Offset 48 must hold the whole file's size and offset 52 the record count, which agree with
    // the three records walked above.
    EXPECT_EQ(U32(emf, 48), emf.size());
    EXPECT_EQ(U32(emf, 52), 3u);
    EXPECT_EQ(U32(emf, 60), 0u);  // no description
    EXPECT_EQ(U32(emf, 64), 0u);
    EXPECT_EQ(S32(emf, 72), c.screen.width_pixels);
    EXPECT_EQ(S32(emf, 76), c.screen.height_pixels);
    EXPECT_EQ(S32(emf, 80), c.screen.width_mm);
    EXPECT_EQ(S32(emf, 84), c.screen.height_mm);

    const size_t blt = records[1].at;
    // Destination x, y, cx, cy; the copy operation; source x, y; source cx, cy.
    EXPECT_EQ((std::vector<int32_t>{S32(emf, blt + 24), S32(emf, blt + 28), S32(emf, blt + 32), S32(emf, blt + 36)}),
              (std::vector<int32_t>{0, 0, c.w, c.h}));
    EXPECT_EQ(U32(emf, blt + 40), 0x00CC0020u);
    EXPECT_EQ(S32(emf, blt + 100), c.w);
    EXPECT_EQ(S32(emf, blt + 104), c.h);
    // The bitmap header's position is stored relative to the start of the blit record, not the
    // file. Its 40-byte size and its 24 bits per pixel are checked next.
    const size_t bmi = blt + U32(emf, blt + 84);
    EXPECT_EQ(U32(emf, bmi), 40u);
    EXPECT_EQ(S32(emf, bmi + 4), c.w);
    EXPECT_EQ(S32(emf, bmi + 8), c.h);
    EXPECT_EQ(emf[bmi + 14], 24);
    EXPECT_EQ(U32(emf, blt + 88), 40u);
    // Rows of 3 bytes per pixel are padded to a multiple of 4 and multiplied by the height. For 3
    // x 2 that is (9 + 3) / 4 * 4 = 12 bytes per row, 24 in all.
    EXPECT_EQ(U32(emf, blt + 96), size_t((c.w * 3 + 3) / 4 * 4) * size_t(c.h));
  }
}

TEST(EmfWriter, Emf2svgReadsExactlyTheBitmapAtItsPlace) {
  // The 8-bit palette bitmap must come out of the converter in the same colours as its RGB view,
  // just like the 24-bit one.
  TSL_SKIP_WITHOUT_READERS();
  PBitmap rgb = Pattern(41, 23);
  PBitmap palette = Pattern(17, 9);
  palette->SetPixelFormat(TPixelFormat::pf8bit);
  struct Case {
    const char* name;
    const TBitmap* bitmap;
  };
  for (const Case& c : {Case{"rgb24", rgb.get()}, Case{"pal8", palette.get()}}) {
    const std::string emf = ScratchFile(std::string(c.name) + ".emf");
    const std::string svg = ScratchFile(std::string(c.name) + ".svg");
    WriteFileBytes(emf, EncodeEmf(*c.bitmap, ScreenMetrics{1920, 1080, 508, 286}));
    bool ok = false;
    // If the converter fails, ok stays false and the ASSERT ends the test before any missing SVG
    // is read.
    RunProgram("emf2svg-conv -i " + Quoted(emf) + " -o " + Quoted(svg), &ok);
    ASSERT_TRUE(ok) << c.name;
    std::string info;
    const RgbImage read = PillowDecode(svg, &info);
    std::istringstream lines(info);
    std::string first, placement;
    std::getline(lines, first);
    // The second line of Pillow's info holds the drawn image's placement as x, y, width and
    // height. The defaults of -1 and 0 make a missing line fail the checks.
    std::getline(lines, placement);
    std::istringstream numbers(placement);
    double x = -1, y = -1, w = 0, h = 0;
    numbers >> x >> y >> w >> h;
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(w, c.bitmap->Width());
    EXPECT_EQ(h, c.bitmap->Height());
    ASSERT_EQ(read.width, c.bitmap->Width()) << c.name;
    EXPECT_TRUE(read.rgb == ToRgb(*c.bitmap).rgb) << c.name;
  }
}
