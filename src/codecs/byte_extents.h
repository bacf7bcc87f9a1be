// Runs of a file's bytes that its tables name (strips, tiles, rows, item
// data), weighed together: data that several entries name is decoded once
// for each, so what the entries name in all is set against the distinct
// bytes they cover.
#pragma once

#include <cstdint>
#include <vector>

struct ByteExtent {
  uint64_t offset = 0, length = 0;
};

// How many distinct bytes the extents cover together.
uint64_t DistinctBytes(std::vector<ByteExtent> extents);

// Whether any byte lies in two of the extents (empty ones share nothing).
bool ExtentsOverlap(const std::vector<ByteExtent>& extents);
