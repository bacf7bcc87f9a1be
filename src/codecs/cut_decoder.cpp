// Dr. Halo CUT: 8-bit indices in run-length encoded lines. The colours come
// from the palette file of the same name with the extension .pal beside the
// picture; without one the picture shows as a grey ramp.
#include <algorithm>
#include <optional>
#include <vector>

#include "codecs/byte_reader.h"
#include "codecs/decoders.h"
#include "codecs/picture_decoder.h"
#include "codecs/sample_scale.h"
#include "platform/files.h"
#include "platform/sysutils.h"

namespace {

constexpr char kFormat[] = "Dr. Halo";

// The bytes of the palette file beside the picture, if there is one.
std::optional<std::vector<uint8_t>> CompanionPalette(const std::string& file_name) {
  if (file_name.empty()) return std::nullopt;
  const std::string stem = file_name.substr(0, file_name.size() - ExtractFileExt(file_name).size());
  for (const char* extension : {".pal", ".PAL"}) {
    try {
      return ReadFileBytes(stem + extension);
    } catch (const EFOpenError&) {
      // none under this spelling
    }
  }
  return std::nullopt;
}

// A Dr. Halo palette: a 40-byte header ("AH", the highest index and the
// highest red, green and blue value), then red, green, blue triples of
// 16-bit values, packed in 512-byte blocks that never split a triple.
TPalette ReadPalette(const std::vector<uint8_t>& bytes) {
  ByteReader in(bytes.data(), bytes.size(), kFormat);
  if (bytes.size() < 40 || bytes[0] != 'A' || bytes[1] != 'H') in.Fail("the palette file is no Dr. Halo palette");
  in.Seek(12);
  const size_t colours = std::min<size_t>(in.U16LE() + 1u, 256);
  const uint16_t max[3] = {in.U16LE(), in.U16LE(), in.U16LE()};
  if (max[0] == 0 || max[1] == 0 || max[2] == 0) in.Fail("the palette file has no colour range");
  TPalette palette(256);
  size_t at = 40;
  for (size_t i = 0; i < colours; ++i) {
    if (at % 512 + 6 > 512) at += 512 - at % 512;
    if (at + 6 > bytes.size()) in.Fail("the palette file is truncated");
    in.Seek(at);
    uint8_t rgb[3];
    for (int c = 0; c < 3; ++c) rgb[c] = ScaleSample(std::min(in.U16LE(), max[c]), max[c]);
    palette[i].Red = rgb[0];
    palette[i].Green = rgb[1];
    palette[i].Blue = rgb[2];
    at += 6;
  }
  return palette;
}

// Black at index 0 up to white at the highest index the picture uses.
TPalette GreyRamp(unsigned highest) {
  TPalette palette(256);
  for (unsigned i = 0; i <= highest; ++i)
    palette[i].Red = palette[i].Green = palette[i].Blue = ScaleSample(i, std::max(highest, 1u));
  return palette;
}

// One line: its byte count, then codes: 0 ends the line; with the top bit
// set the next byte repeats (code & 0x7F) times, else that many bytes follow.
void DecodeLine(ByteReader& in, uint8_t* out, size_t width) {
  const size_t length = in.U16LE();
  const uint8_t* p = in.Take(length);
  const uint8_t* end = p + length;
  size_t x = 0;
  while (p < end) {
    const uint8_t code = *p++;
    const size_t n = code & 0x7F;
    if (n == 0) break;
    if (n > width - x) in.Fail("run-length data overruns a line");
    if (code & 0x80) {
      if (p == end) in.Fail("truncated line");
      std::fill_n(out + x, n, *p++);
    } else {
      if (size_t(end - p) < n) in.Fail("truncated line");
      std::copy_n(p, n, out + x);
      p += n;
    }
    x += n;
  }
  std::fill(out + x, out + width, 0);
}

class CutDecoder final : public PictureDecoder {
 public:
  CutDecoder(const uint8_t* data, size_t size, const std::string& file_name)
      : in_(data, size, kFormat), file_name_(file_name) {}
  ImageClaim ReadHeader() override;
  DecodedImage ReadPixels() override;

 private:
  ByteReader in_;
  std::string file_name_;
  int width_ = 0;
  int height_ = 0;
};

ImageClaim CutDecoder::ReadHeader() {
  width_ = in_.U16LE();
  height_ = in_.U16LE();
  in_.Skip(2);
  const ImageClaim claim(kFormat, width_, height_);
  // Each line has its byte count, then runs of at most 127 pixels.
  claim.Data(uint64_t(height_) * (2 + 2 * LeastCodedBytes(uint64_t(width_), 127)), in_.Remaining());
  return claim;
}

DecodedImage CutDecoder::ReadPixels() {
  DecodedImage result;
  TBitmap& bitmap = result.bitmap;
  bitmap.SetPixelFormat(TPixelFormat::pf8bit);
  bitmap.SetSize(width_, height_);
  uint8_t highest = 0;
  for (int y = 0; y < height_; ++y) {
    uint8_t* row = bitmap.ScanLine(y);
    DecodeLine(in_, row, size_t(width_));
    highest = std::max(highest, *std::max_element(row, row + width_));
  }
  const std::optional<std::vector<uint8_t>> palette_file = CompanionPalette(file_name_);
  bitmap.SetPalette(palette_file ? ReadPalette(*palette_file) : GreyRamp(highest));
  return result;
}

}  // namespace

DecodedImage DecodeCut(const uint8_t* data, size_t size, const std::string& file_name) {
  return DecodePicture(CutDecoder(data, size, file_name));
}
