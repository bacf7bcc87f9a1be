// PNG writer: rows filtered by Average or Paeth, whichever repeats more bytes,
// zlib at level 8 for saving or 3 for the clipboard, and IDAT chunks of at
// most 65535 bytes.
#include <emmintrin.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "codecs/byte_writer.h"
#include "codecs/encoders.h"
#include "platform/pixel_rows.h"
#include "platform/sysutils.h"
#include "platform/two_threads.h"

namespace {

constexpr int kSaveLevel = 8;
// zlib's quick search without lazy matching, at its longest chains: on
// screenshots as fast as level 1 and a little smaller.
constexpr int kQuickLevel = 3;
constexpr size_t kMaxIdat = 65535;
// Filter types, the first byte of each row.
constexpr uint8_t kNone = 0, kAverage = 3, kPaeth = 4;

void PutChunk(std::vector<uint8_t>& out, const char type[4], const uint8_t* data, size_t size) {
  PutBE32(out, static_cast<uint32_t>(size));
  const size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  if (size) out.insert(out.end(), data, data + size);
  PutBE32(out, static_cast<uint32_t>(crc32(0, out.data() + start, static_cast<uInt>(size + 4))));
}

// A row with bpp zero bytes before it, for the pixel to the left of the first:
// raw[-bpp .. -1] read as 0, as the filters define them.
struct PaddedRow {
  explicit PaddedRow(size_t size) : bytes(size + kPad + 16, 0) {}
  uint8_t* data() { return bytes.data() + kPad; }
  static constexpr size_t kPad = 16;
  std::vector<uint8_t> bytes;
};

// Average and Paeth of sixteen bytes: x the bytes, a the ones bpp before, b
// the ones above, c the ones above a. The Paeth predictor picks a when
// |b - c| <= |a - c| and |b - c| <= |a + b - 2c|, else b when |a - c| <=
// |a + b - 2c|, else c; the distances are worked out on 16-bit lanes.
inline void FilterSixteen(__m128i x, __m128i a, __m128i b, __m128i c, __m128i* average, __m128i* paeth) {
  const __m128i floor_mean = _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), _mm_set1_epi8(1)));
  *average = _mm_sub_epi8(x, floor_mean);
  const __m128i zero = _mm_setzero_si128();
  __m128i predicted[2];
  for (int half = 0; half < 2; ++half) {
    auto widen = [&](__m128i v) { return half ? _mm_unpackhi_epi8(v, zero) : _mm_unpacklo_epi8(v, zero); };
    auto absolute = [&](__m128i v) { return _mm_max_epi16(v, _mm_sub_epi16(zero, v)); };
    const __m128i a16 = widen(a), b16 = widen(b), c16 = widen(c);
    const __m128i bc = _mm_sub_epi16(b16, c16), ac = _mm_sub_epi16(a16, c16);
    const __m128i pa = absolute(bc), pb = absolute(ac), pc = absolute(_mm_add_epi16(bc, ac));
    // pa > min(pb, pc): not a; then pb > pc: c, else b.
    const __m128i not_a = _mm_cmpgt_epi16(pa, _mm_min_epi16(pb, pc));
    const __m128i take_c = _mm_cmpgt_epi16(pb, pc);
    const __m128i b_or_c = _mm_or_si128(_mm_and_si128(take_c, c16), _mm_andnot_si128(take_c, b16));
    predicted[half] = _mm_or_si128(_mm_and_si128(not_a, b_or_c), _mm_andnot_si128(not_a, a16));
  }
  *paeth = _mm_sub_epi8(x, _mm_packus_epi16(predicted[0], predicted[1]));
}

// Positions from the third byte on where a byte repeats one of the two before it.
int RepeatScore(const uint8_t* row, size_t size) {
  auto load = [](const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
  // Each lane counts its repeats (a match is -1, subtracted); the byte
  // counters are added up before they can pass 255.
  const __m128i zero = _mm_setzero_si128();
  __m128i total = zero, counts = zero;
  size_t i = 2;
  for (int steps = 0; i + 16 <= size; i += 16) {
    const __m128i v = load(row + i);
    counts =
        _mm_sub_epi8(counts, _mm_or_si128(_mm_cmpeq_epi8(v, load(row + i - 1)), _mm_cmpeq_epi8(v, load(row + i - 2))));
    if (++steps == 255) {
      total = _mm_add_epi64(total, _mm_sad_epu8(counts, zero));
      counts = zero;
      steps = 0;
    }
  }
  total = _mm_add_epi64(total, _mm_sad_epu8(counts, zero));
  int score = _mm_cvtsi128_si32(total) + _mm_cvtsi128_si32(_mm_srli_si128(total, 8));
  for (; i < size; ++i) score += (row[i] == row[i - 1]) | (row[i] == row[i - 2]);
  return score;
}

// Filters raw (prior is the raw row above, all zero for the first row; both
// with bpp zero bytes before them) into out[1..size] and sets out[0] to the
// filter type chosen. The Average row is made in place, the Paeth row in
// `paeth`, copied over it when it wins.
void FilterRow(const uint8_t* raw, const uint8_t* prior, size_t size, size_t bpp, uint8_t* paeth, uint8_t* out) {
  uint8_t* average = out + 1;
  auto load = [](const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
  size_t i = 0;
  for (; i + 16 <= size; i += 16) {
    __m128i av, pa;
    FilterSixteen(load(raw + i), load(raw + i - bpp), load(prior + i), load(prior + i - bpp), &av, &pa);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(average + i), av);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(paeth + i), pa);
  }
  if (i < size) {  // the rest through a zero-padded copy
    alignas(16) uint8_t x[16] = {}, a[16] = {}, b[16] = {}, c[16] = {}, av_bytes[16], pa_bytes[16];
    const size_t rest = size - i;
    std::memcpy(x, raw + i, rest);
    std::memcpy(a, raw + i - bpp, rest);
    std::memcpy(b, prior + i, rest);
    std::memcpy(c, prior + i - bpp, rest);
    __m128i av, pa;
    FilterSixteen(load(x), load(a), load(b), load(c), &av, &pa);
    _mm_store_si128(reinterpret_cast<__m128i*>(av_bytes), av);
    _mm_store_si128(reinterpret_cast<__m128i*>(pa_bytes), pa);
    std::memcpy(average + i, av_bytes, rest);
    std::memcpy(paeth + i, pa_bytes, rest);
  }
  const int average_score = RepeatScore(average, size), paeth_score = RepeatScore(paeth, size);
  if (average_score == 0 && paeth_score == 0) {
    out[0] = kNone;
    std::memcpy(out + 1, raw, size);
  } else if (paeth_score > average_score) {
    out[0] = kPaeth;
    std::memcpy(out + 1, paeth, size);
  } else {
    out[0] = kAverage;
  }
}

// One zlib stream cut into IDAT chunks as the compressed bytes arrive.
class IdatWriter {
 public:
  IdatWriter(std::vector<uint8_t>& out, int level) : out_(out), buffer_(kMaxIdat) {
    // zlib's own window and hash sizes: on screenshots the largest hash table
    // (memLevel 9) was both slower and a per cent larger.
    if (deflateInit(&stream_, level) != Z_OK) throw Exception("PNG: cannot start the compressor");
    Reset();
  }
  ~IdatWriter() { deflateEnd(&stream_); }
  IdatWriter(const IdatWriter&) = delete;
  IdatWriter& operator=(const IdatWriter&) = delete;

  void Write(const uint8_t* data, size_t size, bool last) {
    stream_.next_in = const_cast<Bytef*>(data);
    stream_.avail_in = static_cast<uInt>(size);
    const int flush = last ? Z_FINISH : Z_NO_FLUSH;
    for (;;) {
      const int result = deflate(&stream_, flush);
      if (result == Z_STREAM_ERROR) throw Exception("PNG: compression failed");
      if (stream_.avail_out == 0) {
        PutChunk(out_, "IDAT", buffer_.data(), buffer_.size());
        Reset();
        continue;
      }
      if (last ? result == Z_STREAM_END : stream_.avail_in == 0) break;
    }
    if (last && stream_.avail_out < buffer_.size())
      PutChunk(out_, "IDAT", buffer_.data(), buffer_.size() - stream_.avail_out);
  }

 private:
  void Reset() {
    stream_.next_out = buffer_.data();
    stream_.avail_out = static_cast<uInt>(buffer_.size());
  }

  std::vector<uint8_t>& out_;
  std::vector<uint8_t> buffer_;
  z_stream stream_{};
};

std::vector<uint8_t> EncodePngAtLevel(const TBitmap& bitmap, int level) {
  const int width = bitmap.Width(), height = bitmap.Height();
  if (width <= 0 || height <= 0) throw Exception("PNG: the image is empty");
  const int bits = bitmap.BitsPerPixel();
  const bool indexed = bits <= 8;
  const size_t row_size = indexed ? (size_t(width) * bits + 7) / 8 : size_t(width) * 3;
  const size_t bpp = indexed ? 1 : 3;

  std::vector<uint8_t> out;
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  out.insert(out.end(), kSignature, kSignature + 8);
  std::vector<uint8_t> header;
  PutBE32(header, static_cast<uint32_t>(width));
  PutBE32(header, static_cast<uint32_t>(height));
  const uint8_t rest[5] = {static_cast<uint8_t>(indexed ? bits : 8), static_cast<uint8_t>(indexed ? 3 : 2), 0, 0, 0};
  header.insert(header.end(), rest, rest + 5);
  PutChunk(out, "IHDR", header.data(), header.size());
  if (indexed) {
    TPalette palette = bitmap.PaletteEntries();
    if (palette.empty()) palette = DefaultPalette(bitmap.PixelFormat());
    palette.resize(size_t(1) << bits);
    std::vector<uint8_t> plte;
    for (const TRGBQuad& q : palette) {
      const uint8_t rgb[3] = {q.Red, q.Green, q.Blue};
      plte.insert(plte.end(), rgb, rgb + 3);
    }
    PutChunk(out, "PLTE", plte.data(), plte.size());
  }

  // Rows are filtered into batches that are handed to zlib in one piece each:
  // a second thread filters the next batches while zlib compresses one.
  const size_t batch_rows = std::max<size_t>(1, (size_t(1) << 18) / (row_size + 1));
  const int batches = int((size_t(height) + batch_rows - 1) / batch_rows);
  constexpr int kRing = 3;
  std::vector<uint8_t> ring(kRing * batch_rows * (row_size + 1));
  PaddedRow raw(row_size), prior(row_size);
  std::vector<uint8_t> paeth(row_size);
  IdatWriter idat(out, level);
  auto rows_of = [&](int batch) {
    const size_t first = size_t(batch) * batch_rows;
    return std::pair<size_t, size_t>(first, std::min(size_t(height), first + batch_rows));
  };
  auto batch_data = [&](int batch) { return ring.data() + size_t(batch % kRing) * batch_rows * (row_size + 1); };
  Pipelined(
      batches, kRing, size_t(row_size) * size_t(height) >= kTwoThreadBytes,
      [&](int batch) {
        uint8_t* to = batch_data(batch);
        for (size_t y = rows_of(batch).first; y < rows_of(batch).second; ++y, to += row_size + 1) {
          if (indexed) {
            std::memcpy(raw.data(), bitmap.ScanLine(int(y)), row_size);
          } else {
            ReadRowBGR(bitmap, int(y), raw.data());
            for (size_t i = 0; i < row_size; i += 3) std::swap(raw.data()[i], raw.data()[i + 2]);
          }
          FilterRow(raw.data(), prior.data(), row_size, bpp, paeth.data(), to);
          std::swap(raw, prior);
        }
      },
      [&](int batch) {
        const auto rows = rows_of(batch);
        idat.Write(batch_data(batch), (rows.second - rows.first) * (row_size + 1), batch == batches - 1);
      });
  PutChunk(out, "IEND", nullptr, 0);
  return out;
}

}  // namespace

std::vector<uint8_t> EncodePng(const TBitmap& bitmap) { return EncodePngAtLevel(bitmap, kSaveLevel); }

std::vector<uint8_t> EncodeQuickPng(const TBitmap& bitmap) { return EncodePngAtLevel(bitmap, kQuickLevel); }
