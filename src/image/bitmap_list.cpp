#include "image/bitmap_list.h"

#include <algorithm>
#include <map>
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

size_t TBitMapList::ReleaseOldest(size_t bytes) {
  const std::vector<size_t> freed = FreedOneByOne();
  size_t count = 0, total = 0;
  while (count < freed.size() && total < bytes) total += freed[count++];
  for (auto it = list_.begin(); count > 0 && it != list_.end();) {
    if (it->get() == restoring_) {
      ++it;
      continue;
    }
    it = list_.erase(it);
    --count;
  }
  return total;
}
