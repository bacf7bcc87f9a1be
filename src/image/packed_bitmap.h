// An undo copy that can be packed: its pixels are compressed (zstd, after each
// byte has the byte of the pixel to its left taken off, which photos need)
// one band of rows at a time, so the work can be spread over idle moments.
#pragma once

#include <memory>
#include <vector>

#include "platform/graphics.h"
#include "platform/memory_blocks.h"
#include "platform/spill_file.h"

// What packing keeps between bands: the compressor and its buffers.
class BandPacker {
 public:
  BandPacker();
  ~BandPacker();
  BandPacker(const BandPacker&) = delete;
  BandPacker& operator=(const BandPacker&) = delete;

 private:
  friend class PackedBitmap;
  struct Context;
  std::unique_ptr<Context> context_;
};

class PackedBitmap {
 public:
  // A copy sharing the bitmap's pixels, nothing packed yet.
  explicit PackedBitmap(const TBitmap& bitmap);

  bool Packed() const { return bands_.size() == band_count_; }
  // Packs the next band; once the last one is packed the shared pixels are let
  // go. False when memory for it was short: the copy stays as it was.
  bool PackBand(BandPacker& packer);
  // Makes target an exact copy: size, pixel format, palette, transparency and
  // every byte of every row.
  void CopyTo(TBitmap& target) const;
  // Bytes the packed bands hold.
  size_t PackedBytes() const;
  // The pixels it still shares, until every band is packed.
  TBitmap::TPixelShare PixelShare() const { return pixels_.PixelShare(); }

  // Setting the copy aside for a while, for a release that may be taken back.
  // SaveTo appends what it holds in memory to the file: its packed bands and,
  // with `pixels`, the pixels it still shares. Free lets go of the bands, and
  // of its hold on the pixels with `pixels`. LoadFrom makes the memory again
  // without releasing anything and reads them back from `at`, where SaveTo
  // began. False when the file, or the memory, refused.
  bool SaveTo(TSpillFile& file, bool pixels) const;
  void Free(bool pixels);
  bool LoadFrom(const TSpillFile& file, uint64_t at, bool pixels);
  // Takes up the pixels of a copy that shared them before both were freed.
  void SharePixels(const PackedBitmap& other);

 private:
  // An empty bitmap of the copy's size, pixel format and palette, whose rows
  // are to be written, and its transparency given to a bitmap.
  TBitmap Blank() const;
  void GiveTransparency(TBitmap& bitmap) const;

  struct Band {
    TMemoryBlock bytes;
    bool stored;  // kept as filtered bytes: compressing did not make them smaller
  };
  TBitmap pixels_;  // until every band is packed
  int width_, height_;
  TPixelFormat format_;
  TPalette palette_;
  bool transparent_;
  TTransparentMode transparent_mode_;
  TColor transparent_color_;  // when fixed
  size_t row_bytes_;
  int rows_per_band_;
  size_t band_count_;
  std::vector<Band> bands_;
};
