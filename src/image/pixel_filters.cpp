// The pixel filters of bitmapstuff: quarter turns, sharpening, smoothing.
#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "codecs/orientation.h"
#include "image/bitmapstuff.h"
#include "platform/cpu_features.h"
#include "platform/sysutils.h"
#include "platform/two_threads.h"

namespace {

// Argument checks raise the assertion with the unit's name and the check's line.
[[noreturn]] void AssertionFailed(const char* text, int line) {
  throw EAssertionFailed(Format("%s (%s, line %d)", text, "bitmapstuff", line));
}

size_t PixelBytes(const TBitmap& bitmap) { return bitmap.RowBytes() * static_cast<size_t>(bitmap.Height()); }

// The sharpening of one byte: centre times A minus the cross sum times K,
// each rounded with 32767 and shifted, clamped to 0..255.
uint8_t SharpenByte(uint32_t centre, uint32_t cross, uint32_t a, uint32_t k) {
  const int32_t v = static_cast<int32_t>((centre * a + 32767) >> 16) - static_cast<int32_t>((cross * k + 32767) >> 16);
  return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

// (value * factor + 32767) >> 16 on 16-bit lanes (value <= 1275): value
// times the factor's high half, plus the high half of value times its low
// half, plus one when the low half of that product exceeds 32768 (the
// rounding average with 32766 reaches 32768 exactly then). kHigh and kLow
// say which halves are not zero; a low half of zero needs no rounding.
template <bool kHigh, bool kLow>
inline __m128i ScaleRound(__m128i value, __m128i factor_high, __m128i factor_low) {
  __m128i result = kHigh ? _mm_mullo_epi16(value, factor_high) : _mm_setzero_si128();
  if (kLow) {
    const __m128i carry = _mm_srli_epi16(_mm_avg_epu16(_mm_mullo_epi16(value, factor_low), _mm_set1_epi16(32766)), 15);
    result = _mm_add_epi16(_mm_add_epi16(result, _mm_mulhi_epu16(value, factor_low)), carry);
  }
  return result;
}

template <bool kHigh, bool kLow>
__attribute__((target("avx2"))) inline __m256i ScaleRound(__m256i value, __m256i factor_high, __m256i factor_low) {
  __m256i result = kHigh ? _mm256_mullo_epi16(value, factor_high) : _mm256_setzero_si256();
  if (kLow) {
    const __m256i carry =
        _mm256_srli_epi16(_mm256_avg_epu16(_mm256_mullo_epi16(value, factor_low), _mm256_set1_epi16(32766)), 15);
    result = _mm256_add_epi16(_mm256_add_epi16(result, _mm256_mulhi_epu16(value, factor_low)), carry);
  }
  return result;
}

// Sixteen bytes as sixteen 16-bit lanes.
__attribute__((target("avx2"))) inline __m256i Widen(const uint8_t* p) {
  return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

// The rows a sharpened row reads and writes, and the fixed-point factors.
struct SharpenLine {
  const uint8_t *above, *row, *below;
  uint8_t* out;
  uint32_t a, k;
};

// Bytes from .. to - 1 of one row, sixteen at a time; returns where it
// stopped (fewer than 16 bytes before `to`). kALow: A has a low half (alpha
// 2.0, always, in the program, has none); kKHigh: K has a high half (only
// for alpha within 2^-17 of 6).
template <bool kALow, bool kKHigh>
size_t SharpenSse2(const SharpenLine& line, size_t from, size_t to) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i a_high = _mm_set1_epi16(static_cast<int16_t>(line.a >> 16));
  const __m128i a_low = _mm_set1_epi16(static_cast<int16_t>(line.a & 0xFFFF));
  const __m128i k_high = _mm_set1_epi16(static_cast<int16_t>(line.k >> 16));
  const __m128i k_low = _mm_set1_epi16(static_cast<int16_t>(line.k & 0xFFFF));
  auto load = [](const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
  size_t i = from;
  for (; i + 16 <= to; i += 16) {
    const __m128i c = load(line.row + i), l = load(line.row + i - 3), r = load(line.row + i + 3);
    const __m128i u = load(line.above + i), d = load(line.below + i);
    __m128i half[2];
    for (int part = 0; part < 2; ++part) {
      auto widen = [&](__m128i v) { return part ? _mm_unpackhi_epi8(v, zero) : _mm_unpacklo_epi8(v, zero); };
      const __m128i centre = widen(c);
      const __m128i cross =
          _mm_add_epi16(_mm_add_epi16(_mm_add_epi16(widen(u), widen(l)), _mm_add_epi16(centre, widen(r))), widen(d));
      half[part] =
          _mm_sub_epi16(ScaleRound<true, kALow>(centre, a_high, a_low), ScaleRound<kKHigh, true>(cross, k_high, k_low));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(line.out + i), _mm_packus_epi16(half[0], half[1]));
  }
  return i;
}

// The same, thirty-two bytes at a time.
template <bool kALow, bool kKHigh>
__attribute__((target("avx2"))) size_t SharpenAvx2(const SharpenLine& line, size_t from, size_t to) {
  const __m256i a_high = _mm256_set1_epi16(static_cast<int16_t>(line.a >> 16));
  const __m256i a_low = _mm256_set1_epi16(static_cast<int16_t>(line.a & 0xFFFF));
  const __m256i k_high = _mm256_set1_epi16(static_cast<int16_t>(line.k >> 16));
  const __m256i k_low = _mm256_set1_epi16(static_cast<int16_t>(line.k & 0xFFFF));
  size_t i = from;
  for (; i + 32 <= to; i += 32) {
    __m256i half[2];
    for (size_t part = 0; part < 2; ++part) {
      const size_t at = i + 16 * part;
      const __m256i centre = Widen(line.row + at);
      const __m256i cross =
          _mm256_add_epi16(_mm256_add_epi16(_mm256_add_epi16(Widen(line.above + at), Widen(line.row + at - 3)),
                                            _mm256_add_epi16(centre, Widen(line.row + at + 3))),
                           Widen(line.below + at));
      half[part] = _mm256_sub_epi16(ScaleRound<true, kALow>(centre, a_high, a_low),
                                    ScaleRound<kKHigh, true>(cross, k_high, k_low));
    }
    // The packing works within each 128-bit lane: put the lanes back in order.
    const __m256i bytes = _mm256_permute4x64_epi64(_mm256_packus_epi16(half[0], half[1]), 0xD8);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(line.out + i), bytes);
  }
  return i;
}

using SharpenForm = size_t (*)(const SharpenLine&, size_t, size_t);

// The forms for the factors: by whether A has a low half and K a high one.
constexpr SharpenForm kSharpenSse2[2][2] = {{SharpenSse2<false, false>, SharpenSse2<false, true>},
                                            {SharpenSse2<true, false>, SharpenSse2<true, true>}};
constexpr SharpenForm kSharpenAvx2[2][2] = {{SharpenAvx2<false, false>, SharpenAvx2<false, true>},
                                            {SharpenAvx2<true, false>, SharpenAvx2<true, true>}};

// The sharpening of one row's bytes from .. to - 1: the wide form (if any),
// then the narrow one, then the last few bytes one at a time.
void SharpenRow(const SharpenLine& line, size_t from, size_t to, SharpenForm wide, SharpenForm narrow) {
  size_t i = narrow(line, wide ? wide(line, from, to) : from, to);
  for (; i < to; ++i)
    line.out[i] = SharpenByte(
        line.row[i], line.above[i] + line.row[i - 3] + line.row[i] + line.row[i + 3] + line.below[i], line.a, line.k);
}

}  // namespace

// The turn keeps the pixel format and palette; the rotations make 24-bit
// bitmaps, which carry no palette.
void RotateRight(TBitmap* bitmap) {
  if (!bitmap) return;
  bitmap->SetPixelFormat(TPixelFormat::pf24bit);
  ApplyOrientation(*bitmap, kTurnedClockwise);
  bitmap->SetPalette({});
}

void RotateLeft(TBitmap* bitmap) {
  if (!bitmap) return;
  bitmap->SetPixelFormat(TPixelFormat::pf24bit);
  ApplyOrientation(*bitmap, kTurnedCounterClockwise);
  bitmap->SetPalette({});
}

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
  const bool a_low = (a & 0xFFFF) != 0, k_high = (k >> 16) != 0;
  const SharpenForm narrow = kSharpenSse2[a_low][k_high];
  const SharpenForm wide = UsableVectorLevel() >= VectorLevel::kAvx2 ? kSharpenAvx2[a_low][k_high] : nullptr;
  // Every row reads only the unchanged source: the halves can run on two threads.
  InTwoHalves(h - 2, PixelBytes(source) >= kTwoThreadBytes, [&](int begin, int end) {
    for (int y = begin + 1; y < end + 1; ++y) {
      const uint8_t* row = source.ScanLine(y);
      uint8_t* out = out_rows[static_cast<size_t>(y)];
      std::memcpy(out, row, 3);
      SharpenRow({source.ScanLine(y - 1), row, source.ScanLine(y + 1), out, a, k}, 3, bytes - 3, wide, narrow);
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
