// Speed of the bitmap routines on 24-bit images of screenshot sizes, with a
// plain memory copy of the same bytes for reference. The routines that may use
// two threads run once on one thread (last argument 1) and once on two (2);
// CPU times are the whole process's. scripts/compare.py speed sets the
// one-thread times beside other libraries.
#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <vector>

#include "image/bitmapstuff.h"
#include "platform/two_threads.h"

namespace {

// A smooth pattern with some noise, made once per size.
const TBitmap& Picture(int w, int h) {
  static std::map<std::pair<int, int>, PBitmap> cache;
  PBitmap& picture = cache[{w, h}];
  if (!picture) {
    picture = CreateBitmap24(w, h);
    uint32_t noise = 12345;
    for (int y = 0; y < h; ++y) {
      uint8_t* row = picture->ScanLine(y);
      for (int x = 0; x < w; ++x) {
        noise = noise * 1103515245u + 12345u;
        row[3 * x] = static_cast<uint8_t>(x * 255 / w + (noise >> 28));
        row[3 * x + 1] = static_cast<uint8_t>(y * 255 / h);
        row[3 * x + 2] = static_cast<uint8_t>((x ^ y) + (noise >> 29));
      }
    }
  }
  return *picture;
}

size_t PixelBytes(const TBitmap& b) { return b.RowBytes() * static_cast<size_t>(b.Height()); }

// The last argument of each benchmark: 1 for one thread, 2 where the routine
// may use two.
void UseThreads(const benchmark::State& state, int argument) { TwoThreadsAllowed() = state.range(argument) == 2; }

// Runs edit on a fresh copy of the picture each iteration; the copy shares
// the pixels, so copying costs nothing unless the routine writes in place.
// Two untimed runs first: every timed one then gets memory the C library has
// had before, as the other libraries' loops in scripts/compare.py do, instead
// of a first run on fresh pages (slow here) that can stand for the whole
// measurement when it alone takes longer than the minimum time. (The first
// large block is a mapping of its own, given back when freed; the next one
// comes from the heap, which keeps it.)
template <typename Edit>
void EditLoop(benchmark::State& state, int w, int h, Edit edit) {
  const TBitmap& picture = Picture(w, h);
  for (int run = 0; run < 2; ++run) {
    TBitmap image(picture);
    edit(&image);
  }
  for (auto _ : state) {
    TBitmap image(picture);
    edit(&image);
    benchmark::DoNotOptimize(image.ScanLine(0));
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(PixelBytes(picture)));
}

void BM_ResizeLanczos(benchmark::State& state) {
  const int w = int(state.range(0)), h = int(state.range(1)), nw = int(state.range(2)), nh = int(state.range(3));
  UseThreads(state, 4);
  EditLoop(state, w, h, [&](TBitmap* image) { ResizeBitmap(image, nw, nh, ResampleFilter::kLanczos3); });
}
BENCHMARK(BM_ResizeLanczos)
    ->ArgsProduct({{3840}, {2160}, {1920}, {1080}, {1, 2}})
    ->ArgsProduct({{1280}, {720}, {329}, {185}, {1, 2}})
    ->ArgsProduct({{640}, {480}, {1920}, {1440}, {1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

void BM_RotateRight(benchmark::State& state) {
  UseThreads(state, 0);
  EditLoop(state, 3840, 2160, RotateRight);
}
void BM_RotateLeft(benchmark::State& state) {
  UseThreads(state, 0);
  EditLoop(state, 3840, 2160, RotateLeft);
}
void BM_Sharpen(benchmark::State& state) {
  UseThreads(state, 0);
  EditLoop(state, 3840, 2160, [](TBitmap* image) { SharpenBitmap(image, 2.0f); });
}
BENCHMARK(BM_RotateRight)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_RotateLeft)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_Sharpen)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

// In place: the copy it works on is made outside the timing.
void BM_Smooth(benchmark::State& state) {
  const TBitmap& picture = Picture(3840, 2160);
  for (auto _ : state) {
    state.PauseTiming();
    TBitmap image(picture);
    image.ScanLine(0);  // detaches: the pixels are the copy's own now
    state.ResumeTiming();
    SmoothBitmap(&image);
    benchmark::DoNotOptimize(image.ScanLine(0));
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(PixelBytes(picture)));
}
BENCHMARK(BM_Smooth)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

// The reference: the same bytes copied into a buffer that already exists.
void BM_Memcpy(benchmark::State& state) {
  const TBitmap& picture = Picture(3840, 2160);
  const size_t bytes = PixelBytes(picture);
  std::vector<uint8_t> target(bytes, 0);
  for (auto _ : state) {
    std::memcpy(target.data(), picture.ScanLine(0), bytes);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

// The same copy into a new buffer, as a bitmap's first write after a copy does.
void BM_CopyToNewBuffer(benchmark::State& state) {
  const TBitmap& picture = Picture(3840, 2160);
  const size_t bytes = PixelBytes(picture);
  for (auto _ : state) {
    std::vector<uint8_t> target(picture.ScanLine(0), picture.ScanLine(0) + bytes);
    benchmark::DoNotOptimize(target.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}
BENCHMARK(BM_CopyToNewBuffer)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

}  // namespace
