// The colour reduction that saving as GIF uses: the palette look-up, the
// octree quantizer and the error diffusion, each against a plain reference.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <set>
#include <vector>

#include "image/bitmapstuff.h"
#include "pixels/floyd_steinberg.h"
#include "pixels/octree_quantizer.h"
#include "platform/palette_lookup.h"
#include "platform/pixel_rows.h"
#include "support/photo.h"

namespace {

// The nearest palette entry by a search of the whole palette, the first of
// equally near ones.
int FullSearch(const TPalette& palette, int red, int green, int blue) {
  int best = 0, best_distance = 1 << 30;
  for (size_t i = 0; i < palette.size(); ++i) {
    const int dr = palette[i].Red - red, dg = palette[i].Green - green, db = palette[i].Blue - blue;
    const int distance = dr * dr + dg * dg + db * db;
    if (distance < best_distance) best_distance = distance, best = int(i);
  }
  return best;
}

// Reference diffusion, written out plainly with the full palette search.
std::vector<uint8_t> PlainDither(const TBitmap& bitmap, const TPalette& palette) {
  const int w = bitmap.Width(), h = bitmap.Height();
  std::vector<std::vector<int>> error(size_t(h) + 1, std::vector<int>(size_t(w) * 3, 0));  // sixteenths
  std::vector<uint8_t> out(size_t(w) * size_t(h));
  std::vector<uint8_t> bgr(size_t(w) * 3);
  auto spread = [&](int x, int y, int c, int amount) {
    if (x >= 0 && x < w) error[size_t(y)][size_t(x) * 3 + size_t(c)] += amount;
  };
  for (int y = 0; y < h; ++y) {
    ReadRowBGR(bitmap, y, bgr.data());
    for (int i = 0; i < w; ++i) {
      const bool right = y % 2 == 0;
      const int x = right ? i : w - 1 - i, d = right ? 1 : -1;
      int v[3];
      for (int c = 0; c < 3; ++c) {
        const int e = error[size_t(y)][size_t(x) * 3 + size_t(c)];
        v[c] = std::min(255, std::max(0, bgr[size_t(x) * 3 + size_t(c)] + int(std::floor((e + 8) / 16.0))));
      }
      const int index = FullSearch(palette, v[2], v[1], v[0]);
      out[size_t(y) * size_t(w) + size_t(x)] = uint8_t(index);
      const int chosen[3] = {palette[size_t(index)].Blue, palette[size_t(index)].Green, palette[size_t(index)].Red};
      for (int c = 0; c < 3; ++c) {
        const int e = v[c] - chosen[c];
        spread(x + d, y, c, 7 * e);
        spread(x - d, y + 1, c, 3 * e);
        spread(x, y + 1, c, 5 * e);
        spread(x + d, y + 1, c, e);
      }
    }
  }
  return out;
}

// Reference octree, written out plainly: nodes hold pointers to their
// children, and each level keeps its inner nodes in the order they were made.
class PlainOctree {
 public:
  explicit PlainOctree(int max_colours) : max_colours_(max_colours), root_(Make(0)) {}

  void Add(int red, int green, int blue) {
    Node* node = root_;
    for (int level = 0; !node->leaf; ++level) {
      const int bit = 7 - level;
      const int branch = ((red >> bit) & 1) << 2 | ((green >> bit) & 1) << 1 | ((blue >> bit) & 1);
      if (!node->children[branch]) node->children[branch] = Make(level + 1);
      node = node->children[branch];
    }
    node->sum[0] += uint64_t(red), node->sum[1] += uint64_t(green), node->sum[2] += uint64_t(blue);
    ++node->pixels;
    while (leaves_ > max_colours_) Reduce();
  }

  TPalette Colours() const {
    TPalette palette;
    Collect(root_, palette);
    return palette;
  }

 private:
  struct Node {
    Node* children[8] = {};
    bool leaf = false;
    uint64_t sum[3] = {}, pixels = 0;
  };

  Node* Make(int level) {
    Node& node = nodes_.emplace_back();
    if (level == 8) {
      node.leaf = true;
      ++leaves_;
    } else {
      inner_[size_t(level)].push_back(&node);
    }
    return &node;
  }
  void Reduce() {
    int level = 7;
    while (level > 0 && inner_[size_t(level)].empty()) --level;
    Node* node = inner_[size_t(level)].back();
    inner_[size_t(level)].pop_back();
    for (Node*& child : node->children) {
      if (!child) continue;
      for (int c = 0; c < 3; ++c) node->sum[c] += child->sum[c];
      node->pixels += child->pixels;
      child = nullptr;
      --leaves_;
    }
    node->leaf = true;
    ++leaves_;
  }
  void Collect(const Node* node, TPalette& palette) const {
    if (node->leaf) {
      if (node->pixels == 0) return;
      auto mean = [&](int c) { return int((node->sum[c] + node->pixels / 2) / node->pixels); };
      palette.push_back(RGBQuad(mean(0), mean(1), mean(2)));
      return;
    }
    for (const Node* child : node->children)
      if (child) Collect(child, palette);
  }

  int max_colours_;
  int leaves_ = 0;
  std::deque<Node> nodes_;
  std::vector<Node*> inner_[8];
  Node* root_;
};

}  // namespace

TEST(PaletteLookup, FindsWhatTheFullSearchFinds) {
  uint32_t seed = 11;
  for (int round = 0; round < 4; ++round) {
    TPalette palette;
    const int size = round == 0 ? 1 : round == 1 ? 256 : int(Noise(seed)) + 1;
    for (int i = 0; i < size; ++i) {
      // Clustered entries with repeats, so ties and crowded cells occur.
      const int base = int(Noise(seed) % 4) * 64;
      palette.push_back(RGBQuad(base + int(Noise(seed) % 16), base + int(Noise(seed) % 16), int(Noise(seed))));
      if (i % 5 == 0) palette.push_back(palette.back());
    }
    palette.resize(std::min<size_t>(palette.size(), 256));
    PaletteLookup lookup(palette);
    for (int k = 0; k < 3000; ++k) {
      const int r = int(Noise(seed)), g = int(Noise(seed)), b = k % 3 ? int(Noise(seed)) : (k % 256);
      for (int again = 0; again < 2; ++again)  // the second time from the answer kept
        ASSERT_EQ(lookup.Nearest(r, g, b), FullSearch(palette, r, g, b))
            << r << "," << g << "," << b << " palette of " << palette.size();
    }
  }
}

// A palette bitmap's index has at most 8 bits: a nearer entry past the first
// 256 could not be written, and the nearest of those 256 is taken instead.
TEST(PaletteLookup, ChoosesAmongTheFirst256Entries) {
  TPalette palette(256, RGBQuad(250, 250, 250));
  palette[7] = RGBQuad(60, 60, 60);
  palette.insert(palette.end(), 44, RGBQuad(0, 0, 0));
  PaletteLookup lookup(palette);
  EXPECT_EQ(lookup.Nearest(0, 0, 0), 7);
  TBitmap b;
  b.SetPixelFormat(TPixelFormat::pf24bit);
  b.SetSize(2, 1);
  std::fill(b.ScanLine(0), b.ScanLine(0) + 6, uint8_t(0));
  b.SetPalette(palette);
  b.SetPixelFormat(TPixelFormat::pf8bit);
  EXPECT_EQ(b.ScanLine(0)[0], 7);
  EXPECT_EQ(b.ScanLine(0)[1], 7);
}

TEST(OctreeQuantizer, KeepsFewColoursExactlyAndMergesTheDeepestNodeFirst) {
  const uint8_t few[] = {0, 0, 0, 200, 100, 50, 0, 0, 0, 1, 2, 3};  // blue, green, red
  OctreeQuantizer exact(236);
  exact.AddRow(few, 4);
  const TPalette three = exact.Colours();
  ASSERT_EQ(three.size(), 3u);
  std::set<std::vector<int>> colours;
  for (const TRGBQuad& q : three) colours.insert({q.Red, q.Green, q.Blue});
  EXPECT_EQ(colours, (std::set<std::vector<int>>{{0, 0, 0}, {50, 100, 200}, {3, 2, 1}}));

  // Black and (0, 0, 1) part only in the last bit: their parent is the
  // deepest node, so merging it leaves their average beside white. The
  // average is rounded: three black and one (0, 0, 2) give (0, 0, 1).
  const uint8_t near[] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 255, 255, 255};
  OctreeQuantizer two(2);
  two.AddRow(near, 5);
  const TPalette merged = two.Colours();
  ASSERT_EQ(merged.size(), 2u);
  EXPECT_EQ(merged[0], RGBQuad(0, 0, 1));
  EXPECT_EQ(merged[1], RGBQuad(255, 255, 255));

  PBitmap photo = Photo(120, 90);
  OctreeQuantizer many(236);
  std::vector<uint8_t> bgr(120 * 3);
  for (int y = 0; y < 90; ++y) {
    ReadRowBGR(*photo, y, bgr.data());
    many.AddRow(bgr.data(), 120);
  }
  EXPECT_LE(many.Colours().size(), 236u);
  EXPECT_GT(many.Colours().size(), 200u);
}

// Merges on every level, down to the root, between colours that come one by
// one and in runs: the same palette as the plain tree's.
TEST(OctreeQuantizer, MatchesAPlainOctree) {
  uint32_t seed = 23;
  for (int max_colours : {1, 2, 7, 40, 236}) {
    for (int spread : {256, 24}) {  // anywhere, or crowded in one corner (deep trees)
      OctreeQuantizer octree(max_colours);
      PlainOctree plain(max_colours);
      std::vector<uint8_t> row;
      for (int y = 0; y < 40; ++y) {
        row.clear();
        while (row.size() < 3 * 97) {
          const uint8_t b = uint8_t(Noise(seed) % uint32_t(spread)), g = uint8_t(Noise(seed) % uint32_t(spread)),
                        r = uint8_t(Noise(seed) % uint32_t(spread));
          for (uint32_t run = Noise(seed) % 4 + 1; run > 0 && row.size() < 3 * 97; --run) {
            row.insert(row.end(), {b, g, r});
            plain.Add(r, g, b);
          }
        }
        octree.AddRow(row.data(), 97);
      }
      EXPECT_EQ(octree.Colours(), plain.Colours()) << max_colours << " colours, spread " << spread;
    }
  }
}

TEST(FloydSteinberg, MatchesAPlainDiffusionWithTheFullSearch) {
  TPalette palette;
  uint32_t seed = 5;
  for (int i = 0; i < 40; ++i) palette.push_back(RGBQuad(int(Noise(seed)), int(Noise(seed)), int(Noise(seed))));
  palette.push_back(RGBQuad(0, 0, 0));
  palette.push_back(RGBQuad(255, 255, 255));
  for (const auto& size : {std::pair<int, int>{1, 1}, {1, 7}, {9, 1}, {31, 17}}) {
    PBitmap photo = Photo(size.first, size.second);
    EXPECT_EQ(DitherFloydSteinberg(*photo, palette), PlainDither(*photo, palette)) << size.first << "x" << size.second;
  }
  // Grey 100 on black and white: the error runs right on the first row and
  // left on the second.
  PBitmap grey = CreateBitmap24(3, 2, RGBColor(100, 100, 100));
  const TPalette black_white = {RGBQuad(0, 0, 0), RGBQuad(255, 255, 255)};
  EXPECT_EQ(DitherFloydSteinberg(*grey, black_white), (std::vector<uint8_t>{0, 1, 0, 0, 1, 0}));
}
