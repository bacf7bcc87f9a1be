/*
 * Tests the EPS decoder on files built in memory and on fixtures. WrapEps lays out the binary
 * header, a short PostScript body and a preview section, and MakeTiff builds an uncompressed
 * one-strip RGB TIFF to serve as that preview. The tests check that a TIFF preview decodes to its
 * exact pixels and that real files' previews match what ImageMagick reads from the cut-out TIFF
 * section. They also check that a metafile preview behaves like the metafile decoded directly, and
 * that missing previews, truncated files and foreign files fail with fixed messages.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "codecs/byte_writer.h"
#include "codecs/decoders.h"
#include "platform/files.h"
#include "support/decode.h"
#include "support/extension_load.h"
#include "support/magick.h"
#include "support/scratch.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A DOS EPS file: the binary header, a little PostScript, then the preview
// as a metafile or a TIFF section.
Bytes WrapEps(const Bytes& preview, bool tiff) {
  const std::string postscript = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 2 2\n";
  Bytes out = {0xC5, 0xD0, 0xD3, 0xC6};
  // The header is 30 bytes: four signature bytes, six 32-bit fields and a 16-bit checksum, so the
  // preview follows straight after the PostScript. The fields are the PostScript's offset and
  // length, the metafile's offset and length, then the TIFF's offset and length, with the unused
  // pair set to zero.
  const uint32_t preview_at = uint32_t(30 + postscript.size());
  for (uint32_t v : {30u, uint32_t(postscript.size()), tiff ? 0 : preview_at, tiff ? 0 : uint32_t(preview.size()),
                     tiff ? preview_at : 0, tiff ? uint32_t(preview.size()) : 0})
    PutLE32(out, v);
  PutLE16(out, 0xFFFF);  // no checksum
  out.insert(out.end(), postscript.begin(), postscript.end());
  out.insert(out.end(), preview.begin(), preview.end());
  return out;
}

// An uncompressed RGB TIFF, one strip.
Bytes MakeTiff(int width, int height, const Bytes& rgb) {
  Bytes out = {'I', 'I', 42, 0};
  PutLE32(out, 8);
  const uint32_t entries = 9;
  // 8 header bytes, a 2-byte entry count, 12 bytes per entry (two 16-bit and two 32-bit values)
  // and a 4-byte next-directory offset: 8 + 2 + 108 + 4 = 122. The three 16-bit bit depths written
  // there take 6 bytes, so the pixels start at 128.
  const uint32_t bits_at = 8 + 2 + entries * 12 + 4;
  const uint32_t pixels_at = bits_at + 6;
  PutLE16(out, entries);
  // Each entry is a tag, a field type, a count and a value. The entry with count 3 holds the
  // offset of its three 16-bit depths, since six bytes do not fit in the four-byte value.
  const uint32_t tags[][4] = {{256, 3, 1, uint32_t(width)},
                              {257, 3, 1, uint32_t(height)},
                              {258, 3, 3, bits_at},
                              {259, 3, 1, 1},
                              {262, 3, 1, 2},
                              {273, 4, 1, pixels_at},
                              {277, 3, 1, 3},
                              {278, 3, 1, uint32_t(height)},
                              {279, 4, 1, uint32_t(rgb.size())}};
  for (const auto& t : tags) {
    PutLE16(out, t[0]);
    PutLE16(out, t[1]);
    PutLE32(out, t[2]);
    PutLE32(out, t[3]);
  }
  PutLE32(out, 0);  // no further directory
  for (int i = 0; i < 3; ++i) PutLE16(out, 8);
  out.insert(out.end(), rgb.begin(), rgb.end());
  return out;
}

const char kNoPreview[] =
    "Encapsulated PostScript image: the file has no preview picture, and PostScript itself cannot be shown";

}  // namespace

TEST(EpsDecoder, ShowsTheTiffPreview) {
  const Bytes rgb = {255, 0, 0, 0, 255, 0, 0, 0, 255, 10, 20, 30};
  const DecodedImage image = DecodeBytes(DecodeEps, WrapEps(MakeTiff(2, 2, rgb), true));
  ASSERT_EQ(image.bitmap.Width(), 2);
  ASSERT_EQ(image.bitmap.Height(), 2);
  for (int y = 0; y < 2; ++y) {
    std::vector<uint8_t> row(6);
    image.bitmap.ReadRowBGR(y, row.data());
    for (int x = 0; x < 2; ++x)
      for (int c = 0; c < 3; ++c) EXPECT_EQ(row[3 * size_t(x) + 2 - size_t(c)], rgb[size_t(6 * y + 3 * x + c)]);
  }
}

TEST(EpsDecoder, LoadsUnderItsExtension) {
  ExpectLoadsUnderEveryExtension(ReadFileBytes(Fixture("eps/pillow/1.eps")), {"eps"}, 72, 48);
}

TEST(EpsDecoder, ReadsThePreviewsOfRealFilesLikeImageMagickReadsTheTiff) {
  for (const char* path : {"eps/pillow/1.eps", "eps/pillow/binary_preview_map.eps", "eps/pillow/illu10_preview.eps",
                           "eps/pillow/illuCS6_preview.eps", "eps/pillow/1_boundingbox_after_imagedata.eps"}) {
    SCOPED_TRACE(path);
    const Bytes file = ReadFileBytes(Fixture(path));
    const DecodedImage image = DecodeBytes(DecodeEps, file);
    EXPECT_GT(image.bitmap.Width(), 0);
    // The TIFF section on its own, for ImageMagick (which would render the PostScript instead).
    const size_t at = file[20] | file[21] << 8 | file[22] << 16 | size_t(file[23]) << 24;
    const size_t length = file[24] | file[25] << 8 | file[26] << 16 | size_t(file[27]) << 24;
    const std::string tiff = ScratchFile("preview.tif");
    WriteFileBytes(tiff, Bytes(file.begin() + long(at), file.begin() + long(at + length)));
    ExpectMatchesMagick(image, tiff, 1);
    std::remove(tiff.c_str());
  }
}

TEST(EpsDecoder, AMetafilePreviewReadsLikeTheMetafileItself) {
  const Bytes wmf = ReadFileBytes(Fixture("wmf/libwmf/2doorvan.wmf"));
  const std::string direct = DecodeError(DecodeMetafile, wmf);
  // The EPS decoder must pass on whatever error the metafile decoder gives on its own, so builds
  // that cannot draw metafiles agree on the message.
  EXPECT_EQ(DecodeError(DecodeEps, WrapEps(wmf, false)), direct);
  if (!direct.empty()) return;  // metafiles are drawn by the Windows build only
  const DecodedImage from_eps = DecodeBytes(DecodeEps, WrapEps(wmf, false));
  const DecodedImage plain = DecodeBytes(DecodeMetafile, wmf);
  EXPECT_EQ(from_eps.bitmap.Width(), plain.bitmap.Width());
  EXPECT_EQ(from_eps.bitmap.Height(), plain.bitmap.Height());
}

TEST(EpsDecoder, PostScriptWithoutAPreviewFailsWithAClearMessage) {
  for (const char* path : {"eps/pillow/illu10_no_preview.eps", "eps/pillow/zero_bb.eps", "eps/imagemagick/input.eps"})
    EXPECT_EQ(DecodeError(DecodeEps, ReadFileBytes(Fixture(path))), kNoPreview) << path;
  // A TIFF section of length zero counts as having no preview, not as a truncated file.
  EXPECT_EQ(DecodeError(DecodeEps, WrapEps({}, true)), kNoPreview);
}

TEST(EpsDecoder, BrokenFilesFailWithAClearMessage) {
  EXPECT_EQ(DecodeError(DecodeEps, {'G', 'I', 'F', '8'}),
            "Encapsulated PostScript image: not an Encapsulated PostScript file");
  Bytes file = WrapEps(MakeTiff(2, 2, Bytes(12, 0)), true);
  // Twenty bytes stop inside the 30-byte header. Dropping the last byte instead cuts the TIFF's
  // final pixel byte.
  EXPECT_EQ(DecodeError(DecodeEps, Bytes(file.begin(), file.begin() + 20)),
            "Encapsulated PostScript image: truncated file");
  EXPECT_EQ(DecodeError(DecodeEps, Bytes(file.begin(), file.end() - 1)),
            "Encapsulated PostScript image: truncated file");
  // Setting the top byte of the TIFF offset makes it at least 2 GiB, beyond the end of this small
  // file.
  file[23] = 0x80;  // the TIFF far beyond the end
  EXPECT_EQ(DecodeError(DecodeEps, file), "Encapsulated PostScript image: truncated file");
}
