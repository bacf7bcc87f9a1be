/*
 * Checks ResizeBitmap and ResizeToRect against a reference resampler kept in this file: for every
 * filter but kPlainStretch, the product's pixels must equal, byte for byte, what reference::Resize
 * computes from the same 24-bit source. The reference builds per-position tap lists with
 * fixed-point weights (Taps), filters rows across into an intermediate image and then filters
 * columns down (Resize), and turns each sum into a byte through Channel. Further tests cover the
 * vector code paths, zero-weight reductions, same-size copies, flat images, plain stretching,
 * other pixel formats, target rectangles, empty and oversized targets, and display-rect sizing.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <random>
#include <vector>

#include "image/bitmapstuff.h"
#include "platform/display_rect.h"
#include "platform/sysutils.h"
#include "support/pixels.h"
#include "support/vector_levels.h"

namespace {

using F = ResampleFilter;

// Straightforward resampling written from the rules alone, pixel by pixel,
// sharing nothing with the product's resampler.
namespace reference {

// Rounding to float after each step fixes where precision is lost, which matters because the test
// compares bytes exactly.
float Single(double v) { return static_cast<float>(v); }

// Normalised sinc, sin(pi x)/(pi x), with pi x rounded to float before the sine; x = 0 is handled
// separately to avoid 0/0.
float Sinc(float x) {
  if (x == 0.0f) return 1.0f;
  const float px = Single(double(x) * 3.141592653589793);
  return Single(std::sin(double(px)) / double(px));
}

// Gives each filter's weight at offset x from the centre, computed in double from |x| and rounded
// once to float. The Box interval is half-open, (-0.5, 0.5], so a sample exactly halfway between
// two centres counts for only one of them. kPlainStretch has no kernel here and gives 0.
float Kernel(F filter, float x) {
  const double t = std::fabs(double(x));
  // Mitchell's B and C, both one third.
  const double B = 1.0 / 3.0, C = 1.0 / 3.0;
  switch (filter) {
    case F::kBox: return (x > -0.5f && x <= 0.5f) ? 1.0f : 0.0f;
    case F::kTriangle: return t < 1 ? Single(1 - t) : 0.0f;
    case F::kHermite: return t < 1 ? Single((2 * t - 3) * t * t + 1) : 0.0f;
    case F::kBell: return t < 0.5 ? Single(0.75 - t * t) : t < 1.5 ? Single(0.5 * (t - 1.5) * (t - 1.5)) : 0.0f;
    case F::kCubicBSpline:
      return t < 1   ? Single(0.5 * t * t * t - t * t + 2.0 / 3.0)
             : t < 2 ? Single((2 - t) * (2 - t) * (2 - t) / 6)
                     : 0.0f;
    // Lanczos3 is sinc(t) times sinc(t/3) inside three units; for example, t = 1.5 gives -0.212 *
    // 0.637 ≈ -0.135.
    case F::kLanczos3: return t < 3 ? Single(double(Sinc(float(t))) * double(Sinc(Single(t / 3)))) : 0.0f;
    case F::kMitchell:
      if (t < 1) return Single(((12 - 9 * B - 6 * C) * t * t * t + (-18 + 12 * B + 6 * C) * t * t + (6 - 2 * B)) / 6);
      if (t < 2)
        return Single(
            ((-B - 6 * C) * t * t * t + (6 * B + 30 * C) * t * t + (-12 * B - 48 * C) * t + (8 * B + 24 * C)) / 6);
      return 0.0f;
    case F::kPlainStretch: break;
  }
  return 0.0f;
}

// Half-width of each kernel's nonzero support at scale 1; Taps widens it when shrinking.
float Radius(F filter) {
  switch (filter) {
    case F::kBox: return 0.5f;
    case F::kTriangle:
    case F::kHermite: return 1.0f;
    case F::kBell: return 1.5f;
    case F::kCubicBSpline:
    case F::kMitchell: return 2.0f;
    case F::kLanczos3: return 3.0f;
    case F::kPlainStretch: break;
  }
  return 0.0f;
}

// One contribution: a source index and its weight in 256ths.
struct Tap {
  int index, weight;
};

// For each target position, builds the list of source samples that feed it. The scale maps the
// first and last samples onto each other, (new_size-1)/(size-1), unless either side is a single
// sample, when it is new_size/size; for example, 3 to 5 gives scale 2, so target 1 sits at source
// 0.5. When shrinking, the support widens by 1/scale and the kernel is evaluated at the offset
// times scale, its value multiplied by scale, so the weights still sum to about 256.
std::vector<std::vector<Tap>> Taps(int size, int new_size, F filter) {
  const float scale =
      (size == 1 || new_size == 1) ? float(new_size) / float(size) : float(new_size - 1) / float(size - 1);
  std::vector<std::vector<Tap>> taps(new_size);
  for (int i = 0; i < new_size; ++i) {
    const float center = float(i) / scale;
    const float r = scale >= 1.0f ? Radius(filter) : Radius(filter) / scale;
    // Visits every integer source position within the radius, including both rounded ends.
    for (int j = int(std::floor(center - r)); j <= int(std::ceil(center + r)); ++j) {
      // Weights are fixed point in 256ths, rounded to nearest by nearbyint.
      const int w = scale >= 1.0f
                        ? int(std::nearbyint(double(Kernel(filter, center - float(j))) * 256))
                        : int(std::nearbyint(double(Kernel(filter, Single(double(center - float(j)) * scale))) *
                                             double(scale) * 256));
      // Zero weights add nothing, and dropping them keeps them out of the weight sum that Channel
      // divides by.
      if (w == 0) continue;
      // Positions past an edge are mirrored about it: with size 5, j = -2 reads 2 and j = 6 reads
      // 2*5-1-6 = 3. The clamp catches mirrors that still fall outside on tiny sizes; for example,
      // size 1 with j = 2 gives -1, which is read as 0.
      int n = j < 0 ? -j : j >= size ? 2 * size - 1 - j : j;
      n = std::min(std::max(n, 0), size - 1);
      taps[i].push_back(Tap{n, w});
    }
  }
  return taps;
}

// Turns a weighted sum into a byte. Normally it divides by the sum of weights, truncating, and
// clamps to 0..255: a sum of 30000 over weights of 256 gives 117. When every weight rounded away
// and the weights sum to 0, the sum itself is read as unsigned 256ths and capped at 255, so a zero
// sum gives 0.
int Channel(int sum, int weights) {
  if (weights == 0) return int(std::min<uint32_t>(uint32_t(sum) >> 8, 255));
  return std::min(std::max(sum / weights, 0), 255);
}

// pixels: w x h x 3 bytes, no padding.
std::vector<uint8_t> Resize(const std::vector<uint8_t>& pixels, int w, int h, int nw, int nh, F filter) {
  // Horizontal taps depend only on the widths and vertical taps only on the heights, so the two
  // passes are separable.
  const auto across = Taps(w, nw, filter), down = Taps(h, nh, filter);
  // middle holds rows already scaled across but not yet down: nw wide and h tall.
  std::vector<uint8_t> middle(size_t(nw) * h * 3), out(size_t(nw) * nh * 3);
  // First pass: each source row is filtered across, and the results are clamped to bytes before
  // the second pass, so doing across before down is part of the rule being matched.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < nw; ++x)
      for (int c = 0; c < 3; ++c) {
        int sum = 0, weights = 0;
        for (const Tap& t : across[x]) {
          sum += t.weight * pixels[(size_t(y) * w + t.index) * 3 + c];
          weights += t.weight;
        }
        middle[(size_t(y) * nw + x) * 3 + c] = uint8_t(Channel(sum, weights));
      }
  // Second pass: filters middle down, column by column.
  for (int x = 0; x < nw; ++x)
    for (int y = 0; y < nh; ++y)
      for (int c = 0; c < 3; ++c) {
        int sum = 0, weights = 0;
        for (const Tap& t : down[y]) {
          sum += t.weight * middle[(size_t(t.index) * nw + x) * 3 + c];
          weights += t.weight;
        }
        out[(size_t(y) * nw + x) * 3 + c] = uint8_t(Channel(sum, weights));
      }
  return out;
}

}  // namespace reference

// Every filter the reference models; kPlainStretch is left out because Kernel and Radius give it
// nothing.
constexpr F kResamplerFilters[] = {F::kBox,          F::kTriangle, F::kHermite, F::kBell,
                                   F::kCubicBSpline, F::kLanczos3, F::kMitchell};

PBitmap Flat(int w, int h, TColor color) { return CreateBitmap24(w, h, color); }

}  // namespace

// Runs every modelled filter over fixed sizes (single pixels, equal sizes, growth, shrinking, very
// uneven aspect ratios) and 24 random sizes from 1 to 60 on each side, drawn from a fixed seed so
// that failures repeat.
TEST(Resample, MatchesAStraightforwardReadingOfTheRulesBitForBit) {
  std::mt19937 rng(20240611);
  struct Size {
    int w, h, nw, nh;
  };
  std::vector<Size> sizes = {{1, 1, 1, 1},      {1, 1, 7, 3},     {7, 3, 1, 1},     {2, 2, 3, 3},    {3, 2, 2, 3},
                             {64, 48, 64, 48},  {64, 48, 20, 15}, {20, 15, 64, 48}, {5, 40, 41, 4},  {100, 7, 13, 40},
                             {1000, 5, 300, 1}, {40, 30, 3, 2},   {33, 17, 2, 1},   {640, 4, 329, 2}};
  for (int k = 0; k < 24; ++k)
    sizes.push_back(Size{1 + int(rng() % 60), 1 + int(rng() % 60), 1 + int(rng() % 60), 1 + int(rng() % 60)});
  for (const Size& s : sizes) {
    const PBitmap source = RandomImage(s.w, s.h, rng);
    const std::vector<uint8_t> pixels = Pixels(*source);
    for (F filter : kResamplerFilters) {
      // The resize works on a copy assigned into a fresh bitmap, so source stays untouched for the
      // next filter.
      PBitmap image = CreateBitmap24(1, 1);
      image->Assign(*source);
      ResizeBitmap(image.get(), s.nw, s.nh, filter);
      ASSERT_EQ(image->Width(), s.nw);
      ASSERT_EQ(image->Height(), s.nh);
      ASSERT_EQ(image->PixelFormat(), TPixelFormat::pf24bit);
      EXPECT_EQ(Pixels(*image), reference::Resize(pixels, s.w, s.h, s.nw, s.nh, filter))
          << s.w << "x" << s.h << " -> " << s.nw << "x" << s.nh << " filter " << int(filter);
    }
  }
}

// The vector forms (two rows at a time, 32 bytes at a time, unrolled runs)
// give the reference's bits: heights that leave a row without a partner, runs
// longer than the unrolled ones, weights summing to 0, rows that are not a
// whole number of vector steps, and a picture large enough for two threads.
TEST(Resample, EveryVectorFormMatchesTheReference) {
  std::mt19937 rng(99);
  struct Size {
    int w, h, nw, nh;
  };
  const Size sizes[] = {{1, 1, 3, 2},    {9, 2, 4, 7},     {31, 5, 12, 3},   {200, 9, 17, 4},
                        {1200, 3, 2, 3}, {64, 48, 41, 31}, {23, 61, 70, 19}, {700, 500, 611, 389}};
  for (const Size& s : sizes) {
    const PBitmap source = RandomImage(s.w, s.h, rng);
    const std::vector<uint8_t> expected = reference::Resize(Pixels(*source), s.w, s.h, s.nw, s.nh, F::kLanczos3);
    for (VectorLevel level : VectorLevelsHere()) {
      // The limit object lives for one loop turn, so each ResizeBitmap call runs under the level
      // just named, and the same expected bytes must come out at every level.
      const VectorLevelLimit limit(level);
      PBitmap image = CreateBitmap24(1, 1);
      image->Assign(*source);
      ResizeBitmap(image.get(), s.nw, s.nh, F::kLanczos3);
      EXPECT_EQ(Pixels(*image), expected)
          << VectorLevelName(level) << ", " << s.w << "x" << s.h << " -> " << s.nw << "x" << s.nh;
    }
  }
}

TEST(Resample, HeavyReductionsFollowTheZeroSumRule) {
  // Reducing 1200 to 2 samples makes every Lanczos weight round to 0: the
  // weights sum to 0 and so does every channel sum.
  std::mt19937 rng(7);
  const PBitmap source = RandomImage(1200, 3, rng);
  PBitmap image = CreateBitmap24(1, 1);
  image->Assign(*source);
  ResizeBitmap(image.get(), 2, 3, F::kLanczos3);
  EXPECT_EQ(Pixels(*image), reference::Resize(Pixels(*source), 1200, 3, 2, 3, F::kLanczos3));
  // 2 x 3 pixels of 3 bytes give 18 bytes, all 0: with scale 1/1199, no weight reaches even
  // 256/1199 ≈ 0.21 before rounding.
  EXPECT_EQ(Pixels(*image), std::vector<uint8_t>(18, 0));
}

// At equal sizes the scale is 1 and every centre is an integer, so the kernel is 1 at the centre
// (weight 256), and sin(pi k)/(pi k) at other integers is close enough to 0 to round to weight 0.
// Each output pixel is therefore one source pixel times 256/256.
TEST(Resample, SameSizeLanczosReproducesTheSource) {
  std::mt19937 rng(3);
  for (const auto& size : {std::pair<int, int>{1, 1}, {2, 3}, {17, 9}, {329, 232}}) {
    const PBitmap source = RandomImage(size.first, size.second, rng);
    PBitmap image = CreateBitmap24(1, 1);
    image->Assign(*source);
    ResizeBitmap(image.get(), size.first, size.second, F::kLanczos3);
    EXPECT_EQ(Pixels(*image), Pixels(*source)) << size.first << "x" << size.second;
  }
}

// kPlainStretch is added back here because this check needs no reference. RGB(10, 200, 77) is
// stored blue first, hence 77, 200, 10 per pixel.
TEST(Resample, FlatImagesStayFlatThroughEveryFilter) {
  std::vector<F> filters(std::begin(kResamplerFilters), std::end(kResamplerFilters));
  filters.push_back(F::kPlainStretch);
  for (F filter : filters) {
    PBitmap image = Flat(37, 23, RGBColor(10, 200, 77));
    ResizeBitmap(image.get(), 91, 5, filter);
    const std::vector<uint8_t> pixels = Pixels(*image);
    for (size_t i = 0; i < pixels.size(); i += 3) {
      ASSERT_EQ(pixels[i], 77) << int(filter);
      ASSERT_EQ(pixels[i + 1], 200) << int(filter);
      ASSERT_EQ(pixels[i + 2], 10) << int(filter);
    }
  }
}

// 2x1 to 4x2 repeats each pixel across and the row down; then 4x2 to 2x1 keeps every other pixel,
// giving back the starting bytes.
TEST(Resample, PlainStretchRepeatsAndDropsPixels) {
  PBitmap image = CreateBitmap24(2, 1);
  uint8_t* row = image->ScanLine(0);
  row[0] = 1, row[1] = 2, row[2] = 3, row[3] = 4, row[4] = 5, row[5] = 6;
  ResizeBitmap(image.get(), 4, 2, F::kPlainStretch);
  const std::vector<uint8_t> once = {1, 2, 3, 1, 2, 3, 4, 5, 6, 4, 5, 6};
  std::vector<uint8_t> twice = once;
  twice.insert(twice.end(), once.begin(), once.end());
  EXPECT_EQ(Pixels(*image), twice);
  ResizeBitmap(image.get(), 2, 1, F::kPlainStretch);
  EXPECT_EQ(Pixels(*image), std::vector<uint8_t>({1, 2, 3, 4, 5, 6}));
}

// An 8-bit copy, once resized, must equal its 24-bit conversion resized the same way, and the
// result is 24-bit either way.
TEST(Resample, OtherPixelFormatsAreResampledAsTheir24BitForm) {
  std::mt19937 rng(11);
  PBitmap image = RandomImage(30, 20, rng);
  image->SetPixelFormat(TPixelFormat::pf8bit);
  PBitmap as24 = CreateBitmap24(1, 1);
  as24->Assign(*image);
  as24->SetPixelFormat(TPixelFormat::pf24bit);
  ResizeBitmap(image.get(), 11, 45, F::kLanczos3);
  ResizeBitmap(as24.get(), 11, 45, F::kLanczos3);
  EXPECT_EQ(image->PixelFormat(), TPixelFormat::pf24bit);
  EXPECT_EQ(Pixels(*image), Pixels(*as24));
}

// Rect(10, 10, 50, 40) yields 50x40, so the size comes from right and bottom, not from their
// differences with left and top. The null calls at the end pass only if they return without
// crashing or throwing.
TEST(Resample, ResizeToRectUsesRightAndBottomAndLeavesAnEmptyImageAlone) {
  PBitmap image = Flat(20, 10, clRed);
  ResizeToRect(image.get(), Rect(10, 10, 50, 40), F::kLanczos3);
  EXPECT_EQ(image->Width(), 50);
  EXPECT_EQ(image->Height(), 40);
  PBitmap empty = NewBitmap24();
  ResizeToRect(empty.get(), Rect(0, 0, 50, 40), F::kLanczos3);
  EXPECT_TRUE(empty->Empty());
  EXPECT_EQ(empty->Width(), 0);
  ResizeBitmap(nullptr, 5, 5, F::kLanczos3);
  ResizeToRect(nullptr, Rect(0, 0, 5, 5), F::kLanczos3);
}

TEST(Resample, ASideOfZeroLeavesAnEmptyImage) {
  for (const auto& size : {std::pair<int, int>{0, 10}, {10, 0}, {0, 0}}) {
    PBitmap image = Flat(8, 6, clRed);
    ResizeBitmap(image.get(), size.first, size.second, F::kLanczos3);
    EXPECT_TRUE(image->Empty());
  }
}

// A failed allocation throws and leaves the image's size and pixels as they were.
TEST(Resample, SizesBeyondMemoryFailClearlyAndChangeNothing) {
  PBitmap image = Flat(8, 6, clRed);
  try {
    ResizeBitmap(image.get(), 100000, 100000, F::kLanczos3);
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Not enough memory for a 100000 x 100000 bitmap");
  }
  EXPECT_EQ(image->Width(), 8);
  EXPECT_EQ(Pixels(*image), Pixels(*Flat(8, 6, clRed)));
  // A support wider than the weight lists may grow: the target takes the
  // unwritten (white) work bitmap, as a failed resampling leaves it.
  PBitmap tall = Flat(1, 4, clRed);
  try {
    ResizeBitmap(tall.get(), 5000000, 4, F::kLanczos3);
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Image too large to resample: 1 to 5000000 pixels");
  }
  EXPECT_EQ(tall->Width(), 5000000);
  EXPECT_EQ(tall->ScanLine(3)[0], 255);
  try {
    // The message quotes the out-of-range number, and the image keeps its width.
    ResizeBitmap(image.get(), 4, 4, static_cast<F>(8));  // a number no filter has
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Unknown resampling filter 8");
  }
  EXPECT_EQ(image->Width(), 8);
}

// ComputeDisplayRect fits each picture into a 329x232 box, or 300x200 for the 1000-wide cases, and
// ResizeToRect takes that rectangle's size. A 1000x1 image fits to height 0, which must leave the
// image empty rather than throw.
TEST(Resample, VisibleSizeExamples) {
  struct Case {
    int w, h;
    TViewOptions options;
    int nw, nh;
  };
  const Case cases[] = {
      {640, 480, {false, true, false}, 309, 232}, {200, 100, {false, true, false}, 200, 100},
      {640, 480, {true, false, false}, 329, 232}, {20, 300, {true, false, false}, 329, 232},
      {1000, 1, {false, true, false}, 300, 0},    {1000, 5, {false, true, false}, 300, 1},
  };
  for (const Case& c : cases) {
    const bool wide = c.w == 1000;
    PBitmap image = Flat(c.w, c.h, RGBColor(9, 99, 199));
    const TRect r = ComputeDisplayRect(c.w, c.h, wide ? 300 : 329, wide ? 200 : 232, c.options);
    ResizeToRect(image.get(), r, F::kLanczos3);
    EXPECT_EQ(image->Empty(), c.nh == 0) << c.w << "x" << c.h;
    EXPECT_EQ(image->Height(), c.nh) << c.w << "x" << c.h;
    if (c.nh) {
      EXPECT_EQ(image->Width(), c.nw);
      EXPECT_EQ(Pixels(*image), Pixels(*Flat(c.nw, c.nh, RGBColor(9, 99, 199))));
    }
  }
  // Kept size means kept content.
  std::mt19937 rng(5);
  const PBitmap source = RandomImage(200, 100, rng);
  PBitmap image = CreateBitmap24(1, 1);
  image->Assign(*source);
  ResizeToRect(image.get(), ComputeDisplayRect(200, 100, 329, 232, TViewOptions{false, true, false}), F::kLanczos3);
  EXPECT_EQ(Pixels(*image), Pixels(*source));
}
