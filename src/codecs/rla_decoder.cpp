// Alias/Wavefront RLA: the scan lines of the active window, found through a
// table of offsets and stored from the bottom up, each channel run-length
// encoded on its own. RGB (or grey) of 8 bits, and of up to 16 bits stored as
// a plane of high bytes then one of low bytes; matte and auxiliary channels
// are skipped.
#include <algorithm>
#include <vector>

#include "codecs/byte_extents.h"
#include "codecs/byte_reader.h"
#include "codecs/decoders.h"
#include "codecs/picture_decoder.h"
#include "codecs/sample_scale.h"
#include "platform/memory_blocks.h"
#include "platform/sysutils.h"

namespace {

constexpr char kFormat[] = "RLA";
constexpr size_t kHeaderSize = 740;
constexpr size_t kChannelBitsAt = 658;  // only in files of the later revision

struct Header {
  int width = 0;
  int height = 0;
  int channels = 0;  // colour channels
  int bits = 8;      // per colour sample

  // The channels read: red, green and blue, or grey.
  int Colours() const { return channels >= 3 ? 3 : 1; }
  size_t SampleBytes() const { return bits > 8 ? 2 : 1; }
};

Header ReadFileHeader(ByteReader& in) {
  Header h;
  in.Skip(8);  // the whole frame's window
  const int left = int16_t(in.U16BE()), right = int16_t(in.U16BE());
  const int bottom = int16_t(in.U16BE()), top = int16_t(in.U16BE());
  h.width = right - left + 1;
  h.height = top - bottom + 1;
  in.Skip(2);  // frame number
  const uint16_t sample_type = in.U16BE();
  h.channels = int16_t(in.U16BE());
  in.Skip(4);  // matte and auxiliary channels
  const uint16_t revision = in.U16BE();
  if (revision == 0xFFFE) {
    in.Seek(kChannelBitsAt);
    h.bits = int16_t(in.U16BE());
    if (h.bits == 0) h.bits = 8;
  }
  in.Seek(kHeaderSize);
  if (sample_type != 0) in.Fail("floating-point samples are not supported");
  if (h.channels < 1) in.Fail("no colour channels");
  if (h.bits < 1 || h.bits > 16) in.Fail(Format("unsupported sample size of %d bits", h.bits));
  return h;
}

// One channel of a scan line: a signed count byte, then for a count of 0 or
// more one byte repeated count + 1 times, for a negative count that many
// bytes as they are. The encoded data must fill the channel exactly.
void DecodeChannel(ByteReader& in, std::vector<uint8_t>& out) {
  const size_t length = in.U16BE();
  const uint8_t* p = in.Take(length);
  const uint8_t* end = p + length;
  size_t x = 0;
  while (p < end) {
    const int count = int8_t(*p++);
    const size_t n = count >= 0 ? size_t(count) + 1 : size_t(-count);
    if (n > out.size() - x) in.Fail("run-length data overruns a scan line");
    if (count >= 0) {
      if (p == end) in.Fail("truncated scan line");
      std::fill_n(out.begin() + static_cast<std::ptrdiff_t>(x), n, *p++);
    } else {
      if (size_t(end - p) < n) in.Fail("truncated scan line");
      std::copy(p, p + n, out.begin() + static_cast<std::ptrdiff_t>(x));
      p += n;
    }
    x += n;
  }
  if (x != out.size()) in.Fail("truncated scan line");
}

class RlaDecoder final : public PictureDecoder {
 public:
  RlaDecoder(const uint8_t* data, size_t size) : in_(data, size, kFormat) {}
  ImageClaim ReadHeader() override;
  DecodedImage ReadPixels() override;

 private:
  ByteReader in_;
  Header h_;
  TBlockArray<uint32_t> offsets_;  // of the scan lines, bottom first
};

ImageClaim RlaDecoder::ReadHeader() {
  h_ = ReadFileHeader(in_);
  const ImageClaim claim(kFormat, h_.width, h_.height);
  offsets_ = TBlockArray<uint32_t>(size_t(h_.height));
  for (uint32_t& offset : offsets_) offset = in_.U32BE();
  // Every scan line's colour channels, each a byte count and runs that give
  // at most 128 bytes from two, lie in the file, apart from every other
  // line's: lines naming one run would decode it once for each.
  const uint64_t least = 2 * LeastCodedBytes(uint64_t(h_.width) * h_.SampleBytes(), 128);
  std::vector<ByteExtent> lines;
  lines.reserve(offsets_.size());
  for (uint32_t offset : offsets_) {
    in_.Seek(offset);
    for (int c = 0; c < h_.Colours(); ++c) {
      const size_t length = in_.U16BE();
      claim.Data(least, length);
      in_.Skip(length);
    }
    lines.push_back({offset, in_.Position() - offset});
  }
  if (ExtentsOverlap(lines)) in_.Fail("scan lines share their data");
  return claim;
}

DecodedImage RlaDecoder::ReadPixels() {
  DecodedImage result;
  TBitmap& bitmap = result.bitmap;
  bitmap.SetPixelFormat(TPixelFormat::pf24bit);
  bitmap.SetSize(h_.width, h_.height);
  const size_t width = size_t(h_.width);
  const size_t sample_bytes = h_.SampleBytes();
  const int colours = h_.Colours();
  const uint32_t max = (1u << h_.bits) - 1;
  std::vector<uint8_t> channel(width * sample_bytes);
  for (int i = 0; i < h_.height; ++i) {
    in_.Seek(offsets_[size_t(i)]);
    uint8_t* dst = bitmap.ScanLine(h_.height - 1 - i);
    for (int c = 0; c < colours; ++c) {
      DecodeChannel(in_, channel);
      // Red, green, blue go to bytes 2, 1, 0; grey to all three.
      for (size_t x = 0; x < width; ++x) {
        uint32_t v = channel[x];
        if (sample_bytes == 2) v = (v << 8) | channel[width + x];
        const uint8_t sample = ScaleSample(std::min(v, max), max);
        if (colours == 3) {
          dst[3 * x + 2 - c] = sample;
        } else {
          dst[3 * x] = dst[3 * x + 1] = dst[3 * x + 2] = sample;
        }
      }
    }
  }
  return result;
}

}  // namespace

DecodedImage DecodeRla(const uint8_t* data, size_t size, const std::string&) {
  return DecodePicture(RlaDecoder(data, size));
}
