#include "platform/palette_lookup.h"

#include <algorithm>

PaletteLookup::PaletteLookup(const TPalette& palette)
    : cells_(size_t(kCellsPerSide) * kCellsPerSide * kCellsPerSide),
      regions_(size_t(kRegionsPerSide) * kRegionsPerSide * kRegionsPerSide) {
  for (size_t i = 0; i < palette.size() && i < 256; ++i) {
    const TRGBQuad& q = palette[i];
    entries_.push_back(uint32_t(q.Red) | uint32_t(q.Green) << 8 | uint32_t(q.Blue) << 16 | uint32_t(i) << 24);
  }
}

namespace {

// Squared distances from v to the nearest and the farthest value of [low, high].
int NearSquare(int v, int low, int high) {
  const int d = v < low ? low - v : v > high ? v - high : 0;
  return d * d;
}
int FarSquare(int v, int low, int high) {
  const int d = std::max(v - low, high - v);
  return d * d;
}

}  // namespace

// The entries of `from` that can be nearest for a colour of the cube of side
// `size` at (red, green, blue): an entry whose nearest distance to the cube
// exceeds the smallest farthest distance of any entry can never be nearest.
// Whatever entries `from` holds, the nearest one of every colour is kept, and
// in the order of `from`, so the first of equally near ones still wins.
PaletteLookup::CandidateList PaletteLookup::Candidates(const CandidateList& from, int red, int green, int blue,
                                                       int size) {
  const uint32_t count = from.count ? from.count : uint32_t(entries_.size());
  if (candidates_.capacity() < candidates_.size() + count)  // the list below stays where it is
    candidates_.reserve(std::max(2 * candidates_.capacity(), candidates_.size() + count));
  const uint32_t* list = from.count ? candidates_.data() + from.start : entries_.data();
  const int r1 = red + size - 1, g1 = green + size - 1, b1 = blue + size - 1;
  int bound = 1 << 30;
  for (uint32_t k = 0; k < count; ++k) {
    const uint32_t e = list[k];
    bound = std::min(bound, FarSquare(int(e & 0xFF), red, r1) + FarSquare(int(e >> 8 & 0xFF), green, g1) +
                                FarSquare(int(e >> 16 & 0xFF), blue, b1));
  }
  CandidateList result;
  result.start = uint32_t(candidates_.size());
  for (uint32_t k = 0; k < count; ++k) {
    const uint32_t e = list[k];
    if (NearSquare(int(e & 0xFF), red, r1) + NearSquare(int(e >> 8 & 0xFF), green, g1) +
            NearSquare(int(e >> 16 & 0xFF), blue, b1) <=
        bound)
      candidates_.push_back(e);
  }
  result.count = uint32_t(candidates_.size()) - result.start;
  return result;
}

PaletteLookup::CandidateList PaletteLookup::FillCell(int cell) {
  const int red = cell / (kCellsPerSide * kCellsPerSide), green = cell / kCellsPerSide % kCellsPerSide,
            blue = cell % kCellsPerSide;
  const int shift = kRegionBits - kCellBits;
  CandidateList& region =
      regions_[size_t(((red >> shift) * kRegionsPerSide + (green >> shift)) * kRegionsPerSide + (blue >> shift))];
  if (!region.count)
    region = Candidates(CandidateList{}, (red >> shift) << kRegionBits, (green >> shift) << kRegionBits,
                        (blue >> shift) << kRegionBits, 1 << kRegionBits);
  const CandidateList list =
      Candidates(region, red << kCellBits, green << kCellBits, blue << kCellBits, 1 << kCellBits);
  cells_[size_t(cell)] = list;
  return list;
}
