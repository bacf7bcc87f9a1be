// The pixel filters of bitmapstuff: quarter turns, sharpening, smoothing.
#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "image/bitmapstuff.h"
#include "pixels/orientation.h"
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

// (cross * K + 32767) >> 16 for every cross sum 0..1275 as one high
// multiply, (cross + offset) * factor >> 16, where some K have such a form
// (those of alpha 2.0, 3.0, 4.0 and next to 6 do).
struct CrossMulhi {
  uint16_t offset, factor;
};

// The rows a sharpened row reads and writes, and the fixed-point factors.
struct SharpenLine {
  const uint8_t *above, *row, *below;
  uint8_t* out;
  uint32_t a, k;
  CrossMulhi mulhi;  // for the forms that use one
};

// Asks for the row below 4 KiB ahead of byte i: it is the one row a step
// reads from memory, where the processor's own prefetching falls behind. At
// the row's end that is the next row's start; a prefetch never faults, even
// past the picture.
inline void PrefetchBelow(const SharpenLine& line, size_t i) {
  _mm_prefetch(reinterpret_cast<const char*>(reinterpret_cast<uintptr_t>(line.below) + i + 4096), _MM_HINT_T0);
}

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
    PrefetchBelow(line, i);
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

constexpr uint32_t kMaxCross = 5 * 255;

// Looks for a form with a factor near K that gives every cross sum's value,
// checked one by one.
bool FindCrossMulhi(uint32_t k, CrossMulhi* form) {
  auto floor_div = [](int64_t n, int64_t d) { return n >= 0 ? n / d : -((-n + d - 1) / d); };
  for (int64_t factor = std::max<int64_t>(int64_t{k} - 3, 1); factor <= std::min<int64_t>(int64_t{k} + 3, 0xFFFF);
       ++factor) {
    // Each cross sum bounds the offset from both sides.
    int64_t low = 0, high = 0xFFFF - int64_t{kMaxCross};
    for (uint32_t cross = 0; cross <= kMaxCross && low <= high; ++cross) {
      const int64_t want = (int64_t{cross} * k + 32767) >> 16, base = int64_t{cross} * factor;
      low = std::max(low, -floor_div(base - want * 65536, factor));
      high = std::min(high, floor_div((want + 1) * 65536 - 1 - base, factor));
    }
    if (low > high) continue;
    bool exact = true;
    for (uint32_t cross = 0; cross <= kMaxCross && exact; ++cross)
      exact = (((cross + uint32_t(low)) * uint32_t(factor)) >> 16) == ((cross * k + 32767) >> 16);
    if (exact) {
      *form = {static_cast<uint16_t>(low), static_cast<uint16_t>(factor)};
      return true;
    }
  }
  return false;
}

// (value * factor + 32767) >> 16 as ScaleRound above, 32 lanes at a time.
template <bool kHigh, bool kLow>
__attribute__((target("avx512f,avx512bw"))) inline __m512i ScaleRound(__m512i value, __m512i factor_high,
                                                                      __m512i factor_low) {
  __m512i result = kHigh ? _mm512_mullo_epi16(value, factor_high) : _mm512_setzero_si512();
  if (kLow) {
    const __m512i carry =
        _mm512_srli_epi16(_mm512_avg_epu16(_mm512_mullo_epi16(value, factor_low), _mm512_set1_epi16(32766)), 15);
    result = _mm512_add_epi16(_mm512_add_epi16(result, _mm512_mulhi_epu16(value, factor_low)), carry);
  }
  return result;
}

// The factors of SharpenAvx512 in every lane.
struct Avx512Factors {
  __m512i a_high, a_low, k_high, k_low, offset, factor;
};

// The cross term of 32 cross sums: by its CrossMulhi form or rounded.
template <bool kMulhi>
__attribute__((target("avx512f,avx512bw"))) inline __m512i CrossTerm(__m512i cross, const Avx512Factors& f) {
  if (kMulhi) return _mm512_mulhi_epu16(_mm512_add_epi16(cross, f.offset), f.factor);
  return ScaleRound<true, true>(cross, f.k_high, f.k_low);
}

// Bytes i .. i + 63 of one row. The even and odd bytes are the low and high
// halves of 16-bit lanes, so no widening shuffle is needed.
template <bool kALow, bool kMulhi>
__attribute__((target("avx512f,avx512bw"))) inline void SharpenStep64(const SharpenLine& line, size_t i,
                                                                      const Avx512Factors& f) {
  const __m512i c = _mm512_loadu_si512(line.row + i), l = _mm512_loadu_si512(line.row + i - 3);
  const __m512i r = _mm512_loadu_si512(line.row + i + 3), u = _mm512_loadu_si512(line.above + i);
  const __m512i d = _mm512_loadu_si512(line.below + i);
  // The 16-bit sums of the lanes hold the odd sums times 256 (mod 2^16) over
  // the even sums, which stay below 2^16.
  const __m512i lanes = _mm512_add_epi16(_mm512_add_epi16(_mm512_add_epi16(u, l), _mm512_add_epi16(c, r)), d);
  const __m512i c_odd = _mm512_srli_epi16(c, 8);
  const __m512i odd =
      _mm512_add_epi16(_mm512_add_epi16(_mm512_add_epi16(_mm512_srli_epi16(u, 8), _mm512_srli_epi16(l, 8)),
                                        _mm512_add_epi16(c_odd, _mm512_srli_epi16(r, 8))),
                       _mm512_srli_epi16(d, 8));
  const __m512i even = _mm512_sub_epi16(lanes, _mm512_slli_epi16(odd, 8));
  const __m512i c_even = _mm512_and_si512(c, _mm512_set1_epi16(0x00FF));
  // Below 0 the saturating difference stops at 0, above 255 the pack at 255.
  const __m512i v_even =
      _mm512_subs_epu16(ScaleRound<true, kALow>(c_even, f.a_high, f.a_low), CrossTerm<kMulhi>(even, f));
  const __m512i v_odd = _mm512_subs_epu16(ScaleRound<true, kALow>(c_odd, f.a_high, f.a_low), CrossTerm<kMulhi>(odd, f));
  // After the pack each 128-bit lane holds its 8 even bytes, then its 8 odd
  // ones: byte order 0, 8, 1, 9, ... 7, 15 puts them back in place.
  const __m512i interleave = _mm512_set4_epi32(0x0F070E06, 0x0D050C04, 0x0B030A02, 0x09010800);
  _mm512_storeu_si512(line.out + i, _mm512_shuffle_epi8(_mm512_packus_epi16(v_even, v_odd), interleave));
}

// Bytes from .. to - 1 of one row, sixty-four at a time, the last step
// ending at `to` (it may overlap the one before); needs to - from >= 64.
// kMulhi: the cross term has a CrossMulhi form.
template <bool kALow, bool kMulhi>
__attribute__((target("avx512f,avx512bw"))) size_t SharpenAvx512(const SharpenLine& line, size_t from, size_t to) {
  auto set = [](uint32_t v) { return static_cast<int16_t>(v); };
  const Avx512Factors f{_mm512_set1_epi16(set(line.a >> 16)),      _mm512_set1_epi16(set(line.a & 0xFFFF)),
                        _mm512_set1_epi16(set(line.k >> 16)),      _mm512_set1_epi16(set(line.k & 0xFFFF)),
                        _mm512_set1_epi16(set(line.mulhi.offset)), _mm512_set1_epi16(set(line.mulhi.factor))};
  // Steps where the middle row starts a cache line read it, the rows above
  // and below (same stride) and the output without splitting lines.
  SharpenStep64<kALow, kMulhi>(line, from, f);
  size_t i = from + 64 - (reinterpret_cast<uintptr_t>(line.row + from) & 63);
  for (; i + 64 <= to; i += 64) {
    PrefetchBelow(line, i);
    SharpenStep64<kALow, kMulhi>(line, i, f);
  }
  if (i < to) SharpenStep64<kALow, kMulhi>(line, to - 64, f);
  return to;
}

using SharpenForm = size_t (*)(const SharpenLine&, size_t, size_t);

// The forms for the factors: by whether A has a low half and K a high one.
constexpr SharpenForm kSharpenSse2[2][2] = {{SharpenSse2<false, false>, SharpenSse2<false, true>},
                                            {SharpenSse2<true, false>, SharpenSse2<true, true>}};
constexpr SharpenForm kSharpenAvx2[2][2] = {{SharpenAvx2<false, false>, SharpenAvx2<false, true>},
                                            {SharpenAvx2<true, false>, SharpenAvx2<true, true>}};
// By whether A has a low half and the cross term a CrossMulhi form; the
// rounded form takes any A (A has no low half only for whole alphas and those
// next to 1 or 6).
constexpr SharpenForm kSharpenAvx512[2][2] = {{SharpenAvx512<true, false>, SharpenAvx512<false, true>},
                                              {SharpenAvx512<true, false>, SharpenAvx512<true, true>}};

// The forms one picture uses: the widest needs 64 bytes in a row.
struct SharpenForms {
  SharpenForm widest, wide, narrow;
};

// The sharpening of one row's bytes from .. to - 1: the widest form if the
// row is long enough, else the wide form (if any), then the narrow one, then
// the last few bytes one at a time.
void SharpenRow(const SharpenLine& line, size_t from, size_t to, const SharpenForms& forms) {
  size_t i = forms.widest && to - from >= 64 ? forms.widest(line, from, to)
                                             : forms.narrow(line, forms.wide ? forms.wide(line, from, to) : from, to);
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
  ApplyOrientation(*bitmap, Orientation::kTurnedClockwise);
  bitmap->SetPalette({});
}

void RotateLeft(TBitmap* bitmap) {
  if (!bitmap) return;
  bitmap->SetPixelFormat(TPixelFormat::pf24bit);
  ApplyOrientation(*bitmap, Orientation::kTurnedCounterClockwise);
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
  const VectorLevel level = UsableVectorLevel();
  CrossMulhi mulhi{};
  const bool has_mulhi = level >= VectorLevel::kAvx512 && FindCrossMulhi(k, &mulhi);
  const SharpenForms forms{level >= VectorLevel::kAvx512 ? kSharpenAvx512[a_low][has_mulhi] : nullptr,
                           level >= VectorLevel::kAvx2 ? kSharpenAvx2[a_low][k_high] : nullptr,
                           kSharpenSse2[a_low][k_high]};
  // Every row reads only the unchanged source: the halves can run on two threads.
  InTwoHalves(h - 2, PixelBytes(source) >= kTwoThreadBytes, [&](int begin, int end) {
    for (int y = begin + 1; y < end + 1; ++y) {
      const uint8_t* row = source.ScanLine(y);
      uint8_t* out = out_rows[static_cast<size_t>(y)];
      std::memcpy(out, row, 3);
      SharpenRow({source.ScanLine(y - 1), row, source.ScanLine(y + 1), out, a, k, mulhi}, 3, bytes - 3, forms);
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
