// Undo copies released in a round that may be taken back: what they hold in
// memory is written to a temporary file and let go, and read back into memory
// when the round puts them back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "image/packed_bitmap.h"
#include "platform/spill_file.h"

class SpilledCopies {
 public:
  // Room for that many copies, so that taking them never fails.
  explicit SpilledCopies(size_t count) { entries_.reserve(count); }
  // The copy from `place` in the list; copies are taken oldest first.
  void Take(size_t place, std::unique_ptr<PackedBitmap> copy) { entries_.push_back(Entry{place, std::move(copy)}); }
  // Writes what the copies hold in memory to a temporary file, then lets it
  // go. Pixels that anything besides these copies holds stay, since letting
  // go of them frees nothing. False, with nothing let go, when the file
  // cannot be made or written.
  bool Spill();
  // Reads the copies back into memory without releasing anything and hands
  // each to put(place, copy), oldest first. A copy whose memory cannot be had
  // again (the memory just freed taken meanwhile) comes empty: it is lost.
  template <typename Put>
  void TakeBack(Put put) {
    BringBack();
    for (Entry& e : entries_) put(e.place, std::move(e.copy));
  }

 private:
  struct Entry {
    size_t place;
    std::unique_ptr<PackedBitmap> copy;
    uint64_t at = 0;            // where its memory lies in the file
    bool frees_pixels = false;  // its pixels were let go
    size_t pixels_from = 0;     // the entry that wrote them (itself, or an earlier one sharing them)
  };
  void BringBack();

  std::vector<Entry> entries_;
  std::unique_ptr<TSpillFile> file_;
  bool spilled_ = false;
};
