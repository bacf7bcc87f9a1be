#include "image/bitmap_list.h"

#include <algorithm>

void TBitMapList::Add(const TBitmap& graphic) {
  FList.push_back(std::make_unique<TPackedBitmap>(graphic));  // shares the pixels until either side changes
}

void TBitMapList::CopyTo(int index, TBitmap& graphic) {
  const TPackedBitmap* entry = FList.at(static_cast<size_t>(index)).get();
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

void TBitMapList::Delete(int index) { FList.erase(FList.begin() + index); }

void TBitMapList::Clear() { FList.clear(); }

bool TBitMapList::PackStep() {
  for (size_t i = 0; i + 1 < FList.size(); ++i) {
    TPackedBitmap& entry = *FList[i];
    if (entry.Packed()) continue;
    if (!entry.PackBand(packer_)) return false;
    return true;
  }
  return false;
}

bool TBitMapList::ReleaseOldest() {
  auto oldest = std::find_if(FList.begin(), FList.end(), [this](const auto& e) { return e.get() != restoring_; });
  if (oldest == FList.end()) return false;
  FList.erase(oldest);
  return true;
}
