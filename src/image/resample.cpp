#include "image/resample.h"

#include <immintrin.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "image/resample_weights.h"
#include "platform/cpu_features.h"
#include "platform/memory_blocks.h"
#include "platform/sysutils.h"
#include "platform/two_threads.h"

// Both passes work on whole rows with SSE2: the horizontal pass multiplies
// pairs of neighbouring pixels by pairs of weights (one pmaddwd per two taps,
// three channels at once), the vertical pass pairs two source rows and runs
// along all bytes of the row. Sums are exact 32-bit integers, so the order of
// summation does not matter and zero weights inside a run change nothing; each
// sum then goes through the same few operations in every form. Where the
// processor has AVX2, the horizontal pass makes two source rows at once (one
// in each half of a register, with the same weights) and the vertical pass
// runs 32 bytes at a time. Horizontal rows are made on demand into a small
// ring that holds the rows one target row needs, so the intermediate image
// never exists as a whole; the two halves of the target rows each have their
// own ring and run on two threads.

namespace {

// Turns a channel sum into a byte: sum / weights truncated toward zero and
// clamped, or, when the weights add up to 0, the sum as an unsigned number
// shifted right by 8 and clamped.
struct Divisor {
  int sum = 0;
  float inverse = 0.0f;
  bool fast = false;  // DivideFast is exact for this sum
};

// For 0 < sum <= 2048 and |n| < 2^24 the single-precision product with the
// rounded reciprocal lies within 2^-15 of n / sum below 256, and the fraction
// of n / sum is 0 or at least 1/2048; adding 2^-12 before truncating therefore
// gives the exact quotient. Results of 256 and more, and negative ones, are
// clamped by the packing that follows.
constexpr int kMaxFastDivisor = 2048;

Divisor MakeDivisor(int sum) {
  Divisor d;
  d.sum = sum;
  d.fast = sum > 0 && sum <= kMaxFastDivisor;
  if (d.fast) d.inverse = 1.0f / static_cast<float>(sum);
  return d;
}

uint8_t DivideExact(int32_t n, int sum) {
  if (sum == 0) {
    const uint32_t shifted = static_cast<uint32_t>(n) >> 8;
    return static_cast<uint8_t>(shifted > 255 ? 255 : shifted);
  }
  const int32_t q = n / sum;
  return static_cast<uint8_t>(q < 0 ? 0 : q > 255 ? 255 : q);
}

inline __m128i DivideFast(__m128i n, __m128 inverse) {
  const __m128 q = _mm_add_ps(_mm_mul_ps(_mm_cvtepi32_ps(n), inverse), _mm_set1_ps(1.0f / 4096.0f));
  return _mm_cvttps_epi32(q);
}

__attribute__((target("avx2"))) inline __m256i DivideFast(__m256i n, __m256 inverse) {
  const __m256 q = _mm256_add_ps(_mm256_mul_ps(_mm256_cvtepi32_ps(n), inverse), _mm256_set1_ps(1.0f / 4096.0f));
  return _mm256_cvttps_epi32(q);
}

// A vector as a container element (keeps its alignment without attribute warnings).
struct Vec {
  __m128i v;
};

// Aligned here: without AVX enabled for the whole file the compiler gives a
// 256-bit vector type only 16-byte alignment.
struct alignas(32) TVec256 {
  __m256i v;
};

size_t RoundUp32(size_t n) { return (n + 31) & ~size_t(31); }

// The horizontal pass: source row -> target-width row of bytes.
struct HorizontalPass {
  struct Target {
    int first;   // pair-vector index of the run's first pixel
    int offset;  // into weights
    Divisor divisor;
  };
  int source_width = 0;
  int lowest = 0;  // source index of padded pixel 0
  int padded = 0;  // padded pixels: every run with its zero weights, plus one for the last pair's partner
  int pairs = 0;   // pmaddwd steps of every target: runs are lengthened with zero weights to the longest
  std::vector<Target> targets;
  TBlockArray<Vec> weights;  // (w0, w1) for blue, green, red, then (0, 0)

  HorizontalPass(int source_width, int target_width, ResampleFilter filter, float radius) : source_width(source_width) {
    const AxisWeights axis = ComputeAxisWeights(source_width, target_width, filter, radius);
    lowest = axis.lowest;
    padded = axis.highest - axis.lowest + 2;
    for (const AxisTarget& t : axis.targets) pairs = std::max(pairs, (t.count + 1) / 2);
    for (const AxisTarget& t : axis.targets) padded = std::max(padded, t.first - lowest + 2 * pairs);
    targets.reserve(axis.targets.size());
    weights = TBlockArray<Vec>(axis.targets.size() * static_cast<size_t>(pairs));
    Vec* next = weights.data();
    for (const AxisTarget& t : axis.targets) {
      targets.push_back(Target{t.first - lowest, static_cast<int>(next - weights.data()), MakeDivisor(t.sum)});
      for (int k = 0; k < 2 * pairs; k += 2) {
        const int16_t w0 = k < t.count ? axis.weights[static_cast<size_t>(t.offset + k)] : 0;
        const int16_t w1 = k + 1 < t.count ? axis.weights[static_cast<size_t>(t.offset + k + 1)] : 0;
        *next++ = Vec{_mm_setr_epi16(w0, w1, w0, w1, w0, w1, 0, 0)};
      }
    }
  }
};

// The vertical pass: rows of the horizontal result -> one target row.
struct VerticalPass {
  struct Pair {
    int row_a, row_b;
    int32_t weights;  // w_a in the low half, w_b in the high half
  };
  struct Target {
    int offset;  // into pairs
    int pairs;
    Divisor divisor;
  };
  TBlockArray<Pair> pairs;
  std::vector<Target> targets;
  int span = 1;  // most distinct consecutive rows one target row reads

  VerticalPass(int source_height, int target_height, ResampleFilter filter, float radius) {
    const AxisWeights axis = ComputeAxisWeights(source_height, target_height, filter, radius);
    targets.reserve(axis.targets.size());
    // Nonzero taps in pairs, the last one of an odd count with a zero partner.
    size_t pair_count = 0;
    for (const AxisTarget& t : axis.targets) {
      const auto first = axis.weights.begin() + t.offset;
      pair_count += static_cast<size_t>(t.count - std::count(first, first + t.count, int16_t(0)) + 1) / 2;
    }
    pairs = TBlockArray<Pair>(pair_count);
    Pair* next = pairs.data();
    std::vector<std::pair<int, int16_t>> taps;
    for (const AxisTarget& t : axis.targets) {
      taps.clear();
      int low = source_height, high = -1;
      for (int k = 0; k < t.count; ++k) {
        const int16_t w = axis.weights[static_cast<size_t>(t.offset + k)];
        if (w == 0) continue;
        const int row = MirrorIndex(t.first + k, source_height);
        taps.emplace_back(row, w);
        low = std::min(low, row);
        high = std::max(high, row);
      }
      if (taps.size() % 2) taps.emplace_back(taps.back().first, int16_t(0));
      Target v{static_cast<int>(next - pairs.data()), static_cast<int>(taps.size() / 2), MakeDivisor(t.sum)};
      for (size_t k = 0; k < taps.size(); k += 2)
        *next++ = Pair{taps[k].first, taps[k + 1].first,
                       static_cast<int32_t>(static_cast<uint16_t>(taps[k].second) |
                                            (static_cast<uint32_t>(static_cast<uint16_t>(taps[k + 1].second)) << 16))};
      if (high >= low) span = std::max(span, high - low + 1);
      targets.push_back(v);
    }
  }
};

// The plans of both passes, made once and shared by the threads.
struct Plans {
  Plans(const TBitmap& source, int target_width, int target_height, ResampleFilter filter, float radius)
      : source(source),
        horizontal(source.Width(), target_width, filter, radius),
        vertical(source.Height(), target_height, filter, radius),
        row_bytes(static_cast<size_t>(target_width) * 3),
        stride(RoundUp32(row_bytes + 1)),
        ring_rows(std::min(source.Height(), vertical.span + 1)),
        wide(UsableVectorLevel() >= VectorLevel::kAvx2) {
    if (uint64_t(stride) * uint64_t(ring_rows) > kMaxBitmapBytes)
      throw Exception(Format("Not enough memory for a %d x %d bitmap", target_width, ring_rows));
  }
  const TBitmap& source;
  HorizontalPass horizontal;
  VerticalPass vertical;
  size_t row_bytes;
  size_t stride;  // of a ring row, with room for whole 32-byte reads
  int ring_rows;  // the rows one target row reads, and one more for making rows in pairs
  bool wide;      // the AVX2 forms
};

// One target pixel's channel sums (lanes blue, green, red, 0) into out, as bytes.
void StoreExact(__m128i sum, int divisor, uint8_t* out) {
  alignas(16) int32_t lanes[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes), sum);
  for (int c = 0; c < 3; ++c) out[c] = DivideExact(lanes[c], divisor);
}

// The targets of one source row from its pixel pairs, kSteps pmaddwd steps
// each (0: the plan's number).
struct TargetsSse2 {
  template <int kSteps>
  static void Run(const HorizontalPass& plan, const Vec* pairs, uint8_t* out) {
    const int steps = kSteps ? kSteps : plan.pairs;
    const Vec* weights = plan.weights.data();
    for (const HorizontalPass::Target& t : plan.targets) {
      const Vec* q = pairs + t.first;
      const Vec* w = weights + t.offset;
      __m128i sum = _mm_setzero_si128();
      for (int p = 0; p < steps; ++p) sum = _mm_add_epi32(sum, _mm_madd_epi16(q[2 * p].v, w[p].v));
      if (t.divisor.fast) {
        __m128i bytes = DivideFast(sum, _mm_set1_ps(t.divisor.inverse));
        bytes = _mm_packs_epi32(bytes, bytes);
        bytes = _mm_packus_epi16(bytes, bytes);
        const uint32_t bgr = static_cast<uint32_t>(_mm_cvtsi128_si32(bytes));
        std::memcpy(out, &bgr, 4);  // the fourth byte is the next pixel's, or the ring row's slack
      } else {
        StoreExact(sum, t.divisor.sum, out);
      }
      out += 3;
    }
  }
};

// The same for two source rows at once: row a in the low half of each
// register, row b in the high half, with the same weights and operations.
struct TargetsAvx2 {
  template <int kSteps>
  __attribute__((target("avx2"))) static void Run(const HorizontalPass& plan, const TVec256* pairs, uint8_t* a,
                                                  uint8_t* b) {
    const int steps = kSteps ? kSteps : plan.pairs;
    const Vec* weights = plan.weights.data();
    for (const HorizontalPass::Target& t : plan.targets) {
      const TVec256* q = pairs + t.first;
      const Vec* w = weights + t.offset;
      __m256i sum = _mm256_setzero_si256();
      for (int p = 0; p < steps; ++p)
        sum = _mm256_add_epi32(sum, _mm256_madd_epi16(q[2 * p].v, _mm256_broadcastsi128_si256(w[p].v)));
      if (t.divisor.fast) {
        __m256i bytes = DivideFast(sum, _mm256_set1_ps(t.divisor.inverse));
        bytes = _mm256_packs_epi32(bytes, bytes);
        bytes = _mm256_packus_epi16(bytes, bytes);
        const uint32_t bgr_a = static_cast<uint32_t>(_mm256_cvtsi256_si32(bytes));
        const uint32_t bgr_b = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm256_extracti128_si256(bytes, 1)));
        std::memcpy(a, &bgr_a, 4);  // the fourth byte is the next pixel's, or the ring row's slack
        std::memcpy(b, &bgr_b, 4);
      } else {
        StoreExact(_mm256_castsi256_si128(sum), t.divisor.sum, a);
        StoreExact(_mm256_extracti128_si256(sum, 1), t.divisor.sum, b);
      }
      a += 3;
      b += 3;
    }
  }
};

// Form::Run<steps>(arguments...), with the loop unrolled for the usual numbers of steps.
template <typename Form, typename... Arguments>
void WithSteps(int steps, const Arguments&... arguments) {
  switch (steps) {
    case 1: return Form::template Run<1>(arguments...);
    case 2: return Form::template Run<2>(arguments...);
    case 3: return Form::template Run<3>(arguments...);
    case 4: return Form::template Run<4>(arguments...);
    case 5: return Form::template Run<5>(arguments...);
    case 6: return Form::template Run<6>(arguments...);
    case 7: return Form::template Run<7>(arguments...);
    case 8: return Form::template Run<8>(arguments...);
    case 9: return Form::template Run<9>(arguments...);
    case 10: return Form::template Run<10>(arguments...);
    case 11: return Form::template Run<11>(arguments...);
    case 12: return Form::template Run<12>(arguments...);
    default: return Form::template Run<0>(arguments...);
  }
}

// Makes target rows one after another, each from the horizontal results of
// the source rows it needs, kept in a ring. Everything it needs is allocated
// when it is made: running it allocates nothing and cannot fail.
class Resampler {
 public:
  explicit Resampler(const Plans& plans)
      : source_(plans.source),
        horizontal_(plans.horizontal),
        vertical_(plans.vertical),
        row_bytes_(plans.row_bytes),
        stride_(plans.stride),
        ring_rows_(plans.ring_rows),
        wide_(plans.wide) {
    // None of these is filled: a ring row is made before it is read, and the
    // bytes read past a row's end give only results that are thrown away.
    ring_ = TBlockArray<uint8_t>(stride_ * static_cast<size_t>(ring_rows_));
    ring_source_row_.assign(static_cast<size_t>(ring_rows_), -1);
    const size_t padded_bytes = static_cast<size_t>(horizontal_.padded) * 3 + 16;
    padded_ = TBlockArray<uint8_t>(padded_bytes * (wide_ ? 2 : 1));
    pixel_pairs_ = TBlockArray<Vec>(static_cast<size_t>(horizontal_.padded));
    if (wide_) row_pairs_ = TBlockArray<TVec256>(static_cast<size_t>(horizontal_.padded));
    size_t most_pairs = 0;
    for (const VerticalPass::Target& t : vertical_.targets)
      most_pairs = std::max(most_pairs, static_cast<size_t>(t.pairs));
    row_a_.reserve(most_pairs);
    row_b_.reserve(most_pairs);
  }

  // Fills target rows [begin, end); rows holds the target's row pointers.
  void Run(uint8_t* const* rows, int begin, int end) {
    for (int i = begin; i < end; ++i) {
      const VerticalPass::Target& t = vertical_.targets[static_cast<size_t>(i)];
      row_a_.clear();
      row_b_.clear();
      for (int p = 0; p < t.pairs; ++p) {
        const VerticalPass::Pair& pair = vertical_.pairs[static_cast<size_t>(t.offset + p)];
        row_a_.push_back(HorizontalRow(pair.row_a));
        row_b_.push_back(HorizontalRow(pair.row_b));
      }
      size_t x = 0;
      if (wide_ && t.divisor.fast) x = FilterColumnsAvx2(t, rows[i]);
      FilterColumns(t, rows[i], x);
    }
  }

 private:
  uint8_t* RingRow(int source_row) { return ring_.data() + static_cast<size_t>(source_row % ring_rows_) * stride_; }

  // The horizontal result of a source row, made when the ring lacks it. With
  // AVX2 the next row is made with it when the ring lacks that one too: the
  // ring has a row more than one target row reads, so the slot it takes holds
  // no row the current target row reads.
  const uint8_t* HorizontalRow(int source_row) {
    uint8_t* row = RingRow(source_row);
    if (ring_source_row_[static_cast<size_t>(source_row % ring_rows_)] == source_row) return row;
    const int next = source_row + 1;
    if (wide_ && ring_rows_ >= 2 && next < source_.Height() &&
        ring_source_row_[static_cast<size_t>(next % ring_rows_)] != next) {
      FilterTwoRowsAvx2(source_.ScanLine(source_row), source_.ScanLine(next), row, RingRow(next));
      ring_source_row_[static_cast<size_t>(next % ring_rows_)] = next;
    } else {
      FilterRow(source_.ScanLine(source_row), row);
    }
    ring_source_row_[static_cast<size_t>(source_row % ring_rows_)] = source_row;
    return row;
  }

  // The source row with mirrored edges around a plain copy, as padded pixels.
  void Pad(const uint8_t* source, uint8_t* padded) const {
    const int width = horizontal_.source_width;
    const int lowest = horizontal_.lowest;
    const int inside_from = std::max(0, -lowest);
    const int inside_to = std::min(horizontal_.padded, width - lowest);
    for (int k = 0; k < horizontal_.padded; ++k) {
      if (k == inside_from && inside_to > inside_from) {
        std::memcpy(padded + 3 * k, source + 3 * (k + lowest), 3 * static_cast<size_t>(inside_to - inside_from));
        k = inside_to - 1;
        continue;
      }
      const uint8_t* s = source + 3 * MirrorIndex(k + lowest, width);
      padded[3 * k] = s[0];
      padded[3 * k + 1] = s[1];
      padded[3 * k + 2] = s[2];
    }
  }

  void FilterRow(const uint8_t* source, uint8_t* out) {
    uint8_t* padded = padded_.data();
    Pad(source, padded);
    // Each pixel with its right neighbour as words: b, b', g, g', r, r', -, -.
    const __m128i zero = _mm_setzero_si128();
    Vec* pairs = pixel_pairs_.data();
    const int pair_count = horizontal_.padded - 1;
    for (int k = 0; k < pair_count; ++k) {
      const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(padded + 3 * k));
      pairs[k].v = _mm_unpacklo_epi8(_mm_unpacklo_epi8(v, _mm_srli_si128(v, 3)), zero);
    }
    WithSteps<TargetsSse2>(horizontal_.pairs, horizontal_, pairs, out);
  }

  // Two source rows at once, row a in the low half of each register and row b
  // in the high half: the same pairs, weights and operations as FilterRow.
  __attribute__((target("avx2"))) void FilterTwoRowsAvx2(const uint8_t* source_a, const uint8_t* source_b,
                                                         uint8_t* out_a, uint8_t* out_b) {
    const size_t padded_bytes = static_cast<size_t>(horizontal_.padded) * 3 + 16;
    uint8_t* padded_a = padded_.data();
    uint8_t* padded_b = padded_a + padded_bytes;
    Pad(source_a, padded_a);
    Pad(source_b, padded_b);
    const __m256i zero = _mm256_setzero_si256();
    TVec256* pairs = row_pairs_.data();
    const int pair_count = horizontal_.padded - 1;
    for (int k = 0; k < pair_count; ++k) {
      const __m256i v = _mm256_inserti128_si256(
          _mm256_castsi128_si256(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(padded_a + 3 * k))),
          _mm_loadl_epi64(reinterpret_cast<const __m128i*>(padded_b + 3 * k)), 1);
      pairs[k].v = _mm256_unpacklo_epi8(_mm256_unpacklo_epi8(v, _mm256_srli_si256(v, 3)), zero);
    }
    WithSteps<TargetsAvx2>(horizontal_.pairs, horizontal_, pairs, out_a, out_b);
  }

  // One target row from the ring rows in row_a_ / row_b_, from byte `from` on.
  void FilterColumns(const VerticalPass::Target& t, uint8_t* out, size_t from) {
    const __m128i zero = _mm_setzero_si128();
    const __m128 inverse = _mm_set1_ps(t.divisor.inverse);
    const VerticalPass::Pair* pairs = vertical_.pairs.data() + t.offset;
    for (size_t x = from; x < row_bytes_; x += 16) {
      __m128i s0 = zero, s1 = zero, s2 = zero, s3 = zero;
      for (int p = 0; p < t.pairs; ++p) {
        const __m128i w = _mm_set1_epi32(pairs[p].weights);
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row_a_[static_cast<size_t>(p)] + x));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row_b_[static_cast<size_t>(p)] + x));
        const __m128i lo = _mm_unpacklo_epi8(a, b);
        const __m128i hi = _mm_unpackhi_epi8(a, b);
        s0 = _mm_add_epi32(s0, _mm_madd_epi16(_mm_unpacklo_epi8(lo, zero), w));
        s1 = _mm_add_epi32(s1, _mm_madd_epi16(_mm_unpackhi_epi8(lo, zero), w));
        s2 = _mm_add_epi32(s2, _mm_madd_epi16(_mm_unpacklo_epi8(hi, zero), w));
        s3 = _mm_add_epi32(s3, _mm_madd_epi16(_mm_unpackhi_epi8(hi, zero), w));
      }
      alignas(16) uint8_t bytes[16];
      if (t.divisor.fast) {
        const __m128i words_lo = _mm_packs_epi32(DivideFast(s0, inverse), DivideFast(s1, inverse));
        const __m128i words_hi = _mm_packs_epi32(DivideFast(s2, inverse), DivideFast(s3, inverse));
        _mm_store_si128(reinterpret_cast<__m128i*>(bytes), _mm_packus_epi16(words_lo, words_hi));
      } else {
        alignas(16) int32_t lanes[16];
        _mm_store_si128(reinterpret_cast<__m128i*>(lanes), s0);
        _mm_store_si128(reinterpret_cast<__m128i*>(lanes + 4), s1);
        _mm_store_si128(reinterpret_cast<__m128i*>(lanes + 8), s2);
        _mm_store_si128(reinterpret_cast<__m128i*>(lanes + 12), s3);
        for (int k = 0; k < 16; ++k) bytes[k] = DivideExact(lanes[k], t.divisor.sum);
      }
      std::memcpy(out + x, bytes, std::min<size_t>(16, row_bytes_ - x));
    }
  }

  // The same for the whole 32-byte steps of a row whose divisor is fast;
  // returns where it stopped. Every step stays within 128-bit halves, so the
  // bytes come out in order.
  __attribute__((target("avx2"))) size_t FilterColumnsAvx2(const VerticalPass::Target& t, uint8_t* out) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256 inverse = _mm256_set1_ps(t.divisor.inverse);
    const VerticalPass::Pair* pairs = vertical_.pairs.data() + t.offset;
    size_t x = 0;
    for (; x + 32 <= row_bytes_; x += 32) {
      __m256i s0 = zero, s1 = zero, s2 = zero, s3 = zero;
      for (int p = 0; p < t.pairs; ++p) {
        const __m256i w = _mm256_set1_epi32(pairs[p].weights);
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row_a_[static_cast<size_t>(p)] + x));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row_b_[static_cast<size_t>(p)] + x));
        const __m256i lo = _mm256_unpacklo_epi8(a, b);
        const __m256i hi = _mm256_unpackhi_epi8(a, b);
        s0 = _mm256_add_epi32(s0, _mm256_madd_epi16(_mm256_unpacklo_epi8(lo, zero), w));
        s1 = _mm256_add_epi32(s1, _mm256_madd_epi16(_mm256_unpackhi_epi8(lo, zero), w));
        s2 = _mm256_add_epi32(s2, _mm256_madd_epi16(_mm256_unpacklo_epi8(hi, zero), w));
        s3 = _mm256_add_epi32(s3, _mm256_madd_epi16(_mm256_unpackhi_epi8(hi, zero), w));
      }
      const __m256i words_lo = _mm256_packs_epi32(DivideFast(s0, inverse), DivideFast(s1, inverse));
      const __m256i words_hi = _mm256_packs_epi32(DivideFast(s2, inverse), DivideFast(s3, inverse));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), _mm256_packus_epi16(words_lo, words_hi));
    }
    return x;
  }

  const TBitmap& source_;
  const HorizontalPass& horizontal_;
  const VerticalPass& vertical_;
  size_t row_bytes_;
  size_t stride_;
  int ring_rows_;
  bool wide_;
  TBlockArray<uint8_t> ring_;
  std::vector<int> ring_source_row_;
  TBlockArray<uint8_t> padded_;
  TBlockArray<Vec> pixel_pairs_;
  TBlockArray<TVec256> row_pairs_;
  std::vector<const uint8_t*> row_a_, row_b_;
};

}  // namespace

void ResampleBitmap(int new_width, int new_height, ResampleFilter filter, float radius, TBitmap& source,
                    TBitmap& target) {
  source.SetPixelFormat(TPixelFormat::pf24bit);
  target.SetPixelFormat(TPixelFormat::pf24bit);
  target.SetSize(new_width, new_height);
  if (source.Empty() || target.Empty()) return;

  // Everything that can fail comes before the first pixel is written.
  const Plans plans(static_cast<const TBitmap&>(source), new_width, new_height, filter, radius);
  Resampler first(plans), second(plans);
  std::vector<uint8_t*> rows(static_cast<size_t>(new_height));
  for (int y = 0; y < new_height; ++y) rows[static_cast<size_t>(y)] = target.ScanLine(y);
  // Each half of the target rows makes the source rows it needs itself.
  const size_t work = plans.row_bytes * static_cast<size_t>(new_height) +
                      static_cast<size_t>(source.Width()) * 3 * static_cast<size_t>(source.Height());
  InTwoHalves(new_height, work >= kTwoThreadBytes,
              [&](int begin, int end) { (begin == 0 ? first : second).Run(rows.data(), begin, end); });
}
