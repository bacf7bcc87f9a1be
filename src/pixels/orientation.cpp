#include "pixels/orientation.h"

#include <immintrin.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

#include "platform/cpu_features.h"
#include "platform/two_threads.h"

namespace {

// The source pixel of target pixel (tx, ty): sx = cx + ax tx + bx ty and
// sy = cy + ay tx + by ty, each factor -1, 0 or 1.
struct SourceMap {
  int cx, ax, bx, cy, ay, by;
};

SourceMap MapOf(Orientation orientation, int w, int h) {
  switch (orientation) {
    case Orientation::kMirroredLeftRight: return {w - 1, -1, 0, 0, 0, 1};
    case Orientation::kHalfTurned: return {w - 1, -1, 0, h - 1, 0, -1};
    case Orientation::kMirroredTopBottom: return {0, 1, 0, h - 1, 0, -1};
    case Orientation::kMirroredOnDiagonal: return {0, 0, 1, 0, 1, 0};
    case Orientation::kTurnedClockwise: return {0, 0, 1, h - 1, -1, 0};
    case Orientation::kMirroredOnAntiDiagonal: return {w - 1, 0, -1, h - 1, -1, 0};
    case Orientation::kTurnedCounterClockwise: return {w - 1, 0, -1, 0, 1, 0};
    default: return {0, 1, 0, 0, 0, 1};  // as stored
  }
}

bool SwapsSides(Orientation orientation) {
  switch (orientation) {
    case Orientation::kMirroredOnDiagonal:
    case Orientation::kTurnedClockwise:
    case Orientation::kMirroredOnAntiDiagonal:
    case Orientation::kTurnedCounterClockwise: return true;
    default: return false;
  }
}

// count pixels of kBytes each, the source stepping by step bytes per pixel.
template <int kBytes>
void CopyRun(const uint8_t* source, ptrdiff_t step, uint8_t* target, int count) {
  if (step == kBytes) {
    std::memcpy(target, source, static_cast<size_t>(count) * kBytes);
    return;
  }
  for (int i = 0; i < count; ++i, source += step, target += kBytes) std::memcpy(target, source, kBytes);
}

// The same for pixels of 1, 2 or 4 bits, packed from the high bits of each
// byte down; target starts on a byte, and a part byte at its end is filled up
// with zero bits.
void CopyBitRun(const uint8_t* base, ptrdiff_t row_bytes, int bits, int sx, int sy, int dx, int dy, uint8_t* target,
                int count) {
  const unsigned mask = (1u << bits) - 1;
  unsigned byte = 0;
  int shift = 8 - bits;
  for (int i = 0; i < count; ++i, sx += dx, sy += dy) {
    const size_t bit = static_cast<size_t>(sx) * static_cast<size_t>(bits);
    const unsigned value = (base[sy * row_bytes + static_cast<ptrdiff_t>(bit / 8)] >> (8 - bits - bit % 8)) & mask;
    byte |= value << shift;
    if (shift == 0) {
      *target++ = static_cast<uint8_t>(byte);
      byte = 0;
      shift = 8;
    }
    shift -= bits;
  }
  if (shift != 8 - bits) *target = static_cast<uint8_t>(byte);
}

// 24-bit pixels where a target row is a source column: the quarter turns and
// the mirrors about a diagonal. Each target pixel (tx, ty) comes from source
// row rows[tx] at byte column columns[ty].
struct ColumnTurn {
  const uint8_t* const* rows;  // source row of each target column
  const size_t* columns;       // source byte offset of each target row
  uint8_t* const* targets;     // target rows
  int tw, th;
  const uint8_t* end;  // of the source pixels
};

// Target columns [tx0, tx1) of target rows [ty0, ty1), pixel by pixel.
void TurnPlain(const ColumnTurn& t, int tx0, int tx1, int ty0, int ty1) {
  for (int ty = ty0; ty < ty1; ++ty) {
    uint8_t* out = t.targets[ty] + 3 * static_cast<size_t>(tx0);
    const size_t column = t.columns[ty];
    for (int tx = tx0; tx < tx1; ++tx, out += 3) std::memcpy(out, t.rows[tx] + column, 3);
  }
}

// Blocks of 4 x 4 pixels: four 16-byte reads from four source rows, a byte
// shuffle that gives each pixel 4 bytes, a transpose of the 4 x 4 words, and
// a shuffle that packs each target row's 12 bytes. Each store writes 16 bytes;
// the 4 after the 12 land on the target row's next pixel, which a later block
// (or the pixel-by-pixel rest) writes; at a row's end only the 12 are written.
__attribute__((target("ssse3"))) void TurnBlocksSsse3(const ColumnTurn& t, int tx0, int tx1, int ty0, int ty1) {
  const __m128i widen = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  const __m128i pack = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  for (int tx = tx0; tx + 4 <= tx1; tx += 4) {
    const uint8_t* const* rows = t.rows + tx;
    const bool last_block = tx + 4 == t.tw;
    for (int ty = ty0; ty + 4 <= ty1; ty += 4) {
      // The source columns of the four target rows, lowest first.
      const bool ascending = t.columns[ty] < t.columns[ty + 3];
      const size_t column = ascending ? t.columns[ty] : t.columns[ty + 3];
      const uint8_t* last_read = std::max(rows[0], rows[3]) + column + 16;
      if (last_read > t.end) {  // the picture's last pixels: no read past them
        TurnPlain(t, tx, tx + 4, ty, ty + 4);
        continue;
      }
      __m128i p[4];
      for (int k = 0; k < 4; ++k)
        p[k] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[k] + column)), widen);
      const __m128i ab0 = _mm_unpacklo_epi32(p[0], p[1]), ab1 = _mm_unpackhi_epi32(p[0], p[1]);
      const __m128i cd0 = _mm_unpacklo_epi32(p[2], p[3]), cd1 = _mm_unpackhi_epi32(p[2], p[3]);
      const __m128i columns[4] = {_mm_unpacklo_epi64(ab0, cd0), _mm_unpackhi_epi64(ab0, cd0),
                                  _mm_unpacklo_epi64(ab1, cd1), _mm_unpackhi_epi64(ab1, cd1)};
      for (int k = 0; k < 4; ++k) {
        const __m128i v = _mm_shuffle_epi8(columns[ascending ? k : 3 - k], pack);
        uint8_t* out = t.targets[ty + k] + 3 * static_cast<size_t>(tx);
        if (!last_block) {
          _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v);
        } else {
          _mm_storel_epi64(reinterpret_cast<__m128i*>(out), v);
          const int32_t high = _mm_cvtsi128_si32(_mm_srli_si128(v, 8));
          std::memcpy(out + 8, &high, 4);
        }
      }
    }
  }
}

// Blocks of 8 x 8 pixels: each of the eight source rows is read as two
// 16-byte halves (pixels 0-3 and 4-7, each with 4 bytes more), row i and row
// i + 4 side by side in the two lanes; a byte shuffle gives each pixel 4
// bytes, a 4 x 4 transpose within the lanes makes each target row's eight
// pixels, and a shuffle packs each lane's 12 bytes. The lanes are stored 12
// bytes apart; the 4 bytes after the 24 land on the target row's next pixel,
// which a later block (or the pixel-by-pixel rest) writes; at a row's end only
// the 24 are written.
__attribute__((target("avx2"))) void TurnBlocksAvx2(const ColumnTurn& t, int tx0, int tx1, int ty0, int ty1) {
  const __m256i widen = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1, 0, 1, 2, -1, 3, 4, 5, -1,
                                         6, 7, 8, -1, 9, 10, 11, -1);
  const __m256i pack = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, 0, 1, 2, 4, 5, 6, 8, 9,
                                        10, 12, 13, 14, -1, -1, -1, -1);
  for (int tx = tx0; tx + 8 <= tx1; tx += 8) {
    const uint8_t* const* rows = t.rows + tx;
    const bool last_block = tx + 8 == t.tw;
    for (int ty = ty0; ty + 8 <= ty1; ty += 8) {
      // The source columns of the eight target rows, lowest first.
      const bool ascending = t.columns[ty] < t.columns[ty + 7];
      const size_t column = ascending ? t.columns[ty] : t.columns[ty + 7];
      const uint8_t* last_read = std::max(rows[0], rows[7]) + column + 28;
      if (last_read > t.end) {  // the picture's last pixels: no read past them
        TurnPlain(t, tx, tx + 8, ty, ty + 8);
        continue;
      }
      for (int half = 0; half < 2; ++half) {
        const size_t at = column + 12 * static_cast<size_t>(half);
        __m256i p[4];
        for (int k = 0; k < 4; ++k)
          p[k] = _mm256_shuffle_epi8(_mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(rows[k + 4] + at),
                                                         reinterpret_cast<const __m128i*>(rows[k] + at)),
                                     widen);
        const __m256i ab0 = _mm256_unpacklo_epi32(p[0], p[1]), ab1 = _mm256_unpackhi_epi32(p[0], p[1]);
        const __m256i cd0 = _mm256_unpacklo_epi32(p[2], p[3]), cd1 = _mm256_unpackhi_epi32(p[2], p[3]);
        const __m256i columns[4] = {_mm256_unpacklo_epi64(ab0, cd0), _mm256_unpackhi_epi64(ab0, cd0),
                                    _mm256_unpacklo_epi64(ab1, cd1), _mm256_unpackhi_epi64(ab1, cd1)};
        for (int k = 0; k < 4; ++k) {
          const int source_column = 4 * half + k;
          const __m256i v = _mm256_shuffle_epi8(columns[k], pack);
          uint8_t* out = t.targets[ty + (ascending ? source_column : 7 - source_column)] + 3 * static_cast<size_t>(tx);
          _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(v));
          const __m128i high = _mm256_extracti128_si256(v, 1);
          if (!last_block) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 12), high);
          } else {
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 12), high);
            const int32_t last = _mm_cvtsi128_si32(_mm_srli_si128(high, 8));
            std::memcpy(out + 20, &last, 4);
          }
        }
      }
    }
  }
}

// Asks for the lines of the tile of target columns [tx0, tx1) and rows
// [ty0, ty1) ahead of its turn: its source rows and target rows each lie on
// their own pages, where the processor does not look ahead by itself.
void PrefetchTile(const ColumnTurn& t, int tx0, int tx1, int ty0, int ty1) {
  if (tx0 >= tx1 || ty0 >= ty1) return;
  const size_t first = std::min(t.columns[ty0], t.columns[ty1 - 1]);
  const size_t last = std::max(t.columns[ty0], t.columns[ty1 - 1]) + 2;  // the last byte read
  for (int tx = tx0; tx < tx1; ++tx)
    for (size_t at = first; at < last + 64; at += 64)
      _mm_prefetch(reinterpret_cast<const char*>(t.rows[tx] + std::min(at, last)), _MM_HINT_T0);
  const size_t begin = 3 * static_cast<size_t>(tx0), end = 3 * static_cast<size_t>(tx1) - 1;
  for (int ty = ty0; ty < ty1; ++ty)
    for (size_t at = begin; at < end + 64; at += 64)
      _mm_prefetch(reinterpret_cast<const char*>(t.targets[ty] + std::min(at, end)), _MM_HINT_T0);
}

}  // namespace

void ApplyOrientation(TBitmap& bitmap, Orientation orientation) {
  if (orientation == Orientation::kAsStored) return;
  const int w = bitmap.Width(), h = bitmap.Height();
  const bool swaps = SwapsSides(orientation);
  const int tw = swaps ? h : w, th = swaps ? w : h;
  TBitmap turned;
  turned.SetPalette(bitmap.PaletteEntries());
  turned.SetPixelFormat(bitmap.PixelFormat());
  turned.SetSizeForOverwrite(tw, th);  // every pixel is written below
  turned.SetTransparent(bitmap.Transparent());
  if (bitmap.Empty()) {
    bitmap.Assign(turned);
    return;
  }

  const TBitmap& source = bitmap;
  const uint8_t* base = source.ScanLine(0);  // rows lie one after another
  const auto row_bytes = static_cast<ptrdiff_t>(source.RowBytes());
  const uint8_t* const end = base + row_bytes * h;
  const int bits = source.BitsPerPixel();
  const ptrdiff_t pixel_bytes = bits / 8;
  const SourceMap m = MapOf(orientation, w, h);
  const ptrdiff_t step = m.ax * pixel_bytes + m.ay * row_bytes;
  std::vector<uint8_t*> target_rows(static_cast<size_t>(th));
  for (int ty = 0; ty < th; ++ty) target_rows[static_cast<size_t>(ty)] = turned.ScanLine(ty);
  const bool worth_threads = source.RowBytes() * static_cast<size_t>(h) >= kTwoThreadBytes;

  if (bits == 24 && swaps) {
    std::vector<const uint8_t*> rows(static_cast<size_t>(tw));
    for (int tx = 0; tx < tw; ++tx) rows[static_cast<size_t>(tx)] = base + (m.cy + m.ay * tx) * row_bytes;
    std::vector<size_t> columns(static_cast<size_t>(th));
    for (int ty = 0; ty < th; ++ty) columns[static_cast<size_t>(ty)] = 3 * static_cast<size_t>(m.cx + m.bx * ty);
    const ColumnTurn turn{rows.data(), columns.data(), target_rows.data(), tw, th, end};
    // Blocks of 8 x 8 pixels with AVX2, of 4 x 4 with SSSE3, else pixel by pixel.
    const VectorLevel level = UsableVectorLevel();
    const int block = level >= VectorLevel::kAvx2 ? 8 : level >= VectorLevel::kSsse3 ? 4 : 1;
    const auto turn_blocks = level >= VectorLevel::kAvx2 ? TurnBlocksAvx2 : TurnBlocksSsse3;
    // Bands of target rows (source columns), each in tiles of a few target
    // columns (source rows): a tile's reads and writes stay in the first-level
    // cache, the next tile goes on along the same target rows, and its lines
    // are asked for while the tile before it is turned.
    constexpr int kBand = 128, kTile = 32;
    const int bands = (th + kBand - 1) / kBand;
    InTwoHalves(bands, worth_threads, [&](int first, int last) {
      for (int ty0 = first * kBand; ty0 < std::min(th, last * kBand); ty0 += kBand) {
        const int ty1 = std::min(th, ty0 + kBand);
        if (block == 1) {
          for (int tx0 = 0; tx0 < tw; tx0 += kTile) TurnPlain(turn, tx0, std::min(tw, tx0 + kTile), ty0, ty1);
          continue;
        }
        // Whole blocks, then the rest of the band pixel by pixel.
        const int block_rows = ty0 + (ty1 - ty0) / block * block, block_columns = tw / block * block;
        for (int tx0 = 0; tx0 < block_columns; tx0 += kTile) {
          const int tx1 = std::min(block_columns, tx0 + kTile);
          if (tx1 < block_columns) PrefetchTile(turn, tx1, std::min(block_columns, tx1 + kTile), ty0, block_rows);
          turn_blocks(turn, tx0, tx1, ty0, block_rows);
        }
        TurnPlain(turn, block_columns, tw, ty0, block_rows);
        TurnPlain(turn, 0, tw, block_rows, ty1);
      }
    });
    bitmap.Assign(turned);
    return;
  }

  // Square tiles of the target: a tile's source pixels lie in a few rows and
  // columns, so a quarter turn reads memory in cache-sized pieces. A tile's
  // width is a whole number of bytes in every pixel format. Each band of tiles
  // fills its own target rows: the halves of the bands can run on two threads.
  constexpr int kTile = 64;
  const int bands = (th + kTile - 1) / kTile;
  InTwoHalves(bands, worth_threads, [&](int first, int last) {
    for (int ty0 = first * kTile; ty0 < std::min(th, last * kTile); ty0 += kTile) {
      const int ty1 = std::min(th, ty0 + kTile);
      for (int tx0 = 0; tx0 < tw; tx0 += kTile) {
        const int count = std::min(tw, tx0 + kTile) - tx0;
        for (int ty = ty0; ty < ty1; ++ty) {
          const int sx = m.cx + m.ax * tx0 + m.bx * ty, sy = m.cy + m.ay * tx0 + m.by * ty;
          uint8_t* target =
              target_rows[static_cast<size_t>(ty)] + static_cast<size_t>(tx0) * static_cast<size_t>(bits) / 8;
          const uint8_t* from = base + sy * row_bytes + sx * pixel_bytes;
          switch (bits) {
            case 8: CopyRun<1>(from, step, target, count); break;
            case 16: CopyRun<2>(from, step, target, count); break;
            case 24: CopyRun<3>(from, step, target, count); break;
            case 32: CopyRun<4>(from, step, target, count); break;
            default: CopyBitRun(base, row_bytes, bits, sx, sy, m.ax, m.ay, target, count); break;
          }
        }
      }
    }
  });
  bitmap.Assign(turned);
}
