// Speed of the AVIF reader's conversion of decoded samples to RGB, on a
// 3840 x 2160 picture: 8 and 10 bits, chroma halved both ways (4:2:0), one
// way (4:2:2) and whole (4:4:4), into 24-bit rows.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "codecs/yuv_to_rgb.h"

namespace {

void BM_YuvToRgb(benchmark::State& state) {
  const int depth = int(state.range(0));
  const auto layout = ChromaLayout(state.range(1));
  const int width = 3840, height = 2160;
  const int chroma_width = layout == ChromaLayout::k444 ? width : width / 2;
  const int chroma_height = layout == ChromaLayout::k420 ? height / 2 : height;
  const size_t sample_bytes = depth > 8 ? 2 : 1;
  // Samples that vary across the picture, within the range of the depth.
  std::vector<uint8_t> planes[3];
  YuvPlanes yuv;
  yuv.width = width;
  yuv.height = height;
  yuv.depth = depth;
  yuv.layout = layout;
  for (int c = 0; c < 3; ++c) {
    const int w = c ? chroma_width : width, h = c ? chroma_height : height;
    planes[c].resize(size_t(w) * h * sample_bytes);
    for (size_t i = 0; i < planes[c].size() / sample_bytes; ++i) {
      const unsigned value = unsigned(i * (7 + c) % (1u << depth));
      if (sample_bytes == 2)
        reinterpret_cast<uint16_t*>(planes[c].data())[i] = uint16_t(value);
      else
        planes[c][i] = uint8_t(value);
    }
    yuv.plane[c] = planes[c].data();
    yuv.stride[c] = ptrdiff_t(size_t(w) * sample_bytes);
  }
  std::vector<uint8_t> rows(size_t(width) * height * 3);
  YuvToRgb convert(1, 1, false, depth);
  for (auto _ : state) {
    for (int y = 0; y < height; ++y) convert.Row(yuv, y, 0, width, rows.data() + size_t(y) * width * 3, 3);
    benchmark::DoNotOptimize(rows.data());
  }
}

BENCHMARK(BM_YuvToRgb)
    ->ArgsProduct({{8, 10}, {int(ChromaLayout::k420), int(ChromaLayout::k422), int(ChromaLayout::k444)}})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();

}  // namespace
