#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <random>
#include <vector>

#include "image/bitmap_list.h"
#include "image/bitmapstuff.h"
#include "image/packed_bitmap.h"
#include "platform/memory_blocks.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/resource.h>

#include <csignal>
#endif

namespace {

uint8_t FirstBlue(const TBitmap& b) { return b.ScanLine(0)[0]; }

// Pixel memory may grow by at most `room` bytes while the object lives.
class MemoryLimit {
 public:
  explicit MemoryLimit(size_t room) { SetBlockMemoryLimit(BlockMemoryInUse() + room); }
  ~MemoryLimit() { SetBlockMemoryLimit(SIZE_MAX); }
};

// Every byte of every row random, padding included, so nothing packs well.
void FillRandom(TBitmap& b, unsigned seed, int first_row = 0, int rows = -1) {
  std::mt19937 rng(seed);
  const int end = rows < 0 ? b.Height() : first_row + rows;
  for (int y = first_row; y < end; ++y) {
    uint8_t* row = b.ScanLine(y);
    for (size_t i = 0; i < b.RowBytes(); ++i) row[i] = static_cast<uint8_t>(rng());
  }
}

PBitmap Noise(int w, int h, unsigned seed) {
  PBitmap b = CreateBitmap24(w, h);
  FillRandom(*b, seed);
  return b;
}

// Same size, format, palette, transparency and row bytes (padding too).
void ExpectSameBitmap(const TBitmap& a, const TBitmap& b) {
  ASSERT_EQ(a.Width(), b.Width());
  ASSERT_EQ(a.Height(), b.Height());
  ASSERT_EQ(a.PixelFormat(), b.PixelFormat());
  ASSERT_EQ(a.PaletteEntries().size(), b.PaletteEntries().size());
  for (size_t i = 0; i < a.PaletteEntries().size(); ++i)
    EXPECT_TRUE(a.PaletteEntries()[i] == b.PaletteEntries()[i]) << "palette entry " << i;
  EXPECT_EQ(a.Transparent(), b.Transparent());
  EXPECT_EQ(a.TransparentMode(), b.TransparentMode());
  EXPECT_EQ(a.TransparentColor(), b.TransparentColor());
  for (int y = 0; y < a.Height(); ++y)
    ASSERT_EQ(std::memcmp(a.ScanLine(y), b.ScanLine(y), a.RowBytes()), 0) << "row " << y;
}

// Calls undo when the last copy of it goes.
std::shared_ptr<void> Guard(std::function<void()> undo) {
  return std::shared_ptr<void>(nullptr, [undo](void*) { undo(); });
}

// No temporary file can be written while it lives: on Windows the temporary
// folder does not exist, elsewhere no file may grow past 0 bytes.
std::shared_ptr<void> NoTemporaryFiles() {
#ifdef _WIN32
  char old[MAX_PATH] = {};
  const std::string kept(old, GetEnvironmentVariableA("TMP", old, sizeof old));
  SetEnvironmentVariableA("TMP", "C:\\no such folder for temporary files");
  return Guard([kept] { SetEnvironmentVariableA("TMP", kept.empty() ? nullptr : kept.c_str()); });
#else
  std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails instead
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  const rlimit none{0, old.rlim_max};
  setrlimit(RLIMIT_FSIZE, &none);
  return Guard([old] {
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, SIG_DFL);
  });
#endif
}

void PackAll(TBitMapList& list) {
  while (list.PackStep()) {
  }
}

}  // namespace

TEST(BitMapList, EntriesAreIndependentCopiesRestoredNewestFirst) {
  TBitMapList list;
  PBitmap image = CreateBitmap24(4, 3, RGBColor(0, 0, 10));
  list.Add(*image);
  image->ScanLine(0)[0] = 20;  // a later change leaves the entry alone
  list.Add(*image);
  image->SetSize(7, 7);
  image->ScanLine(0)[0] = 30;
  ASSERT_EQ(list.Count(), 2);

  list.CopyTo(list.Count() - 1, *image);
  list.Delete(list.Count() - 1);
  EXPECT_EQ(image->Width(), 4);
  EXPECT_EQ(FirstBlue(*image), 20);
  image->ScanLine(0)[0] = 99;  // changing the restored image leaves the older entry alone

  list.CopyTo(0, *image);
  EXPECT_EQ(FirstBlue(*image), 10);
  EXPECT_EQ(list.Count(), 1);
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
}

TEST(PackedBitmap, RestoresEveryPixelFormatExactly) {
  struct Case {
    TPixelFormat format;
    int width;
    size_t palette;
    bool fixed_transparent_colour;
  };
  const Case cases[] = {
      {TPixelFormat::pf1bit, 13, 2, false},  {TPixelFormat::pf4bit, 7, 16, true},
      {TPixelFormat::pf8bit, 5, 256, false}, {TPixelFormat::pf8bit, 6, 0, false},  // no palette of its own
      {TPixelFormat::pf15bit, 3, 0, true},   {TPixelFormat::pf16bit, 3, 0, false},
      {TPixelFormat::pf24bit, 5, 0, true},   {TPixelFormat::pf32bit, 3, 0, false},
      {TPixelFormat::pfDevice, 2, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(BitsPerPixel(c.format));
    TBitmap original;
    original.SetPixelFormat(c.format);
    TPalette palette;
    for (size_t i = 0; i < c.palette; ++i)
      palette.push_back(RGBQuad(uint8_t(i * 7), uint8_t(255 - i), uint8_t(i * 3 + 1)));
    original.SetPalette(palette);
    original.SetSize(c.width, 9);
    FillRandom(original, c.width, 0, 4);  // the lower rows stay white: some of it packs
    if (c.fixed_transparent_colour) original.SetTransparentColor(RGBColor(1, 2, 3));
    original.SetTransparent(c.palette > 0);

    PackedBitmap packed(original);
    BandPacker packer;
    while (!packed.Packed()) ASSERT_TRUE(packed.PackBand(packer));
    TBitmap restored;
    packed.CopyTo(restored);
    ExpectSameBitmap(restored, original);
  }
}

TEST(PackedBitmap, BandsThatPackAndBandsThatDoNotRestoreAlike) {
  // 1000 x 1100 at 24 bits is three bands of about a megabyte: noise that
  // packing cannot shrink, then a flat white area, then noise again.
  PBitmap original = CreateBitmap24(1000, 1100);
  FillRandom(*original, 1, 0, 360);
  FillRandom(*original, 2, 1000, 100);
  const size_t raw = original->RowBytes() * 1100;

  PackedBitmap packed(*original);
  BandPacker packer;
  int bands = 0;
  while (!packed.Packed()) {
    ASSERT_TRUE(packed.PackBand(packer));
    ++bands;
  }
  EXPECT_EQ(bands, 4);
  EXPECT_LT(packed.PackedBytes(), raw * 6 / 10);
  EXPECT_GT(packed.PackedBytes(), raw * 4 / 10);
  TBitmap restored;
  packed.CopyTo(restored);
  ExpectSameBitmap(restored, *original);
}

TEST(BitMapList, OlderCopiesArePackedTheNewestKeptAsItIs) {
  TBitMapList list;
  PBitmap image = CreateBitmap24(800, 600, RGBColor(40, 80, 120));
  FillRandom(*image, 3, 100, 10);
  const PBitmap first = CreateBitmap24(1, 1);
  first->Assign(*image);
  list.Add(*image);
  RotateRight(image.get());  // the first copy now holds the only reference to its pixels
  list.Add(*image);

  const size_t before = BlockMemoryInUse();
  PackAll(list);
  const size_t raw = first->RowBytes() * 600;
  // The first copy's pixels shrink; `first` still holds them too, so only the packed bytes were added.
  EXPECT_LT(BlockMemoryInUse() - before, raw / 10);

  TBitmap newest;
  list.CopyTo(1, newest);
  EXPECT_EQ(static_cast<const TBitmap&>(newest).ScanLine(0), static_cast<const TBitmap&>(*image).ScanLine(0))
      << "the newest copy still shares the image's pixels";
  TBitmap oldest;
  list.CopyTo(0, oldest);
  ExpectSameBitmap(oldest, *first);
}

TEST(BitMapList, PackingCopiesFreesTheirPixels) {
  TBitMapList list;
  const size_t start = BlockMemoryInUse();
  {
    PBitmap image = CreateBitmap24(1000, 700, RGBColor(200, 200, 200));
    list.Add(*image);
    list.Add(*Noise(10, 10, 4));
  }
  const size_t raw = DibRowBytes(1000, 24) * 700;
  EXPECT_GE(BlockMemoryInUse() - start, raw);
  PackAll(list);
  EXPECT_LT(BlockMemoryInUse() - start, raw / 50);
  TBitmap restored;
  list.CopyTo(0, restored);
  ExpectSameBitmap(restored, *CreateBitmap24(1000, 700, RGBColor(200, 200, 200)));
}

TEST(BitMapList, ShortMemoryReleasesTheOldestCopiesUntilTheBitmapFits) {
  TBitMapList list;
  for (unsigned i = 0; i < 4; ++i) list.Add(*Noise(100, 100, i));  // 30000 bytes each, held only by the list
  {
    MemoryLimit limit(45000);
    TBitmap made;
    made.SetPixelFormat(TPixelFormat::pf24bit);
    made.SetSize(100, 300);  // 90000 bytes: two copies must go
    EXPECT_EQ(list.Count(), 2);
  }
  TBitmap kept;
  list.CopyTo(0, kept);
  ExpectSameBitmap(kept, *Noise(100, 100, 2));
  list.CopyTo(1, kept);
  ExpectSameBitmap(kept, *Noise(100, 100, 3));

  // When releasing everything would not be enough, the allocation fails at
  // once and the history stays whole.
  MemoryLimit limit(0);
  TBitmap too_large;
  too_large.SetPixelFormat(TPixelFormat::pf24bit);
  EXPECT_THROW(too_large.SetSize(100, 300), std::bad_alloc);
  EXPECT_TRUE(too_large.Empty());
  ASSERT_EQ(list.Count(), 2);
  list.CopyTo(0, kept);
  ExpectSameBitmap(kept, *Noise(100, 100, 2));
}

TEST(BitMapList, PixelsHeldElsewhereFreeNothingAndSharedOnesGoWithTheirLastCopy) {
  TBitMapList list;
  const PBitmap outside = Noise(100, 100, 1);
  list.Add(*outside);  // releasing it would free nothing: `outside` keeps the pixels
  list.Add(*Noise(100, 100, 2));
  {
    const PBitmap twice = Noise(100, 100, 3);
    list.Add(*twice);
    list.Add(*twice);  // two copies of one buffer: it goes with the second
  }
  EXPECT_EQ(list.Releasable(), 60000u);

  MemoryLimit limit(0);
  TBitmap made;
  made.SetPixelFormat(TPixelFormat::pf24bit);
  EXPECT_THROW(made.SetSize(100, 201), std::bad_alloc);  // 60300 bytes: more than all of it
  EXPECT_EQ(list.Count(), 4);
  made.SetSize(100, 100);  // the two oldest go, the second one making the room
  EXPECT_EQ(list.Count(), 2);
  TBitmap more;
  more.SetPixelFormat(TPixelFormat::pf24bit);
  more.SetSize(100, 100);
  EXPECT_EQ(list.Count(), 0);
}

TEST(BitMapList, RestoringAPackedCopyReleasesOlderOnesButNeverItself) {
  const PBitmap expected = Noise(100, 100, 11);
  {
    TBitMapList list;
    for (unsigned i = 0; i < 3; ++i) list.Add(*Noise(100, 100, 10 + i));
    PackAll(list);  // the first two are packed (as they are: noise does not shrink)
    MemoryLimit limit(0);
    TBitmap restored;
    list.CopyTo(1, restored);  // needs the oldest copy's room
    EXPECT_EQ(list.Count(), 2);
    ExpectSameBitmap(restored, *expected);
  }

  TBitMapList alone;
  alone.Add(*Noise(100, 100, 11));
  alone.Add(*Noise(100, 100, 12));
  PackAll(alone);
  alone.Delete(1);  // a packed copy and nothing older
  {
    MemoryLimit limit(0);
    TBitmap restored;
    EXPECT_THROW(alone.CopyTo(0, restored), std::bad_alloc);
    EXPECT_EQ(alone.Count(), 1);
  }
  TBitmap restored;
  alone.CopyTo(0, restored);
  ExpectSameBitmap(restored, *expected);
}

TEST(BitMapList, PackingWithoutRoomLeavesTheCopyAsItWas) {
  TBitMapList list;
  PBitmap image = CreateBitmap24(300, 200, RGBColor(10, 20, 30));
  list.Add(*image);
  list.Add(*image);
  {
    MemoryLimit limit(0);
    EXPECT_FALSE(list.PackStep());
    TBitmap restored;
    list.CopyTo(0, restored);  // the copy still shares the image's pixels
    ExpectSameBitmap(restored, *image);
  }
  EXPECT_TRUE(list.PackStep());
  TBitmap restored;
  list.CopyTo(0, restored);
  ExpectSameBitmap(restored, *image);
}

TEST(BitMapList, AnAllocationThatReleasingCannotCureLeavesTheHistoryAsItWas) {
  // Every kind of copy: packed; with pixels of its own; sharing its pixels
  // with something outside the list (releasing it frees nothing); two
  // sharing one buffer; the newest.
  TBitMapList list;
  list.Add(*Noise(100, 100, 21));
  list.Add(*Noise(100, 100, 22));
  PackAll(list);
  const PBitmap outside = Noise(100, 100, 20);
  list.Add(*outside);
  list.Add(*Noise(100, 100, 23));
  {
    const PBitmap twice = Noise(100, 100, 24);
    list.Add(*twice);
    list.Add(*twice);
  }
  list.Add(*Noise(100, 100, 25));
  const unsigned seeds[] = {21, 22, 20, 23, 24, 24, 25};
  const auto expect_history_whole = [&] {
    ASSERT_EQ(list.Count(), 7);
    for (int i = 0; i < 7; ++i) {
      SCOPED_TRACE(i);
      TBitmap kept;
      list.CopyTo(i, kept);
      ExpectSameBitmap(kept, *Noise(100, 100, seeds[i]));
    }
  };
  const size_t releasable = list.Releasable();
  ASSERT_EQ(releasable, 5 * 30000u);

  // The request needs every copy that frees anything: all of them go, and
  // then the allocation fails anyway.
  const struct {
    const char* what;
    std::function<std::shared_ptr<void>()> make;
  } incurable[] = {
      {"no block that large (a fragmented address space)",
       [] {
         SetLargestBlock(140000);
         return Guard([] { SetLargestBlock(SIZE_MAX); });
       }},
      {"no temporary file to set the copies aside in", NoTemporaryFiles},
  };
  for (const auto& c : incurable) {
    SCOPED_TRACE(c.what);
    const size_t in_use = BlockMemoryInUse();
    {
      MemoryLimit limit(0);
      const std::shared_ptr<void> cause = c.make();
      TBitmap made;
      made.SetPixelFormat(TPixelFormat::pf24bit);
      EXPECT_THROW(made.SetSize(250, 200), std::bad_alloc);  // 150000 bytes
      EXPECT_TRUE(made.Empty());
    }
    EXPECT_EQ(BlockMemoryInUse(), in_use);
    EXPECT_EQ(list.Releasable(), releasable);  // packed as before, and the shared pixels shared again
    expect_history_whole();
  }

  // Where releasing does make the room, the oldest copies go as before.
  MemoryLimit limit(0);
  TBitmap made;
  made.SetPixelFormat(TPixelFormat::pf24bit);
  made.SetSize(100, 200);
  ASSERT_EQ(list.Count(), 5);
  TBitmap kept;
  list.CopyTo(0, kept);
  ExpectSameBitmap(kept, *outside);
}
