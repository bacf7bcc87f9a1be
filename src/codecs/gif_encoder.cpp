// GIF writer: one image, the file's structure through giflib, the LZW coding
// our own, code for code as giflib's line writer makes it. Bitmaps of 1, 4 or 8 bits keep
// their own palette; anything else gets 256 colours: the system's first ten
// static colours, up to 236 octree colours, black for the unused entries and
// the last ten static colours, with Floyd-Steinberg dithering.
#include <gif_lib.h>

#include <algorithm>
#include <new>

#include "codecs/encoders.h"
#include "codecs/gif_lzw.h"
#include "pixels/floyd_steinberg.h"
#include "pixels/octree_quantizer.h"
#include "platform/pixel_rows.h"
#include "platform/sysutils.h"
#include "platform/two_threads.h"

namespace {

constexpr int kMaxSide = 65535;  // the format's 16-bit sizes
constexpr int kStaticColours = 10, kOctreeColours = 236;

// The window system's default palette: its twenty static colours.
const uint8_t kFirstStatic[kStaticColours][3] = {{0, 0, 0},       {128, 0, 0},    {0, 128, 0},   {128, 128, 0},
                                                 {0, 0, 128},     {128, 0, 128},  {0, 128, 128}, {192, 192, 192},
                                                 {192, 220, 192}, {166, 202, 240}};
const uint8_t kLastStatic[kStaticColours][3] = {{255, 251, 240}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0},
                                                {0, 255, 0},     {255, 255, 0},   {0, 0, 255},     {255, 0, 255},
                                                {0, 255, 255},   {255, 255, 255}};

TRGBQuad Quad(const uint8_t rgb[3]) { return RGBQuad(rgb[0], rgb[1], rgb[2]); }

TPalette ReducedPalette(const TBitmap& bitmap) {
  OctreeQuantizer octree(kOctreeColours);
  std::vector<uint8_t> bgr(size_t(bitmap.Width()) * 3);
  for (int y = 0; y < bitmap.Height(); ++y) {
    octree.AddRow(RowBGR(bitmap, y, bgr.data()), bitmap.Width());
  }
  const TPalette colours = octree.Colours();
  TPalette palette(256);
  for (int i = 0; i < kStaticColours; ++i) {
    palette[size_t(i)] = Quad(kFirstStatic[i]);
    palette[size_t(256 - kStaticColours + i)] = Quad(kLastStatic[i]);
  }
  std::copy(colours.begin(), colours.end(), palette.begin() + kStaticColours);
  return palette;
}

int WriteToVector(GifFileType* gif, const GifByteType* data, int size) {
  auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
  try {
    out->insert(out->end(), data, data + size);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return size;
}

[[noreturn]] void Fail(int code) { throw Exception(Format("GIF error: %s", GifErrorString(code))); }

class GifWriter {
 public:
  explicit GifWriter(std::vector<uint8_t>& out) {
    int error = 0;
    gif_ = EGifOpen(&out, WriteToVector, &error);
    if (!gif_) Fail(error);
  }
  ~GifWriter() {
    if (gif_) EGifCloseFile(gif_, nullptr);
  }
  GifWriter(const GifWriter&) = delete;
  GifWriter& operator=(const GifWriter&) = delete;

  void Start(int width, int height, int bits, const TPalette& palette) {
    std::vector<GifColorType> colours(size_t(1) << bits);
    for (size_t i = 0; i < colours.size() && i < palette.size(); ++i)
      colours[i] = GifColorType{palette[i].Red, palette[i].Green, palette[i].Blue};
    ColorMapObject* map = GifMakeMapObject(static_cast<int>(colours.size()), colours.data());
    if (!map) throw std::bad_alloc();
    const int result = EGifPutScreenDesc(gif_, width, height, bits, 0, map);
    GifFreeMapObject(map);
    Check(result);
    Check(EGifPutImageDesc(gif_, 0, 0, width, height, false, nullptr));
  }
  // The image's coded sub-blocks, then the empty one that ends them.
  void Code(const std::vector<uint8_t>& blocks) {
    auto* out = static_cast<std::vector<uint8_t>*>(gif_->UserData);
    out->reserve(out->size() + blocks.size() + 64);  // the rest of the file, at once
    for (size_t at = 0; at < blocks.size(); at += size_t(blocks[at]) + 1) Check(EGifPutCodeNext(gif_, &blocks[at]));
    Check(EGifPutCodeNext(gif_, nullptr));
  }
  void Finish() {
    int error = 0;
    GifFileType* gif = gif_;
    gif_ = nullptr;
    if (EGifCloseFile(gif, &error) != GIF_OK) Fail(error);
  }

 private:
  void Check(int result) {
    if (result != GIF_OK) Fail(gif_->Error);
  }
  GifFileType* gif_ = nullptr;
};

}  // namespace

std::vector<uint8_t> EncodeGif(const TBitmap& bitmap) {
  const int width = bitmap.Width(), height = bitmap.Height();
  if (width <= 0 || height <= 0) throw Exception("GIF: the image is empty");
  if (width > kMaxSide || height > kMaxSide)
    throw Exception(Format("GIF: an image of %d x %d is larger than the format allows (%d x %d)", width, height,
                           kMaxSide, kMaxSide));
  std::vector<uint8_t> out;
  GifWriter gif(out);
  const int bits = bitmap.BitsPerPixel();
  if (bits <= 8) {
    TPalette palette = bitmap.PaletteEntries();
    if (palette.empty()) palette = DefaultPalette(bitmap.PixelFormat());
    gif.Start(width, height, bits, palette);
    GifLzw lzw(bits);
    std::vector<uint8_t> line(static_cast<size_t>(width));
    const int per_byte = 8 / bits;
    const unsigned mask = (1u << bits) - 1;
    for (int y = 0; y < height; ++y) {
      const uint8_t* row = bitmap.ScanLine(y);
      for (int x = 0; x < width; ++x)
        line[size_t(x)] = static_cast<uint8_t>((row[x / per_byte] >> ((per_byte - 1 - x % per_byte) * bits)) & mask);
      lzw.Add(line.data(), line.size());
    }
    lzw.Finish();
    gif.Code(lzw.Blocks());
  } else {
    const TPalette palette = ReducedPalette(bitmap);
    gif.Start(width, height, 8, palette);
    // The diffusion makes bands of rows on a second thread while the LZW coder
    // takes them, through a ring of bands: a band a handover keeps the threads'
    // waiting for each other rare.
    constexpr int kBandRows = 16, kRing = 3;
    const size_t band_bytes = size_t(kBandRows) * size_t(width);
    std::vector<uint8_t> ring(kRing * band_bytes);
    FloydSteinberg dither(bitmap, palette);
    GifLzw lzw(8);
    auto rows_of = [&](int band) { return std::min(kBandRows, height - band * kBandRows); };
    Pipelined(
        (height + kBandRows - 1) / kBandRows, kRing, size_t(width) * size_t(height) * 3 >= kTwoThreadBytes,
        [&](int band) {
          for (int k = 0; k < rows_of(band); ++k)
            dither.NextRow(&ring[size_t(band % kRing) * band_bytes + size_t(k) * size_t(width)]);
        },
        [&](int band) { lzw.Add(&ring[size_t(band % kRing) * band_bytes], size_t(rows_of(band)) * size_t(width)); });
    lzw.Finish();
    gif.Code(lzw.Blocks());
  }
  gif.Finish();
  return out;
}
