// Nearest palette entry in RGB distance, the first entry winning ties, as a
// full search over the palette would find it, but searching only the entries
// that can be nearest within the colour's cell of the RGB cube.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/graphics.h"

class PaletteLookup {
 public:
  // Only the first 256 entries take part: an index of 8 bits names no other.
  explicit PaletteLookup(const TPalette& palette);

  int Nearest(int red, int green, int blue) { return int(NearestEntry(red, green, blue) >> 24); }

  // The nearest entry as red, green, blue and its index, a byte each from the
  // low one up.
  uint32_t NearestEntry(int red, int green, int blue) {
    // Flat areas ask for one colour many times over.
    const uint32_t colour = uint32_t(red) | uint32_t(green) << 8 | uint32_t(blue) << 16;
    if (colour == last_colour_) return last_entry_;
    last_colour_ = colour;
    const int cell = ((red >> kCellBits) * kCellsPerSide + (green >> kCellBits)) * kCellsPerSide + (blue >> kCellBits);
    const CandidateList list =
        cells_[static_cast<size_t>(cell)].count ? cells_[static_cast<size_t>(cell)] : FillCell(cell);
    const uint32_t* candidate = candidates_.data() + list.start;
    // The distance above the entry, whose index is its top byte: the least key
    // is the nearest entry, the first one among equally near ones.
    uint64_t best = ~uint64_t(0);
    for (uint32_t k = 0; k < list.count; ++k) {
      const uint32_t entry = candidate[k];
      const int dr = int(entry & 0xFF) - red, dg = int(entry >> 8 & 0xFF) - green, db = int(entry >> 16 & 0xFF) - blue;
      best = std::min(best, uint64_t(uint32_t(dr * dr + dg * dg + db * db)) << 32 | entry);
    }
    last_entry_ = list.count ? uint32_t(best) : 0;
    return last_entry_;
  }

 private:
  // Cells of 8 x 8 x 8 colours for the search, inside regions of 32 x 32 x 32
  // whose candidates are the ones a cell's are chosen from.
  static constexpr int kCellBits = 3, kRegionBits = 5;
  static constexpr int kCellsPerSide = 256 >> kCellBits, kRegionsPerSide = 256 >> kRegionBits;

  // Where a cell's or region's candidates lie in candidates_; a count of 0
  // until they are chosen (every cell has at least one).
  struct CandidateList {
    uint32_t start = 0, count = 0;
  };

  CandidateList FillCell(int cell);
  CandidateList Candidates(const CandidateList& from, int red, int green, int blue, int size);

  std::vector<CandidateList> cells_, regions_;
  // Red, green, blue and the entry's index, a byte each from the low one up.
  std::vector<uint32_t> entries_;
  std::vector<uint32_t> candidates_;
  uint32_t last_colour_ = 0xFFFFFFFF, last_entry_ = 0;  // the last colour asked for and its answer
};
