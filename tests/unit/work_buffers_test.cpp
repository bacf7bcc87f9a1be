// The large work buffers of loading and resizing lie in blocks, so that old
// undo copies make room for them as they do for pixels.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <new>

#include "codecs/decoded_graphic.h"
#include "codecs/decoders.h"
#include "image/bitmapstuff.h"
#include "image/resample.h"
#include "platform/files.h"
#include "platform/memory_blocks.h"
#include "support/fixtures.h"

namespace {

size_t PixelBytes(const TBitmap& b) { return size_t(b.Height()) * b.RowBytes(); }

// The most bytes blocks held at once while `run` ran, beyond those they held
// before. No room is left: every allocation past the peak so far finds memory
// short, and a handler standing in for old undo copies makes the room it asks
// for, counting how often it was asked.
struct Peak {
  size_t bytes = 0;
  int releases = 0;
};
Peak MeasurePeak(const std::function<void()>& run) {
  const size_t start = BlockMemoryInUse();
  Peak peak;
  struct Limit {
    explicit Limit(size_t bytes) { SetBlockMemoryLimit(bytes); }
    ~Limit() { SetBlockMemoryLimit(SIZE_MAX); }
  } limit(start);
  TLowMemoryHandler undo_copies([] { return SIZE_MAX; },
                                [&](size_t bytes) {
                                  ++peak.releases;
                                  peak.bytes += bytes;
                                  SetBlockMemoryLimit(start + peak.bytes);
                                  return TReleased{bytes, {}};
                                });
  run();
  return peak;
}

TEST(WorkBuffers, LoadingAndResizingAllocateTheirLargeBuffersAsBlocks) {
  const std::string bmp = Fixture("bmp/bmpsuite/g/rgb24.bmp");
  const std::vector<uint8_t> tiff = ReadFileBytes(Fixture("tiff/libtiff/lzw-single-strip.tiff"));
  const std::vector<uint8_t> fax = ReadFileBytes(Fixture("fax/go_bw-gopher_group4.fax"));
  const std::vector<uint8_t> psd = ReadFileBytes(Fixture("psd/pillow/hopper.psd"));
  const std::vector<uint8_t> sgi = ReadFileBytes(Fixture("sgi/imagemagick/input.sgi"));
  PBitmap tall = CreateBitmap24(64, 2048, clRed);
  // Each runs the operation and returns the bytes of the pixels it made, and
  // the fewest bytes its work buffers take beside them.
  const struct {
    const char* what;
    std::function<size_t()> run;
    size_t least_work;
  } cases[] = {
      {"whole file read",
       [&] {
         ReadFileBlock(bmp);
         return size_t(0);
       },
       24630},
      {"dropped file: the file and the picture",
       [&] {
         TDecodedGraphic graphic(DecodeBitmapFile);
         graphic.LoadFromFile(bmp);
         return PixelBytes(graphic.ReleaseBitmap24());
       },
       24630},
      {"TIFF strip of the whole picture", [&] { return PixelBytes(DecodeTiff(tiff.data(), tiff.size(), "").bitmap); },
       975 * 3122},
      {"raw fax: the wrapped file and the decoded lines",
       [&] { return PixelBytes(DecodeTiff(fax.data(), fax.size(), "a.fax").bitmap); }, fax.size()},
      {"Photoshop row offsets", [&] { return PixelBytes(DecodePsd(psd.data(), psd.size(), "").bitmap); }, 3 * 128 * 8},
      {"SGI row tables", [&] { return PixelBytes(DecodeSgi(sgi.data(), sgi.size(), "").bitmap); }, 8 * 3 * 46},
      {"resampler ring of source rows",
       [&] {
         TBitmap target;
         ResampleBitmap(64, 16, ResampleFilter::kLanczos3, 0, *tall, target);
         return PixelBytes(target);
       },
       // Each half's ring holds at least the 128 source rows of a target row.
       2 * 128 * 224},
  };
  for (const auto& c : cases) {
    size_t made = 0;
    const Peak peak = MeasurePeak([&] { made = c.run(); });
    EXPECT_GE(peak.bytes, made + c.least_work) << c.what;
    EXPECT_GT(peak.releases, 0) << c.what;
  }
}

TEST(WorkBuffers, BlockArraysKeepTheirElementsAlignedAcrossGrowth) {
  struct alignas(32) TWide {
    uint8_t bytes[32];
  };
  TBlockArray<TWide> wide(3);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(wide.data()) % 32, 0u);
  TBlockArray<uint32_t> values(2);
  values[0] = 7, values[1] = 9;
  values.Resize(1000);  // past the block: moved, the first elements kept
  EXPECT_EQ(values[0], 7u);
  EXPECT_EQ(values[1], 9u);
  EXPECT_EQ(values.size(), 1000u);
  values.Resize(1);
  EXPECT_EQ(values.size(), 1u);
  EXPECT_THROW(TBlockArray<uint64_t>(SIZE_MAX / 4), std::bad_alloc);  // its bytes cannot be counted
}

}  // namespace
