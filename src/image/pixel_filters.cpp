// The pixel filters of bitmapstuff: quarter turns, sharpening, smoothing.
#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "image/bitmapstuff.h"
#include "image/two_threads.h"
#include "platform/sysutils.h"

namespace {

// Argument checks raise the assertion with the unit's name and the check's line.
[[noreturn]] void AssertionFailed(const char* text, int line) {
  throw EAssertionFailed(Format("%s (%s, line %d)", text, "bitmapstuff", line));
}

// Copies one pixel from each of count source rows (at byte offset) to count
// consecutive target pixels. All but the last move as 4 bytes: the extra byte
// lands on the next pixel of the run, written right after, and is read from
// within the source row unless offset is the row's last pixel (wide_reads off).
void CopyRun(uint8_t* target, const uint8_t* const* rows, size_t offset, int count, bool wide_reads) {
  int k = 0;
  if (wide_reads)
    for (; k + 1 < count; ++k) {
      uint32_t pixel;
      std::memcpy(&pixel, rows[k] + offset, 4);
      std::memcpy(target + 3 * k, &pixel, 4);
    }
  for (; k < count; ++k) std::memcpy(target + 3 * k, rows[k] + offset, 3);
}

// The same for source columns x and x + 1 at once, into two target rows:
// each 8-byte read takes both pixels of a source row, and each 8-byte write
// puts two pixels into a target row (its extra bytes land on the next pair,
// written right after). offset must leave 2 bytes of the row after the pair.
void CopyRunPair(uint8_t* target0, uint8_t* target1, const uint8_t* const* rows, size_t offset, int count) {
  int k = 0;
  for (; k + 2 < count; k += 2) {
    uint64_t a, b;
    std::memcpy(&a, rows[k] + offset, 8);
    std::memcpy(&b, rows[k + 1] + offset, 8);
    const uint64_t first = (a & 0xFFFFFF) | ((b & 0xFFFFFF) << 24);
    const uint64_t second = ((a >> 24) & 0xFFFFFF) | (((b >> 24) & 0xFFFFFF) << 24);
    std::memcpy(target0 + 3 * k, &first, 8);
    std::memcpy(target1 + 3 * k, &second, 8);
  }
  for (; k < count; ++k) {
    std::memcpy(target0 + 3 * k, rows[k] + offset, 3);
    std::memcpy(target1 + 3 * k, rows[k] + offset + 3, 3);
  }
}

size_t PixelBytes(const TBitmap& bitmap) { return bitmap.RowBytes() * static_cast<size_t>(bitmap.Height()); }

enum class TTurn { Right, Left };

// Right: source (x, y) -> (H - 1 - y, x). Left: source (x, y) -> (y, W - 1 - x).
// Works in blocks of source columns, and in each block in bands of source
// rows: a band's runs land on a few target rows only, so the pages and cache
// lines in use stay few.
void Rotate(TBitmap* bitmap, TTurn turn) {
  if (!bitmap) return;
  bitmap->SetPixelFormat(TPixelFormat::pf24bit);
  const int w = bitmap->Width(), h = bitmap->Height();
  PBitmap work = NewBitmap24();
  work->SetSizeForOverwrite(h, w);  // every pixel is written below
  work->SetTransparent(bitmap->Transparent());
  if (w > 0 && h > 0) {
    const TBitmap& source = *bitmap;
    std::vector<const uint8_t*> source_rows(static_cast<size_t>(h));
    for (int y = 0; y < h; ++y) source_rows[static_cast<size_t>(y)] = source.ScanLine(y);
    // Target row of source column x, at the column where the band starts.
    std::vector<uint8_t*> target_rows(static_cast<size_t>(w));
    for (int x = 0; x < w; ++x)
      target_rows[static_cast<size_t>(x)] = work->ScanLine(turn == TTurn::Left ? w - 1 - x : x);
    constexpr int kBand = 32, kBlock = 128, kAhead = 8;
    const int blocks = (w + kBlock - 1) / kBlock;
    // Each block of source columns fills its own target rows: the halves of the
    // blocks can run on two threads.
    InTwoHalves(blocks, PixelBytes(source) >= kTwoThreadBytes, [&](int first_block, int end_block) {
      const uint8_t* band[kBand];
      for (int x0 = first_block * kBlock; x0 < std::min(w, end_block * kBlock); x0 += kBlock) {
        const int x1 = std::min(w, x0 + kBlock);
        // Bands in the order of their target columns, left to right: from the
        // top for a left turn, from the bottom for a right turn.
        for (int from = 0; from < h; from += kBand) {
          const int to = std::min(h, from + kBand), count = to - from;
          const int y0 = turn == TTurn::Left ? from : h - to, y1 = y0 + count;
          for (int k = 0; k < count; ++k)
            band[k] = source_rows[static_cast<size_t>(turn == TTurn::Left ? y0 + k : y1 - 1 - k)];
          const size_t column = 3 * static_cast<size_t>(turn == TTurn::Left ? y0 : h - y1);
          for (int x = x0; x < x1;) {
            // The target lines come from memory: ask for them a few runs ahead.
            uint8_t* later = target_rows[static_cast<size_t>(std::min(x + kAhead, w - 1))] + column;
            __builtin_prefetch(later, 1);
            __builtin_prefetch(later + 3 * count - 1, 1);
            uint8_t* target = target_rows[static_cast<size_t>(x)] + column;
            if (x + 2 < w && x + 1 < x1) {
              CopyRunPair(target, target_rows[static_cast<size_t>(x + 1)] + column, band, 3 * static_cast<size_t>(x),
                          count);
              x += 2;
            } else {
              CopyRun(target, band, 3 * static_cast<size_t>(x), count, x + 1 < w);
              x += 1;
            }
          }
        }
      }
    });
  }
  bitmap->Assign(*work);
}

// The sharpening of one byte: centre times A minus the cross sum times K,
// each rounded with 32767 and shifted, clamped to 0..255.
uint8_t SharpenByte(uint32_t centre, uint32_t cross, uint32_t a, uint32_t k) {
  const int32_t v = static_cast<int32_t>((centre * a + 32767) >> 16) - static_cast<int32_t>((cross * k + 32767) >> 16);
  return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

// (value * factor + 32767) >> 16 on 16-bit lanes (value <= 1275): value
// times the factor's high half, plus the high half of value times its low
// half, plus one when the low half of that product exceeds 32768 (the
// rounding average with 32766 reaches 32768 exactly then).
inline __m128i ScaleRound(__m128i value, __m128i factor_high, __m128i factor_low) {
  const __m128i carry = _mm_srli_epi16(_mm_avg_epu16(_mm_mullo_epi16(value, factor_low), _mm_set1_epi16(32766)), 15);
  return _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(value, factor_high), _mm_mulhi_epu16(value, factor_low)), carry);
}

// One row's bytes from .. to - 1, sixteen at a time, from the rows above and
// below. A whole-numbered alpha (2.0, always, in the program) needs no rounding
// of the centre term.
template <bool kWholeAlpha>
void SharpenRow(const uint8_t* above, const uint8_t* row, const uint8_t* below, uint8_t* out, size_t from, size_t to,
                uint32_t a, uint32_t k) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i a_high = _mm_set1_epi16(static_cast<int16_t>(a >> 16));
  const __m128i a_low = _mm_set1_epi16(static_cast<int16_t>(a & 0xFFFF));
  const __m128i k_high = _mm_set1_epi16(static_cast<int16_t>(k >> 16));
  const __m128i k_low = _mm_set1_epi16(static_cast<int16_t>(k & 0xFFFF));
  size_t i = from;
  auto load = [](const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
  for (; i + 16 <= to; i += 16) {
    const __m128i c = load(row + i), l = load(row + i - 3), r = load(row + i + 3);
    const __m128i u = load(above + i), d = load(below + i);
    __m128i half[2];
    for (int part = 0; part < 2; ++part) {
      auto widen = [&](__m128i v) { return part ? _mm_unpackhi_epi8(v, zero) : _mm_unpacklo_epi8(v, zero); };
      const __m128i centre = widen(c);
      const __m128i cross =
          _mm_add_epi16(_mm_add_epi16(_mm_add_epi16(widen(u), widen(l)), _mm_add_epi16(centre, widen(r))), widen(d));
      const __m128i sharp = kWholeAlpha ? _mm_mullo_epi16(centre, a_high) : ScaleRound(centre, a_high, a_low);
      half[part] = _mm_sub_epi16(sharp, ScaleRound(cross, k_high, k_low));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(half[0], half[1]));
  }
  for (; i < to; ++i) out[i] = SharpenByte(row[i], above[i] + row[i - 3] + row[i] + row[i + 3] + below[i], a, k);
}

}  // namespace

void RotateRight(TBitmap* bitmap) { Rotate(bitmap, TTurn::Right); }
void RotateLeft(TBitmap* bitmap) { Rotate(bitmap, TTurn::Left); }

void SharpenBitmap(TBitmap* bitmap, float alpha) {
  if (!bitmap) return;
  const int w = bitmap->Width(), h = bitmap->Height();
  if (w < 3 || h < 3) AssertionFailed("Bitmap must be at least 3x3", 810);
  if (!(alpha > 1.0f && alpha < 6.0f)) AssertionFailed("Alpha must be >1 and <6", 811);
  const float f = (alpha - 1.0f) / 5.0f;
  const uint32_t k = static_cast<uint32_t>(std::nearbyint(static_cast<double>(f) * 65536.0));
  const uint32_t a = static_cast<uint32_t>(std::nearbyint(static_cast<double>(alpha) * 65536.0));

  bitmap->SetPixelFormat(TPixelFormat::pf24bit);
  PBitmap result = NewBitmap24();
  result->SetSizeForOverwrite(w, h);  // every pixel is written below
  const TBitmap& source = *bitmap;
  const size_t bytes = 3 * static_cast<size_t>(w);
  std::vector<uint8_t*> out_rows(static_cast<size_t>(h));
  for (int y = 0; y < h; ++y) out_rows[static_cast<size_t>(y)] = result->ScanLine(y);
  std::memcpy(out_rows[0], source.ScanLine(0), bytes);
  const auto sharpen_row = (a & 0xFFFF) == 0 ? SharpenRow<true> : SharpenRow<false>;
  // Every row reads only the unchanged source: the halves can run on two threads.
  InTwoHalves(h - 2, PixelBytes(source) >= kTwoThreadBytes, [&](int begin, int end) {
    for (int y = begin + 1; y < end + 1; ++y) {
      const uint8_t* row = source.ScanLine(y);
      uint8_t* out = out_rows[static_cast<size_t>(y)];
      std::memcpy(out, row, 3);
      sharpen_row(source.ScanLine(y - 1), row, source.ScanLine(y + 1), out, 3, bytes - 3, a, k);
      std::memcpy(out + bytes - 3, row + bytes - 3, 3);
    }
  });
  std::memcpy(out_rows[static_cast<size_t>(h - 1)], source.ScanLine(h - 1), bytes);
  bitmap->Assign(*result);
}

void SmoothBitmap(TBitmap* bitmap) {
  if (!bitmap) return;
  const int w = bitmap->Width(), h = bitmap->Height();
  if (w < 3 || h < 3) return;
  bitmap->SetPixelFormat(TPixelFormat::pf24bit);
  const size_t last = 3 * static_cast<size_t>(w - 1);
  const TBitmapEdit edit(*bitmap);
  uint8_t* above = bitmap->ScanLine(0);
  for (int y = 1; y < h - 1; ++y) {
    uint8_t* row = bitmap->ScanLine(y);
    for (size_t i = 3; i < last; ++i)
      row[i] = static_cast<uint8_t>(
          (2u * row[i - 3] + 2u * row[i + 3] + above[i - 3] + above[i] + above[i + 3] + row[i]) >> 3);
    above = row;
  }
}
