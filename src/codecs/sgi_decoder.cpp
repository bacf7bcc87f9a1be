// SGI image files: verbatim or run-length encoded, one to four channels
// (grey, grey and alpha, RGB, RGBA) of one or two bytes, rows stored from the
// bottom up.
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

constexpr char kFormat[] = "SGI";
constexpr size_t kHeaderSize = 512;

struct Header {
  bool rle = false;
  size_t bytes = 1;  // per sample
  size_t width = 0;
  size_t height = 0;
  size_t channels = 0;
};

Header ReadFileHeader(ByteReader& in) {
  if (in.U16BE() != 474) in.Fail("not an SGI file");
  Header h;
  const uint8_t storage = in.U8();
  h.bytes = in.U8();
  const uint16_t dimension = in.U16BE();
  h.width = in.U16BE();
  h.height = in.U16BE();
  h.channels = in.U16BE();
  in.Skip(4 + 4 + 4 + 80);  // minimum and maximum value, reserved, name
  const uint32_t colour_map = in.U32BE();
  in.Seek(kHeaderSize);
  if (storage > 1) in.Fail(Format("unsupported storage %d", storage));
  if (h.bytes != 1 && h.bytes != 2) in.Fail(Format("unsupported sample size of %d bytes", int(h.bytes)));
  if (dimension < 1 || dimension > 3) in.Fail(Format("unsupported dimension %d", dimension));
  if (colour_map != 0) in.Fail("colour-mapped images are not supported");
  h.rle = storage == 1;
  if (dimension < 3) h.channels = 1;
  if (dimension < 2) h.height = 1;
  if (h.channels < 1 || h.channels > 4) in.Fail(Format("unsupported number of channels %d", int(h.channels)));
  return h;
}

class SgiDecoder final : public PictureDecoder {
 public:
  SgiDecoder(const uint8_t* data, size_t size) : in_(data, size, kFormat) {}
  ImageClaim ReadHeader() override;
  DecodedImage ReadPixels() override;

 private:
  void ReadRowTables(const ImageClaim& claim, uint64_t samples_bytes);
  const std::vector<uint16_t>& Row(size_t y, size_t channel);
  uint16_t Sample(ByteReader& in) const { return h_.bytes == 2 ? in.U16BE() : in.U8(); }
  void DecodeRun(ByteReader& row);

  ByteReader in_;
  Header h_;
  // Where each run-length row of each channel starts, and its length.
  TBlockArray<uint32_t> starts_;
  TBlockArray<uint32_t> lengths_;
  std::vector<uint16_t> values_;  // the row last read
};

ImageClaim SgiDecoder::ReadHeader() {
  h_ = ReadFileHeader(in_);
  const ImageClaim claim(kFormat, int64_t(h_.width), int64_t(h_.height));
  const uint64_t samples_bytes = uint64_t(h_.width) * h_.bytes * h_.height * h_.channels;
  if (h_.rle) {
    ReadRowTables(claim, samples_bytes);
  } else {
    claim.Data(samples_bytes, in_.Remaining());
  }
  return claim;
}

// Every row lies in the file. Rows may share their data (identical rows
// stored once), so the bytes they hold are what each claims, counted for
// each, where a run of two samples gives at most 127. Yet every row is
// decoded on its own: the distinct bytes of the rows and the tables (eight
// bytes a row) must back the samples as the flattest coding would.
void SgiDecoder::ReadRowTables(const ImageClaim& claim, uint64_t samples_bytes) {
  const size_t rows = h_.height * h_.channels;
  starts_ = TBlockArray<uint32_t>(rows);
  lengths_ = TBlockArray<uint32_t>(rows);
  for (uint32_t& start : starts_) start = in_.U32BE();
  for (uint32_t& length : lengths_) length = in_.U32BE();
  uint64_t claimed = 0;
  std::vector<ByteExtent> extents(rows);
  for (size_t i = 0; i < rows; ++i) {
    if (starts_[i] > in_.Size() || lengths_[i] > in_.Size() - starts_[i]) in_.Fail("truncated file");
    claimed += lengths_[i];
    extents[i] = {starts_[i], lengths_[i]};
  }
  claim.Data(LeastCodedBytes(samples_bytes, 64), claimed);
  claim.Data(LeastFlatCodedBytes(samples_bytes), DistinctBytes(std::move(extents)) + 8 * uint64_t(rows));
}

// Row `y` (counted from the bottom) of `channel`, each sample scaled to 0..255.
const std::vector<uint16_t>& SgiDecoder::Row(size_t y, size_t channel) {
  const size_t index = channel * h_.height + y;
  if (h_.rle) {
    in_.Seek(starts_[index]);
    ByteReader row(in_.Take(lengths_[index]), lengths_[index], kFormat);
    DecodeRun(row);
  } else {
    in_.Seek(kHeaderSize + index * h_.width * h_.bytes);
    for (uint16_t& v : values_) v = Sample(in_);
  }
  for (uint16_t& v : values_) v = h_.bytes == 2 ? ScaleSample(v, 65535) : v;
  return values_;
}

// Counts in the low seven bits: with the top bit set that many samples
// follow, else one sample repeats that often. A zero count or the end of
// the row's bytes ends the row; one that ends early leaves the rest black.
void SgiDecoder::DecodeRun(ByteReader& row) {
  size_t x = 0;
  while (row.Remaining() >= h_.bytes) {
    const uint16_t head = Sample(row);
    const size_t count = head & 0x7F;
    if (count == 0) break;
    if (count > values_.size() - x) row.Fail("run-length data overruns a row");
    if (head & 0x80) {
      for (size_t i = 0; i < count; ++i) values_[x++] = Sample(row);
    } else {
      const uint16_t value = Sample(row);
      for (size_t i = 0; i < count; ++i) values_[x++] = value;
    }
  }
  std::fill(values_.begin() + static_cast<std::ptrdiff_t>(x), values_.end(), 0);
}

DecodedImage SgiDecoder::ReadPixels() {
  DecodedImage result;
  TBitmap& bitmap = result.bitmap;
  result.alpha = h_.channels == 2 || h_.channels == 4;
  if (h_.channels == 1) {
    TPalette grey(256);
    for (int i = 0; i < 256; ++i) grey[i].Red = grey[i].Green = grey[i].Blue = static_cast<uint8_t>(i);
    bitmap.SetPixelFormat(TPixelFormat::pf8bit);
    bitmap.SetPalette(grey);
  } else {
    bitmap.SetPixelFormat(result.alpha ? TPixelFormat::pf32bit : TPixelFormat::pf24bit);
  }
  bitmap.SetSize(int(h_.width), int(h_.height));

  values_.resize(h_.width);
  const size_t step = h_.channels == 1 ? 1 : result.alpha ? 4 : 3;
  // Where each channel goes in a pixel: grey fills blue, green and red.
  static const int kTargets[5][4] = {{}, {0}, {0, 3}, {2, 1, 0}, {2, 1, 0, 3}};
  for (size_t y = 0; y < h_.height; ++y) {
    uint8_t* dst = bitmap.ScanLine(int(h_.height - 1 - y));
    for (size_t c = 0; c < h_.channels; ++c) {
      const std::vector<uint16_t>& row = Row(y, c);
      const int target = kTargets[h_.channels][c];
      for (size_t x = 0; x < h_.width; ++x) dst[x * step + target] = static_cast<uint8_t>(row[x]);
    }
    if (h_.channels == 2)
      for (size_t x = 0; x < h_.width; ++x) dst[x * step + 1] = dst[x * step + 2] = dst[x * step];
  }
  return result;
}

}  // namespace

DecodedImage DecodeSgi(const uint8_t* data, size_t size, const std::string&) {
  return DecodePicture(SgiDecoder(data, size));
}
