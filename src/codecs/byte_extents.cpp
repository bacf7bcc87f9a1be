#include "codecs/byte_extents.h"

#include <algorithm>

uint64_t DistinctBytes(std::vector<ByteExtent> extents) {
  std::sort(extents.begin(), extents.end(),
            [](const ByteExtent& a, const ByteExtent& b) { return a.offset < b.offset; });
  uint64_t distinct = 0, covered_to = 0;  // the end of the bytes counted so far
  for (const ByteExtent& e : extents) {
    const uint64_t end = e.offset + std::min(e.length, UINT64_MAX - e.offset);
    const uint64_t start = std::max(e.offset, covered_to);
    if (end > start) distinct += end - start;
    covered_to = std::max(covered_to, end);
  }
  return distinct;
}

bool ExtentsOverlap(const std::vector<ByteExtent>& extents) {
  uint64_t total = 0;
  for (const ByteExtent& e : extents) total += std::min(e.length, UINT64_MAX - total);
  return total != DistinctBytes(extents);
}
