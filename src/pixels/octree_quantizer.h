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
    uint32_t path;  // the branches taken to it, three bits a level
    uint64_t red, green, blue, pixels;
    uint8_t level;
    bool leaf;
  };

  int32_t NewNode(int level, uint32_t path);
  int32_t Child(int32_t node, uint32_t branches);
  int32_t Leaf(uint32_t branches);
  // Adds `count` pixels of one colour.
  void AddColour(uint8_t red, uint8_t green, uint8_t blue, uint32_t count);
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
  // Where the walk of a colour may start, by its branches on the first
  // kShortcutLevel levels: the node it reaches on that level, or the leaf
  // above it; -1 before the walk got that far. A merge above that level
  // points the shortcuts below the merged node to it.
  static constexpr int kShortcutLevel = 5;
  std::vector<int32_t> shortcuts_;
};
