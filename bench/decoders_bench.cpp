// Speed of the file readers on 1920 x 1080 and 3840 x 2160 pictures in PNG,
// JPEG, TIFF and GIF, written here with the image libraries themselves: a
// picture of flat window-like areas over smooth colour fields with grain.
// Measured: the decoder alone, and the whole load (decoder plus the making of
// the 24-bit bitmap a dropped file becomes), also with fresh memory each time.
// With TSL_BENCH_SAMPLES set to a folder, the files are written there too, for
// other programs to read the same files.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include <gif_lib.h>
#include <malloc.h>
#include <png.h>
#include <tiffio.h>

#include <jpeglib.h>

#include "codecs/decoders.h"

namespace {

// Red, green, blue rows of the sample picture.
std::vector<uint8_t> SamplePixels(int w, int h) {
  std::vector<uint8_t> rgb(size_t(w) * h * 3);
  uint32_t seed = 12345;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      seed = seed * 1664525u + 1013904223u;
      const int grain = int((seed >> 24) % 13) - 6;
      uint8_t* p = &rgb[(size_t(y) * w + x) * 3];
      const bool window = (x / (w / 5) + y / (h / 4)) % 3 == 0;
      if (window) {  // flat areas with dark strokes, like text in a window
        const bool stroke = (y % 14 < 10) && (x % 9 < 2) && ((x / 9 + y / 14) % 4 != 0);
        p[0] = p[1] = p[2] = stroke ? 30 : 245;
        continue;
      }
      p[0] = uint8_t(std::max(0, std::min(255, int(128 + 100 * std::sin(x / 97.0 + y / 131.0)) + grain)));
      p[1] = uint8_t(std::max(0, std::min(255, int(128 + 100 * std::sin(x / 53.0 - y / 89.0 + 1)) + grain)));
      p[2] = uint8_t(std::max(0, std::min(255, (x + 2 * y) * 255 / (w + 2 * h) + grain)));
    }
  return rgb;
}

std::vector<uint8_t> WritePng(const std::vector<uint8_t>& rgb, int w, int h) {
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep data, size_t n) {
        auto* o = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
        o->insert(o->end(), data, data + n);
      },
      nullptr);
  png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < h; ++y) png_write_row(png, &rgb[size_t(y) * w * 3]);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

std::vector<uint8_t> WriteJpeg(const std::vector<uint8_t>& rgb, int w, int h) {
  jpeg_compress_struct c{};
  jpeg_error_mgr errors{};
  c.err = jpeg_std_error(&errors);
  jpeg_create_compress(&c);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &buffer, &size);
  c.image_width = w;
  c.image_height = h;
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 90, TRUE);
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = const_cast<uint8_t*>(&rgb[size_t(c.next_scanline) * w * 3]);
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::vector<uint8_t> out(buffer, buffer + size);
  std::free(buffer);
  return out;
}

// LZW with the horizontal predictor, strips of 16 rows: what most programs write.
std::vector<uint8_t> WriteTiff(const std::vector<uint8_t>& rgb, int w, int h) {
  const std::string path = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/tsl-bench.tif";
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
  TIFFSetField(tif, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 16);
  std::vector<uint8_t> row(size_t(w) * 3);
  for (int y = 0; y < h; ++y) {
    std::memcpy(row.data(), &rgb[size_t(y) * w * 3], row.size());  // libtiff's predictor works in place
    TIFFWriteScanline(tif, row.data(), y, 0);
  }
  TIFFClose(tif);
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::remove(path.c_str());
  return out;
}

// 3-3-2 bits of red, green and blue index a 256-colour palette.
std::vector<uint8_t> WriteGif(const std::vector<uint8_t>& rgb, int w, int h) {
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
  GifColorType colours[256];
  for (int i = 0; i < 256; ++i)
    colours[i] = {GifByteType((i >> 5) * 255 / 7), GifByteType(((i >> 2) & 7) * 255 / 7), GifByteType((i & 3) * 85)};
  ColorMapObject* map = GifMakeMapObject(256, colours);
  EGifPutScreenDesc(gif, w, h, 8, 0, map);
  EGifPutImageDesc(gif, 0, 0, w, h, false, nullptr);
  std::vector<GifPixelType> line(static_cast<size_t>(w));
  for (int y = 0; y < h; ++y) {
    const uint8_t* p = &rgb[size_t(y) * w * 3];
    for (int x = 0; x < w; ++x, p += 3)
      line[size_t(x)] = GifPixelType((p[0] & 0xE0) | ((p[1] & 0xE0) >> 3) | (p[2] >> 6));
    EGifPutLine(gif, line.data(), w);
  }
  EGifCloseFile(gif, &error);
  GifFreeMapObject(map);
  return out;
}

// The formats, indices of the tables below.
constexpr int kPng = 0, kJpeg = 1, kTiff = 2, kGif = 3;
const char* const kExtensions[] = {"png", "jpg", "tif", "gif"};
const DecodeFunction kDecoders[] = {DecodePng, DecodeJpeg, DecodeTiff, DecodeGif};

const std::vector<uint8_t>& Sample(int format, int w, int h) {
  static std::map<std::tuple<int, int, int>, std::vector<uint8_t>> files;
  auto& file = files[{format, w, h}];
  if (file.empty()) {
    const std::vector<uint8_t> rgb = SamplePixels(w, h);
    switch (format) {
      case kPng: file = WritePng(rgb, w, h); break;
      case kJpeg: file = WriteJpeg(rgb, w, h); break;
      case kTiff: file = WriteTiff(rgb, w, h); break;
      case kGif: file = WriteGif(rgb, w, h); break;
    }
    if (const char* folder = std::getenv("TSL_BENCH_SAMPLES")) {
      const std::string path =
          std::string(folder) + "/" + std::to_string(w) + "x" + std::to_string(h) + "." + kExtensions[format];
      std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), long(file.size()));
    }
  }
  return file;
}

void BM_Decode(benchmark::State& state) {
  const int format = int(state.range(0));
  const int w = int(state.range(1)), h = int(state.range(2));
  const std::vector<uint8_t>& file = Sample(format, w, h);
  for (auto _ : state) {
    DecodedImage image = kDecoders[format](file.data(), file.size(), std::string());
    benchmark::DoNotOptimize(image.bitmap.ScanLine(0));
  }
  state.SetLabel(std::string(kExtensions[format]) + ", " + std::to_string(file.size() / 1024) + " KB");
}

// The whole load of a dropped file, from its bytes to the 24-bit bitmap.
void BM_Load(benchmark::State& state) {
  const int format = int(state.range(0));
  const int w = int(state.range(1)), h = int(state.range(2));
  const std::vector<uint8_t>& file = Sample(format, w, h);
  for (auto _ : state) {
    TDecodedGraphic graphic(kDecoders[format]);
    graphic.LoadFromBytes(file.data(), file.size());
    const TBitmap bitmap = graphic.ReleaseBitmap24();
    benchmark::DoNotOptimize(bitmap.ScanLine(0));
  }
  state.SetLabel(kExtensions[format]);
}

// The same with fresh memory for every load, as a user's drop meets it: the
// C library maps every large block anew and gives it back when freed, as
// Windows does, instead of keeping it for the next round.
void BM_LoadFresh(benchmark::State& state) {
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
  mallopt(M_TRIM_THRESHOLD, 128 * 1024);
  BM_Load(state);
  // Back to the thresholds glibc's own adjustment reaches, for the benchmarks after this one.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
}

void Sizes(benchmark::internal::Benchmark* b) {
  for (int format : {kPng, kJpeg, kTiff, kGif})
    for (auto size : {std::pair<int, int>{1920, 1080}, {3840, 2160}}) b->Args({format, size.first, size.second});
  b->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
}

BENCHMARK(BM_Decode)->Apply(Sizes);
BENCHMARK(BM_Load)->Apply(Sizes);
BENCHMARK(BM_LoadFresh)->Apply(Sizes);

}  // namespace
