// Nearest palette entry in RGB distance, the first entry winning ties, as a
// full search over the palette would find it, but searching only the entries
// that can be nearest within the colour's cell of the RGB cube.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/graphics.h"

class PaletteLookup {
 public:
  // At most 256 entries.
  explicit PaletteLookup(const TPalette& palette);

  int Nearest(int red, int green, int blue);

 private:
  static constexpr int kCellBits = 3;  // cells of 8 x 8 x 8 colours
  static constexpr int kCellsPerSide = 256 >> kCellBits;

  void FillCell(int cell);

  std::vector<int> red_, green_, blue_;
  // Per cell: where its candidates start in candidates_, -1 until needed.
  std::vector<int32_t> cell_start_;
  std::vector<uint16_t> cell_count_;
  std::vector<uint8_t> candidates_;
};
