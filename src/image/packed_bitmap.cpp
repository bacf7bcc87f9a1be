/*
 * Packs undo copies one band at a time with zstd, after a filter that subtracts each byte's left
 * neighbour, and unpacks them again; it also moves their bands and shared pixels to and from a
 * spill file. Each PackBand call appends one band to bands_. The calls reuse the compression
 * context and buffers the BandPacker makes on first use. Once bands_ reaches band_count_, the
 * shared pixels are let go. CopyTo copies the shared pixels while packing is unfinished, and after
 * that rebuilds every row from the bands through the inverse filter. SaveTo writes a band count,
 * then a BandHeader and the bytes for each band, then optionally the raw rows; LoadFrom reads back
 * that same layout.
 */
#include "image/packed_bitmap.h"

#include <zstd.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/sysutils.h"

namespace {

// A band of about a megabyte packs in a millisecond or two, short enough not
// to hold up a key press that arrives meanwhile, and large enough to lose
// nothing to the bands' separate compression.
constexpr size_t kBandBytes = size_t(1) << 20;
// zstd's level 1: about ten times the speed of zlib's fastest level here, and
// smaller results.
constexpr int kLevel = 1;

// Bytes between a pixel's byte and the same byte of the pixel to its left;
// 0 where bytes are not whole channels (16 bits and palettes), which are kept
// as they are.
size_t FilterDistance(TPixelFormat format) {
  const int bits = BitsPerPixel(format);
  // 24-bit pixels give 3 and 32-bit pixels give 4, so each byte is filtered against the same
  // channel of the pixel before it.
  return bits >= 24 ? static_cast<size_t>(bits / 8) : 0;
}

void FilterRow(const uint8_t* in, size_t bytes, size_t distance, uint8_t* out) {
  // The first pixel of the row, or the whole row when the distance is 0, is copied unchanged; the
  // min keeps this within rows shorter than one pixel.
  const size_t head = std::min(distance == 0 ? bytes : distance, bytes);
  std::memcpy(out, in, head);
  // The subtraction wraps mod 256, so the wrapping addition in UnfilterRow restores every byte
  // exactly; for example 10 followed by 3 is stored as 10 and 249.
  for (size_t i = head; i < bytes; ++i) out[i] = static_cast<uint8_t>(in[i] - in[i - distance]);
}

void UnfilterRow(const uint8_t* in, size_t bytes, size_t distance, uint8_t* out) {
  const size_t head = std::min(distance == 0 ? bytes : distance, bytes);
  std::memcpy(out, in, head);
  // This adds to the already restored output byte, not to the input, because each input byte is a
  // difference from the byte restored before it.
  for (size_t i = head; i < bytes; ++i) out[i] = static_cast<uint8_t>(in[i] + out[i - distance]);
}

}  // namespace

struct BandPacker::Context {
  Context() : compressor(ZSTD_createCCtx()) {
    // A null context from zstd is turned into bad_alloc, which PackBand catches as a memory
    // shortage.
    if (!compressor) throw std::bad_alloc();
  }
  ~Context() { ZSTD_freeCCtx(compressor); }
  ZSTD_CCtx* compressor;
  std::vector<uint8_t> filtered, packed;
};

BandPacker::BandPacker() = default;
BandPacker::~BandPacker() = default;

PackedBitmap::PackedBitmap(const TBitmap& bitmap)
    : pixels_(bitmap),
      width_(bitmap.Width()),
      height_(bitmap.Height()),
      format_(bitmap.PixelFormat()),
      palette_(bitmap.PaletteEntries()),
      transparent_(bitmap.Transparent()),
      transparent_mode_(bitmap.TransparentMode()),
      transparent_color_(bitmap.TransparentMode() == TTransparentMode::tmFixed ? bitmap.TransparentColor() : clNone),
      row_bytes_(bitmap.RowBytes()),
      rows_per_band_(static_cast<int>(std::max<size_t>(1, kBandBytes / std::max<size_t>(1, row_bytes_)))),
      band_count_(bitmap.Empty() ? 0 : static_cast<size_t>((height_ + rows_per_band_ - 1) / rows_per_band_)) {}

bool PackedBitmap::PackBand(BandPacker& packer) {
  if (Packed()) return true;
  // The next band begins after the rows the existing bands cover; the last band may be shorter
  // than the others.
  const int first = static_cast<int>(bands_.size()) * rows_per_band_;
  const int rows = std::min(rows_per_band_, height_ - first);
  const size_t bytes = static_cast<size_t>(rows) * row_bytes_;
  const size_t distance = FilterDistance(format_);
  try {
    // The context is made on first use and kept in the packer for later bands and later copies.
    if (!packer.context_) packer.context_ = std::make_unique<BandPacker::Context>();
    BandPacker::Context& c = *packer.context_;
    c.filtered.resize(bytes);
    // ZSTD_compressBound leaves room for the worst case, so compression never runs out of output
    // space.
    c.packed.resize(ZSTD_compressBound(bytes));
    const TBitmap& source = pixels_;
    for (int y = 0; y < rows; ++y)
      FilterRow(source.ScanLine(first + y), row_bytes_, distance,
                c.filtered.data() + static_cast<size_t>(y) * row_bytes_);
    const size_t packed =
        ZSTD_compressCCtx(c.compressor, c.packed.data(), c.packed.size(), c.filtered.data(), bytes, kLevel);
    // When zstd fails or gains nothing, the filtered bytes are kept as they are, and CopyTo
    // unfilters such a band without decompressing it.
    const bool stored = ZSTD_isError(packed) || packed >= bytes;
    TMemoryBlock block = TryAllocateBlock(stored ? bytes : packed);
    // An empty block means memory is short: bands_ is unchanged, so a later call retries this same
    // band.
    if (!block) return false;
    std::memcpy(block.Data(), stored ? c.filtered.data() : c.packed.data(), block.Size());
    bands_.push_back(Band{std::move(block), stored});
  } catch (const std::bad_alloc&) {
    return false;
  }
  // The pixels are dropped only after the last band, because until then CopyTo reads from them.
  if (Packed()) pixels_.Clear();
  return true;
}

void PackedBitmap::CopyTo(TBitmap& target) const {
  if (!Packed()) {
    target.Assign(pixels_);
    return;
  }
  TBitmap result = Blank();
  if (!bands_.empty()) {
    // A new decompression context is made on each call; a null context becomes bad_alloc.
    std::unique_ptr<ZSTD_DCtx, size_t (*)(ZSTD_DCtx*)> decompressor(ZSTD_createDCtx(), ZSTD_freeDCtx);
    if (!decompressor) throw std::bad_alloc();
    // The buffer is sized for the largest band, min(rows_per_band_, height_) rows, so the shorter
    // last band fits in it too.
    std::vector<uint8_t> band(std::min(static_cast<size_t>(rows_per_band_), static_cast<size_t>(height_)) * row_bytes_);
    const size_t distance = FilterDistance(format_);
    for (size_t i = 0; i < bands_.size(); ++i) {
      const int first = static_cast<int>(i) * rows_per_band_;
      const int rows = std::min(rows_per_band_, height_ - first);
      const size_t bytes = static_cast<size_t>(rows) * row_bytes_;
      const Band& b = bands_[i];
      const uint8_t* filtered = b.bytes.Data();
      if (!b.stored) {
        const size_t got = ZSTD_decompressDCtx(decompressor.get(), band.data(), bytes, b.bytes.Data(), b.bytes.Size());
        // Any length other than the band's exact byte count raises an error rather than filling
        // rows with wrong content.
        if (got != bytes) throw Exception("An undo copy is damaged");
        filtered = band.data();
      }
      for (int y = 0; y < rows; ++y)
        UnfilterRow(filtered + static_cast<size_t>(y) * row_bytes_, row_bytes_, distance, result.ScanLine(first + y));
    }
  }
  GiveTransparency(result);
  target.Assign(result);
}

size_t PackedBitmap::PackedBytes() const {
  size_t total = 0;
  for (const Band& b : bands_) total += b.bytes.Size();
  return total;
}

TBitmap PackedBitmap::Blank() const {
  TBitmap result;
  result.SetPixelFormat(format_);
  result.SetPalette(palette_);
  result.SetSizeForOverwrite(width_, height_);
  return result;
}

void PackedBitmap::GiveTransparency(TBitmap& bitmap) const {
  bitmap.SetTransparentMode(transparent_mode_);
  // The colour is set only in fixed mode, matching the constructor, which keeps clNone otherwise.
  if (transparent_mode_ == TTransparentMode::tmFixed) bitmap.SetTransparentColor(transparent_color_);
  bitmap.SetTransparent(transparent_);
}

namespace {
// What the file holds of each band before its bytes.
struct BandHeader {
  uint64_t size;
  bool stored;
};
}  // namespace

bool PackedBitmap::SaveTo(TSpillFile& file, bool pixels) const {
  const uint64_t count = bands_.size();
  if (!file.Append(&count, sizeof count)) return false;
  for (const Band& b : bands_) {
    const BandHeader header{b.bytes.Size(), b.stored};
    // Each band's header comes right before its bytes, so LoadFrom can allocate a block of exactly
    // that size before reading into it.
    if (!file.Append(&header, sizeof header) || !file.Append(b.bytes.Data(), b.bytes.Size())) return false;
  }
  // The rows lie one after another, padding included.
  return !pixels || pixels_.Empty() || file.Append(pixels_.ScanLine(0), row_bytes_ * static_cast<size_t>(height_));
}

void PackedBitmap::Free(bool pixels) {
  bands_.clear();
  if (pixels) pixels_.Clear();
}

bool PackedBitmap::LoadFrom(const TSpillFile& file, uint64_t at, bool pixels) {
  try {
    uint64_t count = 0;
    // The bands are read into a local vector and bands_ is replaced only at the end, so any
    // failure leaves the copy as Free left it.
    if (!file.Read(at, &count, sizeof count)) return false;
    at += sizeof count;
    std::vector<Band> bands;
    // A count read from a damaged file may make this reserve throw bad_alloc, which the catch
    // below turns into false.
    bands.reserve(static_cast<size_t>(count));
    for (uint64_t i = 0; i < count; ++i) {
      BandHeader header{};
      if (!file.Read(at, &header, sizeof header)) return false;
      TMemoryBlock block = TryAllocateBlock(static_cast<size_t>(header.size));
      if (!block || !file.Read(at + sizeof header, block.Data(), block.Size())) return false;
      at += sizeof header + header.size;
      bands.push_back(Band{std::move(block), header.stored});
    }
    // A bitmap that has bands is not empty, which is when SaveTo wrote its rows, as long as its
    // pixels had not already been dropped.
    if (pixels && band_count_ > 0) {
      // Inside a release round this only tries: std::bad_alloc when memory is short.
      TBitmap restored = Blank();
      if (!file.Read(at, restored.ScanLine(0), row_bytes_ * static_cast<size_t>(height_))) return false;
      GiveTransparency(restored);
      // pixels_ is replaced only after every row has been read.
      pixels_ = restored;
    }
    bands_ = std::move(bands);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

void PackedBitmap::SharePixels(const PackedBitmap& other) {
  pixels_ = other.pixels_;
  // The shared bitmap carries the other copy's palette and transparency, so this copy's own are
  // set on it again.
  pixels_.SetPalette(palette_);
  GiveTransparency(pixels_);
}
