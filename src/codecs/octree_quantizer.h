// Octree colour quantisation: every pixel is sorted into a tree eight levels
// deep by the bits of its red, green and blue; whenever there are more leaves
// than colours allowed, the deepest reducible node (the one added last on its
// level) is merged into a leaf.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/graphics.h"

class OctreeQuantizer {
 public:
  explicit OctreeQuantizer(int max_colours);

  // Adds width pixels of blue, green, red bytes.
  void AddRow(const uint8_t* bgr, int width);
  // One colour per leaf, in tree order: the rounded average of its pixels.
  TPalette Colours() const;

 private:
  struct Node {
    int32_t children[8];
    int32_t next_reducible;
    uint64_t red, green, blue, pixels;
    bool leaf;
  };

  int32_t NewNode(int level);
  void AddColour(uint8_t red, uint8_t green, uint8_t blue);
  void Reduce();
  void CollectLeaves(int32_t node, TPalette& palette) const;

  static constexpr int kDepth = 8;
  int max_colours_;
  int leaf_count_ = 0;
  std::vector<Node> nodes_;
  std::vector<int32_t> free_nodes_;
  int32_t reducible_[kDepth];
  int32_t root_;
  // The last colour added and its leaf, valid until the next reduction.
  uint32_t last_colour_ = 0xFFFFFFFF;
  int32_t last_leaf_ = -1;
};
