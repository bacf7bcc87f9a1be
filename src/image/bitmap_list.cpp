#include "image/bitmap_list.h"

#include <algorithm>
#include <cstddef>
#include <map>
#include <new>
#include <numeric>

void TBitMapList::Add(const TBitmap& graphic) {
  list_.push_back(std::make_unique<PackedBitmap>(graphic));  // shares the pixels until either side changes
}

void TBitMapList::CopyTo(int index, TBitmap& graphic) {
  const PackedBitmap* entry = list_.at(static_cast<size_t>(index)).get();
  // Unpacking needs memory, which may release older entries but never this one.
  restoring_ = entry;
  try {
    entry->CopyTo(graphic);
  } catch (...) {
    restoring_ = nullptr;
    throw;
  }
  restoring_ = nullptr;
}

void TBitMapList::Delete(int index) { list_.erase(list_.begin() + index); }

void TBitMapList::Clear() { list_.clear(); }

bool TBitMapList::PackStep() {
  for (size_t i = 0; i + 1 < list_.size(); ++i) {
    PackedBitmap& entry = *list_[i];
    if (entry.Packed()) continue;
    if (!entry.PackBand(packer_)) return false;
    return true;
  }
  return false;
}

std::vector<size_t> TBitMapList::FreedOneByOne() const {
  // Pixels that several copies share go with the last of them, and only when
  // nothing outside the list holds them too.
  std::map<const void*, long> let_go;
  std::vector<size_t> freed;
  for (const auto& entry : list_) {
    if (entry.get() == restoring_) continue;
    size_t bytes = entry->PackedBytes();
    const TBitmap::TPixelShare pixels = entry->PixelShare();
    if (pixels.buffer && ++let_go[pixels.buffer] == pixels.holders) bytes += pixels.bytes;
    freed.push_back(bytes);
  }
  return freed;
}

size_t TBitMapList::Releasable() const {
  const std::vector<size_t> freed = FreedOneByOne();
  return std::accumulate(freed.begin(), freed.end(), size_t(0));
}

TReleased TBitMapList::ReleaseOldest(size_t bytes) {
  // Whatever needs memory is made before any copy leaves the list.
  size_t count = 0, total = 0;
  std::shared_ptr<SpilledCopies> spilled;
  TReleased released;
  try {
    const std::vector<size_t> freed = FreedOneByOne();
    while (count < freed.size() && total < bytes) total += freed[count++];
    spilled = std::make_shared<SpilledCopies>(count);
    released.restore = [this, spilled] { PutBack(*spilled); };
  } catch (const std::bad_alloc&) {
    return TReleased{};
  }
  for (size_t place = 0, taken = 0; taken < count; ++place) {
    const auto it = list_.begin() + static_cast<std::ptrdiff_t>(place - taken);
    if (it->get() == restoring_) continue;
    spilled->Take(place, std::move(*it));
    list_.erase(it);
    ++taken;
  }
  if (!spilled->Spill()) {
    PutBack(*spilled);
    return TReleased{};
  }
  released.freed = total;
  return released;
}

void TBitMapList::PutBack(SpilledCopies& spilled) {
  // The list keeps its room when copies leave it, so inserting them again allocates nothing.
  size_t lost = 0;
  spilled.TakeBack([&](size_t place, std::unique_ptr<PackedBitmap> copy) {
    if (copy)
      list_.insert(list_.begin() + static_cast<std::ptrdiff_t>(place - lost), std::move(copy));
    else
      ++lost;
  });
}
