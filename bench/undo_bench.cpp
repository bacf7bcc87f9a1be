// Packing and restoring undo copies of a 3840 x 2160 screenshot and photo:
// the time of each, the packed size, and how many such screen grabs the undo
// history then holds in a 32-bit program's 2 GB or 4 GB of address space.
//
// The screenshot is tests/fixtures/generated/desktop-3840x2160.png (windows,
// text, a small photo); the photo is a 640 x 480 camera picture enlarged six
// times with Lanczos-3 and given a film grain, so that it holds as much
// detail as a photo taken at that size.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "image/bitmapstuff.h"
#include "image/packed_bitmap.h"

namespace {

constexpr int kWidth = 3840, kHeight = 2160;

std::string Fixture(const char* name) { return std::string(TSL_FIXTURES_DIR) + "/" + name; }

PBitmap MakePhoto() {
  PBitmap large = LoadBitmapFromFile(Fixture("tiff/libtiffpic/pc260001.tif"));
  ResizeBitmap(large.get(), kWidth, kWidth * 3 / 4, ResampleFilter::kLanczos3);
  PBitmap photo = CreateBitmap24(kWidth, kHeight);
  const int top = (large->Height() - kHeight) / 2;
  uint32_t state = 1;
  for (int y = 0; y < kHeight; ++y) {
    const uint8_t* from = static_cast<const TBitmap&>(*large).ScanLine(top + y);
    uint8_t* row = photo->ScanLine(y);
    for (int i = 0; i < 3 * kWidth; ++i) {
      state = state * 1664525u + 1013904223u;
      const int grain = int((state >> 24) & 7) + int((state >> 16) & 7) - 7;  // -7..7, mostly small
      row[i] = static_cast<uint8_t>(std::min(255, std::max(0, from[i] + grain)));
    }
  }
  return photo;
}

const TBitmap& Picture(int which) {
  static const PBitmap screenshot = LoadBitmapFromFile(Fixture("generated/desktop-3840x2160.png"));
  static const PBitmap photo = MakePhoto();
  return which == 0 ? *screenshot : *photo;
}

void Pack(PackedBitmap& packed, BandPacker& packer) {
  while (!packed.Packed())
    if (!packed.PackBand(packer)) throw std::bad_alloc();
}

void Label(benchmark::State& state, const TBitmap& picture, size_t packed) {
  const double raw = double(picture.RowBytes()) * picture.Height();
  state.SetLabel(state.range(0) == 0 ? "screenshot" : "photo");
  state.counters["packed_MB"] = double(packed) / 1e6;
  state.counters["packed_pct"] = 100.0 * double(packed) / raw;
  // Address space left for history: the program, its libraries, stacks and
  // heap slack take about 256 MB; the image, the newest copy (never packed)
  // and one command's new image are kept whole.
  const double reserve = 256e6 + 3 * raw;
  state.counters["grabs_in_2GB"] = 1 + (2147483648.0 - reserve) / double(packed);
  state.counters["grabs_in_4GB"] = 1 + (4294967296.0 - reserve) / double(packed);
}

// Packing a copy, as the idle ticks do, all bands in a row.
void BM_UndoPack(benchmark::State& state) {
  const TBitmap& picture = Picture(int(state.range(0)));
  BandPacker packer;
  size_t packed_bytes = 0;
  for (auto _ : state) {
    PackedBitmap packed(picture);
    Pack(packed, packer);
    packed_bytes = packed.PackedBytes();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(picture.RowBytes()) * picture.Height());
  Label(state, picture, packed_bytes);
}

// Restoring a packed copy, as Undo does: each restored image is kept, so every
// one lands in memory fresh from the system, as a restore in the program does.
void BM_UndoRestore(benchmark::State& state) {
  const TBitmap& picture = Picture(int(state.range(0)));
  BandPacker packer;
  PackedBitmap packed(picture);
  Pack(packed, packer);
  std::vector<TBitmap> restored;
  restored.reserve(16);
  for (auto _ : state) {
    restored.emplace_back();
    packed.CopyTo(restored.back());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(picture.RowBytes()) * picture.Height());
  Label(state, picture, packed.PackedBytes());
}

}  // namespace

BENCHMARK(BM_UndoPack)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UndoRestore)->Arg(0)->Arg(1)->Iterations(16)->Unit(benchmark::kMillisecond);
