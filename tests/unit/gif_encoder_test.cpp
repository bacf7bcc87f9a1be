#include <gif_lib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <set>
#include <string>
#include <vector>

#include "codecs/encoders.h"
#include "image/bitmapstuff.h"
#include "pixels/floyd_steinberg.h"
#include "pixels/octree_quantizer.h"
#include "platform/files.h"
#include "platform/palette_lookup.h"
#include "platform/pixel_rows.h"
#include "support/readers.h"
#include "support/scratch.h"

namespace {

// The twenty static colours of the window system's default palette.
const std::vector<std::vector<int>> kFirstTen = {{0, 0, 0},       {128, 0, 0},    {0, 128, 0},   {128, 128, 0},
                                                 {0, 0, 128},     {128, 0, 128},  {0, 128, 128}, {192, 192, 192},
                                                 {192, 220, 192}, {166, 202, 240}};
const std::vector<std::vector<int>> kLastTen = {{255, 251, 240}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0},
                                                {0, 255, 0},     {255, 255, 0},   {0, 0, 255},     {255, 0, 255},
                                                {0, 255, 255},   {255, 255, 255}};

uint32_t Noise(uint32_t& state) {
  state = state * 1664525u + 1013904223u;
  return state >> 24;
}

PBitmap Photo(int w, int h) {
  PBitmap b = CreateBitmap24(w, h);
  uint32_t seed = 3;
  for (int y = 0; y < h; ++y) {
    uint8_t* row = b->ScanLine(y);
    for (int x = 0; x < w; ++x) {
      const int grain = int(Noise(seed) % 9) - 4;
      row[3 * x] = uint8_t(std::clamp(int(128 + 110 * std::sin(x * 0.07 + y * 0.02)) + grain, 0, 255));
      row[3 * x + 1] = uint8_t(std::clamp(x * 255 / w + grain, 0, 255));
      row[3 * x + 2] = uint8_t(std::clamp(int(128 + 100 * std::cos(y * 0.05)) + grain, 0, 255));
    }
  }
  return b;
}

// count distinct colours in blocks, as a screenshot's flat areas.
PBitmap FewColours(int w, int h, int count) {
  PBitmap b = CreateBitmap24(w, h);
  for (int y = 0; y < h; ++y) {
    uint8_t* row = b->ScanLine(y);
    for (int x = 0; x < w; ++x) {
      const int k = (x / 3 + (y / 2) * 7) % count;
      row[3 * x] = uint8_t(k * 37), row[3 * x + 1] = uint8_t(k * 11 + 3), row[3 * x + 2] = uint8_t(255 - k);
    }
  }
  return b;
}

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

TEST(GifEncoder, PillowReadsTheFixedPaletteEntriesAndThePixels) {
  TSL_SKIP_WITHOUT_READERS();
  struct Case {
    const char* name;
    PBitmap bitmap;
    bool exact;
  };
  Case cases[] = {{"one-white", CreateBitmap24(1, 1), true},
                  {"few", FewColours(50, 40, 236), true},
                  {"rgb32", FewColours(20, 10, 30), true},
                  {"photo", Photo(160, 120), false}};
  cases[2].bitmap->SetPixelFormat(TPixelFormat::pf32bit);
  for (const Case& c : cases) {
    const std::string path = ScratchFile(std::string(c.name) + ".gif");
    WriteFileBytes(path, EncodeGif(*c.bitmap));
    std::string info;
    const RgbImage read = PillowDecode(path, &info);
    EXPECT_EQ(info.substr(0, 6), "GIF P ") << c.name;
    const auto palette = PillowPalette(path);
    ASSERT_EQ(palette.size(), 256u) << c.name;
    EXPECT_EQ(std::vector<std::vector<int>>(palette.begin(), palette.begin() + 10), kFirstTen) << c.name;
    EXPECT_EQ(std::vector<std::vector<int>>(palette.end() - 10, palette.end()), kLastTen) << c.name;
    const RgbImage original = ToRgb(*c.bitmap);
    ASSERT_EQ(read.width, original.width) << c.name;
    if (c.exact) {
      // Up to 236 colours each get a leaf of their own: nothing to diffuse.
      EXPECT_TRUE(read.rgb == original.rgb) << c.name;
      continue;
    }
    // Grain on smooth waves needs more than 236 colours: diffusion trades a
    // few levels per pixel for keeping each channel's average.
    EXPECT_LT(MeanAbsoluteError(read, original), 12.0) << c.name;
    for (int ch = 0; ch < 3; ++ch) {
      double a = 0, b = 0;
      for (size_t i = size_t(ch); i < read.rgb.size(); i += 3) a += read.rgb[i], b += original.rgb[i];
      EXPECT_NEAR(a / double(read.rgb.size() / 3), b / double(read.rgb.size() / 3), 1.0) << c.name << " channel " << ch;
    }
  }
}

TEST(GifEncoder, PaletteBitmapsKeepTheirOwnPaletteAndIndices) {
  TSL_SKIP_WITHOUT_READERS();
  for (TPixelFormat format : {TPixelFormat::pf1bit, TPixelFormat::pf4bit, TPixelFormat::pf8bit}) {
    PBitmap b = Photo(21, 9);
    b->SetPixelFormat(format);
    const std::string path = ScratchFile("palette" + std::to_string(b->BitsPerPixel()) + ".gif");
    WriteFileBytes(path, EncodeGif(*b));
    const RgbImage read = PillowDecode(path);
    const auto palette = PillowPalette(path);
    const TPalette& own = b->PaletteEntries();
    ASSERT_GE(palette.size(), own.size());
    for (size_t i = 0; i < own.size(); ++i)
      EXPECT_EQ(palette[i], (std::vector<int>{own[i].Red, own[i].Green, own[i].Blue})) << i;
    EXPECT_TRUE(read.rgb == ToRgb(*b).rgb) << b->BitsPerPixel();
  }
}

// The same file, byte for byte, as giflib writes with its own line coder: the
// palette pictures' indices as they are, and the reduced ones through its
// palette and diffusion. Noise fills the code table many times over (clear
// codes, widths growing to 12 bits); flat and striped rows make long strings;
// the sizes end the data inside and exactly at the end of a sub-block.
TEST(GifEncoder, CodesAsGiflibsLineWriterDoes) {
  auto giflib = [](const TBitmap& b, int bits, const TPalette& palette, const std::vector<uint8_t>& indices) {
    std::vector<uint8_t> out;
    int error = 0;
    GifFileType* gif = EGifOpen(
        &out,
        [](GifFileType* g, const GifByteType* data, int n) {
          auto* o = static_cast<std::vector<uint8_t>*>(g->UserData);
          o->insert(o->end(), data, data + n);
          return n;
        },
        &error);
    std::vector<GifColorType> colours(size_t(1) << bits);
    for (size_t i = 0; i < colours.size() && i < palette.size(); ++i)
      colours[i] = GifColorType{palette[i].Red, palette[i].Green, palette[i].Blue};
    ColorMapObject* map = GifMakeMapObject(int(colours.size()), colours.data());
    EGifPutScreenDesc(gif, b.Width(), b.Height(), bits, 0, map);
    GifFreeMapObject(map);
    EGifPutImageDesc(gif, 0, 0, b.Width(), b.Height(), false, nullptr);
    std::vector<uint8_t> line(size_t(b.Width()));
    for (int y = 0; y < b.Height(); ++y) {
      std::copy(indices.begin() + ptrdiff_t(y) * b.Width(), indices.begin() + ptrdiff_t(y + 1) * b.Width(),
                line.begin());
      EXPECT_EQ(EGifPutLine(gif, line.data(), b.Width()), GIF_OK);
    }
    EGifCloseFile(gif, &error);
    return out;
  };
  uint32_t seed = 17;
  for (int bits : {1, 4, 8})
    for (const auto& size : {std::pair<int, int>{1, 1}, {3, 2}, {512, 300}, {97, 31}, {640, 7}}) {
      TBitmap b;
      b.SetPixelFormat(bits == 1 ? TPixelFormat::pf1bit : bits == 4 ? TPixelFormat::pf4bit : TPixelFormat::pf8bit);
      b.SetSize(size.first, size.second);
      std::vector<uint8_t> indices;
      for (int y = 0; y < b.Height(); ++y) {
        uint8_t* row = b.ScanLine(y);
        for (int x = 0; x < b.Width(); ++x) {
          const int index = y % 3 == 0 ? int(Noise(seed)) : y % 3 == 1 ? x / 9 : 7;
          const int value = index & ((1 << bits) - 1), per_byte = 8 / bits,
                    shift = (per_byte - 1 - x % per_byte) * bits;
          row[x / per_byte] = uint8_t((row[x / per_byte] & ~(((1 << bits) - 1) << shift)) | value << shift);
          indices.push_back(uint8_t(value));
        }
      }
      EXPECT_EQ(EncodeGif(b), giflib(b, bits, DefaultPalette(b.PixelFormat()), indices))
          << bits << " bits, " << size.first << "x" << size.second;
    }
  // The largest makes its rows on a second thread while the first codes them.
  for (const PBitmap& b : {Photo(333, 200), FewColours(64, 65, 40), Photo(700, 500)}) {
    std::vector<uint8_t> bgr(size_t(b->Width()) * 3);
    OctreeQuantizer octree(236);
    for (int y = 0; y < b->Height(); ++y) {
      ReadRowBGR(*b, y, bgr.data());
      octree.AddRow(bgr.data(), b->Width());
    }
    TPalette palette(256);
    for (size_t i = 0; i < 10; ++i) {
      palette[i] = RGBQuad(uint8_t(kFirstTen[i][0]), uint8_t(kFirstTen[i][1]), uint8_t(kFirstTen[i][2]));
      palette[246 + i] = RGBQuad(uint8_t(kLastTen[i][0]), uint8_t(kLastTen[i][1]), uint8_t(kLastTen[i][2]));
    }
    const TPalette colours = octree.Colours();
    std::copy(colours.begin(), colours.end(), palette.begin() + 10);
    EXPECT_EQ(EncodeGif(*b), giflib(*b, 8, palette, DitherFloydSteinberg(*b, palette))) << b->Width();
  }
}
