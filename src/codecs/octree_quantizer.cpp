#include "codecs/octree_quantizer.h"

OctreeQuantizer::OctreeQuantizer(int max_colours) : max_colours_(max_colours) {
  for (int32_t& head : reducible_) head = -1;
  nodes_.reserve(4096);
  root_ = NewNode(0);
}

int32_t OctreeQuantizer::NewNode(int level) {
  int32_t index;
  if (!free_nodes_.empty()) {
    index = free_nodes_.back();
    free_nodes_.pop_back();
  } else {
    index = static_cast<int32_t>(nodes_.size());
    nodes_.emplace_back();
  }
  Node& node = nodes_[index];
  for (int32_t& child : node.children) child = -1;
  node.red = node.green = node.blue = node.pixels = 0;
  node.leaf = level == kDepth;
  node.next_reducible = -1;
  if (node.leaf) {
    ++leaf_count_;
  } else {
    node.next_reducible = reducible_[level];
    reducible_[level] = index;
  }
  return index;
}

namespace {

// The bits of a byte spread three apart (bit k to bit 3k): the branches of a
// colour on every level at once are its red, green and blue spread and
// interleaved, the top three bits the first level's.
struct SpreadBits {
  uint32_t bits[256];
  constexpr SpreadBits() : bits() {
    for (uint32_t v = 0; v < 256; ++v)
      for (int k = 0; k < 8; ++k) bits[v] |= ((v >> k) & 1u) << (3 * k);
  }
};
constexpr SpreadBits kSpread;

}  // namespace

void OctreeQuantizer::AddColour(uint8_t red, uint8_t green, uint8_t blue) {
  const uint32_t colour = uint32_t(red) << 16 | uint32_t(green) << 8 | blue;
  int32_t node = root_;
  if (colour == last_colour_ && last_leaf_ >= 0) {
    node = last_leaf_;
  } else {
    const uint32_t branches = kSpread.bits[red] << 2 | kSpread.bits[green] << 1 | kSpread.bits[blue];
    for (int level = 0; !nodes_[node].leaf; ++level) {
      const int branch = static_cast<int>(branches >> (3 * (7 - level))) & 7;
      int32_t child = nodes_[node].children[branch];
      if (child < 0) {
        child = NewNode(level + 1);  // may move nodes_: index again below
        nodes_[node].children[branch] = child;
      }
      node = child;
    }
    last_colour_ = colour;
    last_leaf_ = node;
  }
  Node& leaf = nodes_[node];
  leaf.red += red;
  leaf.green += green;
  leaf.blue += blue;
  ++leaf.pixels;
  while (leaf_count_ > max_colours_) Reduce();
}

void OctreeQuantizer::Reduce() {
  int level = kDepth - 1;
  while (level > 0 && reducible_[level] < 0) --level;
  const int32_t index = reducible_[level];
  Node& node = nodes_[index];
  reducible_[level] = node.next_reducible;
  int merged = 0;
  for (int32_t& child_index : node.children) {
    if (child_index < 0) continue;
    const Node& child = nodes_[child_index];
    node.red += child.red;
    node.green += child.green;
    node.blue += child.blue;
    node.pixels += child.pixels;
    free_nodes_.push_back(child_index);
    child_index = -1;
    ++merged;
  }
  node.leaf = true;
  leaf_count_ -= merged - 1;
  last_leaf_ = -1;
}

void OctreeQuantizer::AddRow(const uint8_t* bgr, int width) {
  for (int x = 0; x < width; ++x) AddColour(bgr[3 * x + 2], bgr[3 * x + 1], bgr[3 * x]);
}

void OctreeQuantizer::CollectLeaves(int32_t index, TPalette& palette) const {
  const Node& node = nodes_[index];
  if (node.leaf) {
    if (node.pixels == 0) return;
    const uint64_t half = node.pixels / 2;
    TRGBQuad q;
    q.Red = static_cast<uint8_t>((node.red + half) / node.pixels);
    q.Green = static_cast<uint8_t>((node.green + half) / node.pixels);
    q.Blue = static_cast<uint8_t>((node.blue + half) / node.pixels);
    palette.push_back(q);
    return;
  }
  for (int32_t child : node.children)
    if (child >= 0) CollectLeaves(child, palette);
}

TPalette OctreeQuantizer::Colours() const {
  TPalette palette;
  CollectLeaves(root_, palette);
  return palette;
}
