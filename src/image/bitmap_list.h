// The undo history: an ordered list of independent bitmap copies, newest last.
// The newest copy is kept as it is, so that one Undo is immediate; older ones
// are packed band by band when the program has nothing else to do
// (PackStep). When memory for pixels runs short, the oldest copies are
// released, but only when releasing them can cover what is missing, and only
// for good when the allocation then succeeds: otherwise it fails with the
// whole history as it was.
#pragma once

#include <memory>
#include <vector>

#include "image/packed_bitmap.h"
#include "image/spilled_copies.h"
#include "platform/graphics.h"
#include "platform/memory_blocks.h"

class TBitMapList {
 public:
  int Count() const { return static_cast<int>(list_.size()); }
  // Appends a copy of the bitmap.
  void Add(const TBitmap& graphic);
  // Makes the bitmap a copy of entry index; the entry stays.
  void CopyTo(int index, TBitmap& graphic);
  void Delete(int index);
  void Clear();

  // Packs one band of the oldest copy not yet packed, the newest excepted.
  // True while there is more to pack; false when all is packed or memory for
  // packing was short.
  bool PackStep();
  // Bytes that releasing every copy that may go (all but one being restored)
  // would free: pixels shared with anything outside the list count for none.
  size_t Releasable() const;
  // Releases the oldest copies that may go until at least `bytes` are freed or
  // none is left, in a way that can be taken back: their memory is moved to a
  // temporary file, and the result's restore puts them back in their places.
  // Nothing is released when that file cannot be written.
  TReleased ReleaseOldest(size_t bytes);

 private:
  // What releasing each copy that may go frees, oldest first, when every one
  // before it has gone too.
  std::vector<size_t> FreedOneByOne() const;
  // The copies back in their places.
  void PutBack(SpilledCopies& spilled);

  std::vector<std::unique_ptr<PackedBitmap>> list_;
  BandPacker packer_;
  const PackedBitmap* restoring_ = nullptr;  // kept while its pixels are made
  TLowMemoryHandler low_memory_{[this] { return Releasable(); }, [this](size_t bytes) { return ReleaseOldest(bytes); }};
};
