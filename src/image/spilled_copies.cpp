/*
 * Writes undo copies to one temporary file and reads them back. Each pixel buffer shared among the
 * copies is written once, and the sharing is restored on reading.
 */
#include "image/spilled_copies.h"

#include <map>
#include <new>

bool SpilledCopies::Spill() {
  try {
    file_ = std::make_unique<TSpillFile>();
    if (!file_->Ok()) return false;
    // Pixels go only when these copies are all that hold them; the first of
    // them writes them.
    struct Holders {
      long count = 0;
      size_t first = 0;
    };
    std::map<const void*, Holders> holders;
    // Counts how many of these copies hold each buffer and notes which copy comes first.
    for (size_t i = 0; i < entries_.size(); ++i)
      if (const void* buffer = entries_[i].copy->PixelShare().buffer) {
        Holders& h = holders[buffer];
        if (h.count++ == 0) h.first = i;
      }
    for (size_t i = 0; i < entries_.size(); ++i) {
      Entry& e = entries_[i];
      const TBitmap::TPixelShare share = e.copy->PixelShare();
      e.frees_pixels = share.buffer && holders[share.buffer].count == share.holders;
      e.pixels_from = e.frees_pixels ? holders[share.buffer].first : i;
      e.at = file_->Size();
      if (!e.copy->SaveTo(*file_, e.frees_pixels && e.pixels_from == i)) return false;
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  // Nothing is freed until every copy is written, so a failure above leaves all copies in memory
  // and spilled_ false.
  for (Entry& e : entries_) e.copy->Free(e.frees_pixels);
  spilled_ = true;
  return true;
}

void SpilledCopies::BringBack() {
  if (!spilled_) return;
  for (size_t i = 0; i < entries_.size(); ++i) {
    Entry& e = entries_[i];
    const bool reads_pixels = e.frees_pixels && e.pixels_from == i;
    // The forward order matters: a copy sharing pixels is read after the earlier copy that wrote
    // them, and if that one was lost, this one is lost too.
    if (!e.copy->LoadFrom(*file_, e.at, reads_pixels)) {
      e.copy.reset();
    } else if (e.frees_pixels && !reads_pixels) {
      const std::unique_ptr<PackedBitmap>& from = entries_[e.pixels_from].copy;
      if (from)
        e.copy->SharePixels(*from);
      else
        e.copy.reset();
    }
  }
  file_.reset();
}
