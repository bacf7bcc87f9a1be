// WebP: the kinds the fixtures show (lossy, lossless, lossy with alpha,
// extended, animated) against their reference decodings, the first frame of
// an animation on its canvas, the EXIF orientation, and files made here for
// hostile claims and damage.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "codecs/decoders.h"
#include "support/decode.h"
#include "support/over_white.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Appends the low `bytes` bytes of value, least significant first, and drops any higher ones; for
// example, value 0x012345 with bytes 3 gives 45 23 01.
void PutLE(Bytes& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(uint8_t(value >> (8 * i)));
}

// Builds a RIFF chunk: the four-character tag, the payload size as 32 bits, then the payload. An
// odd-sized payload gets a zero pad byte so the next chunk starts at an even offset, and the size
// field leaves that pad out. For example, a 5-byte payload makes a 14-byte chunk whose size field
// says 5.
Bytes Chunk(const char* fourcc, const Bytes& payload) {
  Bytes out(fourcc, fourcc + 4);
  PutLE(out, uint32_t(payload.size()), 4);
  out.insert(out.end(), payload.begin(), payload.end());
  if (payload.size() % 2) out.push_back(0);
  return out;
}

// The RIFF size field counts everything after itself: the "WEBP" tag plus every chunk, but not the
// 8-byte "RIFF" and size header. One 10-byte chunk gives a size of 14 and a 22-byte file.
Bytes Riff(const std::vector<Bytes>& chunks) {
  Bytes body = {'W', 'E', 'B', 'P'};
  for (const Bytes& c : chunks) body.insert(body.end(), c.begin(), c.end());
  Bytes out = {'R', 'I', 'F', 'F'};
  PutLE(out, uint32_t(body.size()), 4);
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// Bits of the first byte of the VP8X payload, combined with | by the tests below.
constexpr uint8_t kAnimation = 0x02, kExif = 0x08, kAlpha = 0x10;  // VP8X flags

// The VP8X payload is the flags byte, three zero bytes, then canvas width and height, each stored
// minus one in 24 bits: 10 bytes in all. For example, a width of 100 is stored as 99.
Bytes Vp8x(uint8_t flags, uint32_t width, uint32_t height) {
  Bytes payload = {flags, 0, 0, 0};
  PutLE(payload, width - 1, 3);
  PutLE(payload, height - 1, 3);
  return Chunk("VP8X", payload);
}

// An animation frame holding the chunks of a still picture at (x, y).
Bytes Anmf(uint32_t x, uint32_t y, uint32_t width, uint32_t height, const Bytes& picture_chunks) {
  // The frame offsets are stored halved, so an odd x or y lands one pixel lower: x 11 is stored as
  // 5 and read back as 10. The sizes follow, stored minus one, before the duration, the flags byte
  // and the picture chunks.
  Bytes payload;
  PutLE(payload, x / 2, 3);
  PutLE(payload, y / 2, 3);
  PutLE(payload, width - 1, 3);
  PutLE(payload, height - 1, 3);
  PutLE(payload, 100, 3);  // duration
  payload.push_back(0);    // blend, keep
  payload.insert(payload.end(), picture_chunks.begin(), picture_chunks.end());
  return Chunk("ANMF", payload);
}

// The image chunk of a simple-format file (RIFF header, then one VP8 or VP8L chunk).
Bytes ImageChunk(const std::string& fixture) {
  // Drops the 12-byte "RIFF", size, "WEBP" header, keeping the single image chunk from its tag on,
  // pad byte included, ready to put inside another file.
  const Bytes file = ReadFileBytes(Fixture(fixture));
  return Bytes(file.begin() + 12, file.end());
}

// Its 75 x 100 size is what the canvas and EXIF tests below are built around.
const char kLossless[] = "webp/golang/gopher-doc.1bpp.lossless.webp";  // 75 x 100
const char kLossy[] = "webp/golang/blue-purple-pink.lossy.webp";

// A simple-format file with its stored width and height replaced.
Bytes WithClaimedSize(const char* fixture, uint32_t width, uint32_t height) {
  Bytes file = ReadFileBytes(Fixture(fixture));
  // 12 bytes of RIFF header plus 8 bytes of chunk header put this at the first byte of the image
  // data.
  uint8_t* payload = file.data() + 20;
  if (std::memcmp(file.data() + 12, "VP8L", 4) == 0) {
    // After a one-byte signature, VP8L packs width minus one into bits 0 to 13 and height minus
    // one into bits 14 to 27. The mask keeps the top four bits (alpha hint and version). For
    // example, 16384 gives 16383, which fills all 14 bits.
    uint32_t bits =
        uint32_t(payload[1]) | uint32_t(payload[2]) << 8 | uint32_t(payload[3]) << 16 | uint32_t(payload[4]) << 24;
    bits = (bits & ~0x0FFFFFFFu) | (width - 1) | (height - 1) << 14;
    for (int i = 0; i < 4; ++i) payload[1 + i] = uint8_t(bits >> (8 * i));
  } else {  // VP8: after the frame tag and start code, 14-bit sides
    // Writing all 16 bits of each side also clears the two scale bits above the 14-bit size, for
    // values up to 16383.
    payload[6] = uint8_t(width), payload[7] = uint8_t(width >> 8);
    payload[8] = uint8_t(height), payload[9] = uint8_t(height >> 8);
  }
  return file;
}

// An EXIF block (TIFF structure, little-endian) holding only an Orientation.
Bytes ExifWithOrientation(uint16_t orientation) {
  // Builds a 26-byte TIFF block: "II" for little-endian, the magic 42, the first IFD at offset 8,
  // and an entry count of 1.
  Bytes tiff = {'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0};    // header, IFD at 8 with one entry
  const Bytes entry = {0x12, 0x01, 3, 0, 1, 0, 0, 0};  // tag 274, SHORT, count 1
  tiff.insert(tiff.end(), entry.begin(), entry.end());
  // A SHORT value sits in the first two bytes of the 4-byte value field, which a little-endian
  // write of the whole field puts there.
  PutLE(tiff, orientation, 4);
  PutLE(tiff, 0, 4);  // no next IFD
  return tiff;
}

// alpha is what the decoder must report, and it also chooses the expected pixel format. tolerance
// is the largest channel difference allowed after both pictures are laid over white.
struct Case {
  const char* path;
  int width, height;
  bool alpha;
  const char* reference;  // a PNG of the fixtures, or nullptr: ImageMagick's reading (natively)
  int tolerance;
};

const Case kCases[] = {
    {"webp/image-rs/images/webp/lossless_images/2-color.webp", 300, 300, false,
     "webp/image-rs/reference/webp/lossless_images/2-color.webp.png", 1},
    {"webp/image-rs/images/webp/lossless_images/multi-color.webp", 300, 300, false,
     "webp/image-rs/reference/webp/lossless_images/multi-color.webp.png", 1},
    {"webp/image-rs/images/webp/lossless_images/simple.webp", 300, 300, false,
     "webp/image-rs/reference/webp/lossless_images/simple.webp.png", 1},
    {"webp/image-rs/images/webp/lossy_images/simple-gray.webp", 100, 100, false,
     "webp/image-rs/reference/webp/lossy_images/simple-gray.webp.png", 1},
    {"webp/image-rs/images/webp/lossy_images/simple-rgb.webp", 100, 100, false,
     "webp/image-rs/reference/webp/lossy_images/simple-rgb.webp.png", 1},
    {"webp/image-rs/images/webp/extended_images/lossy_alpha.webp", 100, 100, true,
     "webp/image-rs/reference/webp/extended_images/lossy_alpha.webp.png", 1},
    // The first frame of an animation.
    {"webp/image-rs/images/webp/extended_images/anim.webp", 200, 200, true,
     "webp/image-rs/reference/webp/extended_images/anim.webp.png", 1},
    // The extended header promises alpha, the frames have none: the frames decide.
    {"webp/image-rs/images/webp/extended_images/advertises_rgba_but_frames_are_rgb.webp", 265, 199, false,
     "webp/image-rs/reference/webp/extended_images/advertises_rgba_but_frames_are_rgb.webp.png", 1},
    {"webp/image-rs/images/webp/lossless_images/simple_xmp.webp", 300, 300, false, nullptr, 1},
    {"webp/golang/blue-purple-pink.lossy.webp", 150, 100, false, nullptr, 1},
    {"webp/golang/video-001.lossy.webp", 150, 103, false, nullptr, 1},
    {"webp/golang/yellow_rose.lossy.webp", 400, 301, false, nullptr, 1},
    // Alpha over white comes within one level of ImageMagick's blending.
    {"webp/golang/yellow_rose.lossy-with-alpha.webp", 400, 301, true, nullptr, 1},
    {"webp/golang/yellow_rose.lossless.webp", 400, 301, true, nullptr, 1},
    {"webp/golang/blue-purple-pink-large.lossless.webp", 600, 400, false, nullptr, 1},
    {"webp/golang/gopher-doc.1bpp.lossless.webp", 75, 100, false, nullptr, 1},
    {"webp/golang/gopher-doc.2bpp.lossless.webp", 75, 100, false, nullptr, 1},
    {"webp/golang/gopher-doc.4bpp.lossless.webp", 75, 100, false, nullptr, 1},
    {"webp/golang/gopher-doc.8bpp.lossless.webp", 75, 100, false, nullptr, 1},
    {"webp/golang/gopher-doc.skip-hgroup.lossless.webp", 75, 100, false, nullptr, 1},
    {"webp/golang/gopher-doc.with-alpha.lossless.webp", 75, 100, true, nullptr, 1},
    {"webp/golang/tux.lossless.webp", 386, 395, true, nullptr, 1},
};

TEST(WebpDecoder, FixturesMatchTheirReferenceDecodings) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.path);
    const DecodedImage image = DecodeFixture(DecodeWebp, c.path);
    EXPECT_EQ(image.bitmap.Width(), c.width);
    EXPECT_EQ(image.bitmap.Height(), c.height);
    EXPECT_EQ(image.alpha, c.alpha);
    // With alpha, the decoder must give 32-bit pixels; without it, 24-bit.
    EXPECT_EQ(image.bitmap.PixelFormat(), c.alpha ? TPixelFormat::pf32bit : TPixelFormat::pf24bit);
    const RgbPicture ours = OverWhite(image);
    const RgbPicture expected =
        c.reference ? OverWhite(DecodeFixture(DecodePng, c.reference)) : MagickOverWhite(Fixture(c.path));
    if (expected.rgb.empty()) continue;  // ImageMagick runs natively only
    std::string where;
    // The text LargestDifference writes into where is shown when the check fails.
    EXPECT_LE(LargestDifference(ours, expected, &where), c.tolerance) << where;
  }
}

TEST(WebpDecoder, AnAnimationShowsItsFirstFrameAtItsPlaceOnATransparentCanvas) {
  const DecodedImage still = DecodeFixture(DecodeWebp, kLossless);
  const Bytes animation =
      Riff({Vp8x(kAnimation | kAlpha, 100, 120), Chunk("ANIM", {255, 255, 255, 255, 0, 0}),
            Anmf(10, 6, 75, 100, ImageChunk(kLossless)), Anmf(0, 0, 75, 100, ImageChunk(kLossless))});
  const DecodedImage image = DecodeBytes(DecodeWebp, animation);
  ASSERT_EQ(image.bitmap.Width(), 100);
  ASSERT_EQ(image.bitmap.Height(), 120);
  ASSERT_TRUE(image.alpha);
  // Holds one row of the still, in blue, green, red order, to compare against the frame's pixels.
  Bytes bgr(75 * 3);
  for (int y = 0; y < 120; ++y) {
    const uint8_t* row = image.bitmap.ScanLine(y);
    if (y >= 6 && y < 106) still.bitmap.ReadRowBGR(y - 6, bgr.data());
    for (int x = 0; x < 100; ++x) {
      const uint8_t* pixel = row + 4 * x;
      // The first frame covers x 10 to 84 and y 6 to 105, because 10 + 75 = 85 and 6 + 100 = 106.
      // Everything outside it must be fully transparent.
      if (y < 6 || y >= 106 || x < 10 || x >= 85) {
        ASSERT_EQ(pixel[3], 0) << x << "," << y;  // no background colour: the canvas shows white
        continue;
      }
      ASSERT_EQ(pixel[3], 255) << x << "," << y;
      // The first three bytes of each 4-byte pixel are compared with the still's row, shifted left
      // by the frame's x offset of 10.
      ASSERT_EQ(std::memcmp(pixel, &bgr[3 * size_t(x - 10)], 3), 0) << x << "," << y;
    }
  }
}

TEST(WebpDecoder, TheExifOrientationIsNotApplied) {
  // Browsers show WebP as stored whatever its EXIF block says.
  const Bytes file = Riff({Vp8x(kExif, 75, 100), ImageChunk(kLossless), Chunk("EXIF", ExifWithOrientation(6))});
  const RgbPicture plain = OverWhite(DecodeFixture(DecodeWebp, kLossless));
  const RgbPicture turned = OverWhite(DecodeBytes(DecodeWebp, file));
  EXPECT_EQ(turned.width, 75);
  EXPECT_EQ(turned.height, 100);
  EXPECT_EQ(turned.rgb, plain.rgb);
}

// Each case expects the exact message. The claimed sizes are the largest that fit the headers:
// 16384 uses all 14 bits of VP8L and of the VP8X canvas, while 16383 is the VP8 maximum. The frame
// at x 10 ends at 85, past the canvas width of 80.
TEST(WebpDecoder, HostileAndBrokenFilesFailWithAMessage) {
  const Bytes lossless = ImageChunk(kLossless);
  // Half of the lossy fixture, so its headers are intact and its data stops early.
  Bytes cut = ReadFileBytes(Fixture(kLossy));
  cut.resize(cut.size() / 2);
  const struct {
    const char* what;
    Bytes file;
    const char* message;
  } cases[] = {
      {"lossless claiming 16384 x 16384", WithClaimedSize(kLossless, 16384, 16384),
       "WebP image: the file holds too little data for a 16384x16384 image"},
      {"lossy claiming 16383 x 16383", WithClaimedSize(kLossy, 16383, 16383),
       "WebP image: the file holds too little data for a 16383x16383 image"},
      {"a small frame on a huge canvas",
       Riff({Vp8x(kAnimation, 16384, 16384), Chunk("ANIM", Bytes(6)), Anmf(0, 0, 75, 100, lossless)}),
       "WebP image: the file holds too little data for a 16384x16384 image"},
      {"a frame reaching past the canvas",
       Riff({Vp8x(kAnimation, 80, 100), Chunk("ANIM", Bytes(6)), Anmf(10, 0, 75, 100, lossless)}),
       "WebP image: damaged file"},
      {"an animation without frames", Riff({Vp8x(kAnimation, 80, 100), Chunk("ANIM", Bytes(6))}),
       "WebP image: damaged file"},
      {"a file cut in half", cut, "WebP image: the file is cut short"},
      {"a PNG", ReadFileBytes(Fixture("png/pngsuite/basn2c08.png")), "WebP image: not a WebP file"},
      {"nothing", Bytes(), "WebP image: not a WebP file"},
  };
  for (const auto& c : cases) EXPECT_EQ(DecodeError(DecodeWebp, c.file), c.message) << c.what;
}

TEST(WebpDecoder, CutsAndChangedBytesAreHandled) {
  // The lossy file, the lossy file with alpha and the animation each go through the shared damage
  // helper.
  for (const char* path : {kLossy, "webp/golang/yellow_rose.lossy-with-alpha.webp",
                           "webp/image-rs/images/webp/extended_images/anim.webp"}) {
    SCOPED_TRACE(path);
    ExpectDamageHandled(DecodeWebp, ReadFileBytes(Fixture(path)), 41);
  }
}

}  // namespace
