// Speed of the file writers on 1920 x 1080 pictures: a screenshot-like one
// (flat window areas, text-like strokes, small icons) and a photo-like one
// (smooth colour fields with grain); PNG also on a 3840 x 2160 screenshot.
// scripts/compare.py encoders sets them beside ImageMagick, libvips and Pillow.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "codecs/bmp.h"
#include "codecs/encoders.h"
#include "image/bitmapstuff.h"
#include "pixels/floyd_steinberg.h"
#include "pixels/octree_quantizer.h"
#include "platform/files.h"
#include "platform/pixel_rows.h"
#include "platform/two_threads.h"

namespace {

constexpr int kWidth = 1920, kHeight = 1080;

uint32_t Next(uint32_t& state) {
  state = state * 1664525u + 1013904223u;
  return state >> 8;
}

void Fill(TBitmap& b, int left, int top, int right, int bottom, uint8_t r, uint8_t g, uint8_t bl) {
  for (int y = std::max(top, 0); y < std::min(bottom, b.Height()); ++y) {
    uint8_t* row = b.ScanLine(y);
    for (int x = std::max(left, 0); x < std::min(right, b.Width()); ++x)
      row[3 * x] = bl, row[3 * x + 1] = g, row[3 * x + 2] = r;
  }
}

// Windows with title bars, lines of glyphs, icons and one picture area on a
// desktop, laid out for 1920 x 1080 and scaled by a whole factor; the glyphs,
// icons and title bars keep their size, as on a larger screen.
PBitmap MakeScreenshot(int scale) {
  PBitmap b = CreateBitmap24(kWidth * scale, kHeight * scale, RGBColor(58, 110, 165));
  uint32_t seed = 1;
  // Sixty-four glyphs of 7 x 12 with a few strokes each.
  std::vector<std::vector<uint8_t>> glyphs(64, std::vector<uint8_t>(7 * 12, 0));
  for (auto& glyph : glyphs)
    for (int stroke = 0; stroke < 3; ++stroke) {
      const bool vertical = Next(seed) % 2;
      const int at = int(Next(seed) % (vertical ? 6 : 10)) + 1, from = int(Next(seed) % 4),
                length = 3 + int(Next(seed) % 6);
      for (int k = from; k < std::min(from + length, vertical ? 11 : 6); ++k)
        glyph[size_t(vertical ? k * 7 + at : at * 7 + k)] = 255;
    }
  int windows[4][4] = {{40, 30, 1000, 700}, {700, 200, 1880, 1020}, {100, 650, 900, 1050}, {1200, 40, 1850, 400}};
  for (auto& w : windows) {
    for (int& at : w) at *= scale;
    Fill(*b, w[0], w[1], w[2], w[3], 240, 240, 240);
    for (int y = w[1]; y < w[1] + 28; ++y) {  // title bar gradient
      uint8_t* row = b->ScanLine(y);
      for (int x = w[0]; x < w[2]; ++x) {
        const int t = (x - w[0]) * 255 / (w[2] - w[0]);
        row[3 * x] = uint8_t(200 - t / 4), row[3 * x + 1] = uint8_t(100 + t / 3), row[3 * x + 2] = uint8_t(30 + t / 5);
      }
    }
    Fill(*b, w[0] + 8, w[1] + 60, w[2] - 8, w[3] - 8, 255, 255, 255);
    for (int i = 0; i < 12; ++i)  // toolbar icons
      for (int y = w[1] + 32; y < w[1] + 56; ++y) {
        uint8_t* row = b->ScanLine(y);
        for (int x = w[0] + 8 + i * 30; x < w[0] + 32 + i * 30 && x < w[2]; ++x)
          row[3 * x] = uint8_t(i * 20 + y), row[3 * x + 1] = uint8_t(x * 3), row[3 * x + 2] = uint8_t(255 - i * 18);
      }
    for (int line = w[1] + 70; line + 12 < w[3] - 10; line += 18) {  // text
      int x = w[0] + 14;
      const int end = w[0] + 14 + int(Next(seed) % uint32_t(w[2] - w[0] - 40));
      while (x + 7 < end) {
        const auto& glyph = glyphs[Next(seed) % 64];
        if (Next(seed) % 6 == 0) {  // a space
          x += 7;
          continue;
        }
        for (int gy = 0; gy < 12; ++gy) {
          uint8_t* row = b->ScanLine(line + gy);
          for (int gx = 0; gx < 7; ++gx)
            if (glyph[size_t(gy * 7 + gx)]) row[3 * (x + gx)] = row[3 * (x + gx) + 1] = row[3 * (x + gx) + 2] = 20;
        }
        x += 8;
      }
    }
  }
  // A picture shown in one window.
  for (int y = 260 * scale; y < 600 * scale; ++y) {
    uint8_t* row = b->ScanLine(y);
    for (int x = 760 * scale; x < 1300 * scale; ++x) {
      const int grain = int(Next(seed) % 16);
      row[3 * x] = uint8_t(x / 4 + grain), row[3 * x + 1] = uint8_t(y / 3 + grain),
              row[3 * x + 2] = uint8_t((x + y) / 8 + grain);
    }
  }
  return b;
}

// Smooth colour fields at several scales with grain, as a photograph has.
PBitmap MakePhoto() {
  PBitmap b = CreateBitmap24(kWidth, kHeight);
  uint32_t seed = 7;
  for (int y = 0; y < kHeight; ++y) {
    uint8_t* row = b->ScanLine(y);
    for (int x = 0; x < kWidth; ++x) {
      const double u = x / 300.0, v = y / 300.0;
      const double base =
          std::sin(u * 1.3 + std::cos(v * 0.7)) + 0.5 * std::sin(u * 4.1 - v * 3.3) + 0.25 * std::cos(u * 9 + v * 11);
      const int grain = int(Next(seed) % 13) - 6;
      row[3 * x] = uint8_t(std::clamp(int(110 + 60 * base + 40 * std::cos(v * 2)) + grain, 0, 255));
      row[3 * x + 1] = uint8_t(std::clamp(int(120 + 70 * base * std::sin(u)) + grain, 0, 255));
      row[3 * x + 2] = uint8_t(std::clamp(int(140 + 80 * std::sin(v * 1.7 + base)) + grain, 0, 255));
    }
  }
  return b;
}

const char* const kPictureNames[] = {"screenshot", "photo", "screenshot-4k"};

// 0: the screenshot, 1: the photo, 2: the screenshot at 3840 x 2160. With
// TSL_BENCH_PICTURES set to a folder, the pictures are also written there as
// NAME.bmp, for other programs to encode.
const TBitmap& Picture(int64_t which) {
  static const PBitmap pictures[] = {MakeScreenshot(1), MakePhoto(), MakeScreenshot(2)};
  static const bool saved = [] {
    if (const char* folder = std::getenv("TSL_BENCH_PICTURES"))
      for (int i = 0; i < 3; ++i)
        WriteFileBytes(std::string(folder) + "/" + kPictureNames[i] + ".bmp", EncodeBmp(*pictures[i]));
    return true;
  }();
  (void)saved;
  return *pictures[which];
}

// PNG and GIF may use a second thread: their second argument is 1 for one
// thread, 2 for two. CPU times are the whole process's.
template <typename Encode>
void EncodeLoop(benchmark::State& state, Encode encode, bool threads_argument = false) {
  TwoThreadsAllowed() = !threads_argument || state.range(1) == 2;
  const TBitmap& picture = Picture(state.range(0));
  size_t size = 0;
  for (auto _ : state) {
    const std::vector<uint8_t> file = encode(picture);
    size = file.size();
    benchmark::DoNotOptimize(file.data());
  }
  state.SetLabel(kPictureNames[state.range(0)]);
  state.counters["file_bytes"] = double(size);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(picture.Width()) * picture.Height() * 3);
}

void BM_EncodePng(benchmark::State& state) { EncodeLoop(state, EncodePng, true); }
void BM_EncodeQuickPng(benchmark::State& state) { EncodeLoop(state, EncodeQuickPng, true); }
void BM_EncodeJpeg(benchmark::State& state) { EncodeLoop(state, EncodeJpeg); }
void BM_EncodeGif(benchmark::State& state) { EncodeLoop(state, EncodeGif, true); }
void BM_EncodeBmp(benchmark::State& state) { EncodeLoop(state, EncodeBmp); }
void BM_EncodeEmf(benchmark::State& state) {
  EncodeLoop(state, [](const TBitmap& b) { return EncodeEmf(b, ScreenMetrics{1920, 1080, 508, 286}); });
}

// The colour reduction alone: octree palette, then the error diffusion.
void BM_GifQuantiseAndDither(benchmark::State& state) {
  const TBitmap& picture = Picture(state.range(0));
  std::vector<uint8_t> bgr(size_t(kWidth) * 3);
  for (auto _ : state) {
    OctreeQuantizer octree(236);
    for (int y = 0; y < kHeight; ++y) {
      ReadRowBGR(picture, y, bgr.data());
      octree.AddRow(bgr.data(), kWidth);
    }
    TPalette palette = octree.Colours();
    palette.resize(256);
    benchmark::DoNotOptimize(DitherFloydSteinberg(picture, palette).data());
  }
  state.SetLabel(kPictureNames[state.range(0)]);
}

#define TSL_ENCODER_BENCH(name) BENCHMARK(name)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime()
TSL_ENCODER_BENCH(BM_EncodePng)->ArgsProduct({{0, 1, 2}, {1, 2}});
TSL_ENCODER_BENCH(BM_EncodeQuickPng)->ArgsProduct({{0, 1, 2}, {1, 2}});
TSL_ENCODER_BENCH(BM_EncodeJpeg)->Arg(0)->Arg(1);
TSL_ENCODER_BENCH(BM_EncodeGif)->ArgsProduct({{0, 1}, {1, 2}});
TSL_ENCODER_BENCH(BM_GifQuantiseAndDither)->Arg(0)->Arg(1);
TSL_ENCODER_BENCH(BM_EncodeBmp)->Arg(0)->Arg(1);
TSL_ENCODER_BENCH(BM_EncodeEmf)->Arg(0)->Arg(1);

}  // namespace
