/*
 * Reduces colours to at most max_colours by sorting them into an octree whose branch at each level
 * is one bit each of red, green and blue, with channel sums and pixel counts kept in the leaves.
 * Nodes live in one vector addressed by index, and freed nodes are reused. Whenever the leaves
 * exceed the limit, the deepest node that still has children absorbs them. A table indexed by a
 * colour's top bits skips the upper levels, and Colours averages each leaf into a palette entry.
 */
#include "pixels/octree_quantizer.h"

#include <algorithm>

// There is one shortcut per possible path down to kShortcutLevel, and -1 means it is not looked up
// yet.
OctreeQuantizer::OctreeQuantizer(int max_colours)
    : max_colours_(max_colours), shortcuts_(size_t(1) << (3 * kShortcutLevel), -1) {
  for (int32_t& head : reducible_) head = -1;
  nodes_.reserve(4096);
  root_ = NewNode(0, 0);
}

// Each non-leaf joins the head of its level's reducible list, so the newest node of the deepest
// level is merged first.
int32_t OctreeQuantizer::NewNode(int level, uint32_t path) {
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
  node.path = path;
  node.level = static_cast<uint8_t>(level);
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

// The child on the colour's branch, made if missing.
int32_t OctreeQuantizer::Child(int32_t node, uint32_t branches) {
  const int level = nodes_[node].level;
  // The child's path is the top 3*(level+1) bits of branches, and its low three bits pick the
  // slot.
  const uint32_t path = branches >> (3 * (kDepth - 1 - level));
  int32_t child = nodes_[node].children[path & 7];
  if (child < 0) {
    child = NewNode(level + 1, path);  // may move nodes_: index again below
    nodes_[node].children[path & 7] = child;
  }
  return child;
}

int32_t OctreeQuantizer::Leaf(uint32_t branches) {
  int32_t& shortcut = shortcuts_[branches >> (3 * (kDepth - kShortcutLevel))];
  int32_t node = shortcut;
  if (node < 0) {
    node = root_;
    while (nodes_[node].level < kShortcutLevel && !nodes_[node].leaf) node = Child(node, branches);
    shortcut = node;
  }
  while (!nodes_[node].leaf) node = Child(node, branches);
  return node;
}

void OctreeQuantizer::AddColour(uint8_t red, uint8_t green, uint8_t blue, uint32_t count) {
  const uint32_t colour = uint32_t(red) << 16 | uint32_t(green) << 8 | blue;
  // The cached leaf serves repeats of a colour until Reduce clears it, since a merge can change
  // which leaf holds the colour.
  if (colour != last_colour_ || last_leaf_ < 0) {
    // Red goes to bits 3k+2, green to 3k+1 and blue to 3k, so each level's three-bit branch holds
    // one bit of every channel, highest bits first.
    last_leaf_ = Leaf(kSpread.bits[red] << 2 | kSpread.bits[green] << 1 | kSpread.bits[blue]);
    last_colour_ = colour;
  }
  // The sums are the same whether the pixels come one by one or at once:
  // the later ones of a run make no nodes, so no merge comes between them.
  Node& leaf = nodes_[last_leaf_];
  leaf.red += uint64_t(red) * count;
  leaf.green += uint64_t(green) * count;
  leaf.blue += uint64_t(blue) * count;
  leaf.pixels += count;
  while (leaf_count_ > max_colours_) Reduce();
}

void OctreeQuantizer::Reduce() {
  // Taking the deepest non-empty list means every child of the chosen node is already a leaf, so
  // its sums are complete.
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
  // Merging three children into their parent lowers the leaf count by two.
  leaf_count_ -= merged - 1;
  last_leaf_ = -1;
  // Shortcuts into the merged subtree are redirected to it, so none names a freed child. Merges at
  // or below kShortcutLevel free only nodes under the nodes that shortcuts point at.
  if (level < kShortcutLevel) {
    const int below = 3 * (kShortcutLevel - level);
    std::fill(shortcuts_.begin() + (ptrdiff_t(node.path) << below),
              shortcuts_.begin() + (ptrdiff_t(node.path + 1) << below), index);
  }
}

void OctreeQuantizer::AddRow(const uint8_t* bgr, int width) {
  auto colour = [bgr](int x) {
    return uint32_t(bgr[3 * x]) | uint32_t(bgr[3 * x + 1]) << 8 | uint32_t(bgr[3 * x + 2]) << 16;
  };
  // Pixels come as blue, green, red bytes, and each run of one colour is added once with its
  // length as the count.
  for (int x = 0; x < width;) {
    const uint32_t here = colour(x);
    int end = x + 1;
    while (end < width && colour(end) == here) ++end;
    AddColour(uint8_t(here >> 16), uint8_t(here >> 8), uint8_t(here), uint32_t(end - x));
    x = end;
  }
}

void OctreeQuantizer::CollectLeaves(int32_t index, TPalette& palette) const {
  const Node& node = nodes_[index];
  if (node.leaf) {
    if (node.pixels == 0) return;
    // This is a rounded mean: a red sum of 5 over 2 pixels gives (5 + 1) / 2 = 3.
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
