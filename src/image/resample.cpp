#include "image/resample.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "image/resample_weights.h"
#include "platform/sysutils.h"
#include "platform/two_threads.h"

// Both passes work on whole rows with SSE2: the horizontal pass multiplies
// pairs of neighbouring pixels by pairs of weights (one pmaddwd per two taps,
// three channels at once), the vertical pass pairs two source rows and runs
// along all bytes of the row. Sums are exact 32-bit integers, so the order of
// summation does not matter and zero weights inside a run change nothing.
// Horizontal rows are made on demand into a small ring that holds the rows one
// target row needs, so the intermediate image never exists as a whole; the two
// halves of the target rows each have their own ring and run on two threads.

namespace {

// Turns a channel sum into a byte: sum / weights truncated toward zero and
// clamped, or, when the weights add up to 0, the sum as an unsigned number
// shifted right by 8 and clamped.
struct TDivisor {
  int sum = 0;
  float inverse = 0.0f;
  bool fast = false; // DivideFast is exact for this sum
};

// For 0 < sum <= 2048 and |n| < 2^24 the single-precision product with the
// rounded reciprocal lies within 2^-15 of n / sum below 256, and the fraction
// of n / sum is 0 or at least 1/2048; adding 2^-12 before truncating therefore
// gives the exact quotient. Results of 256 and more, and negative ones, are
// clamped by the packing that follows.
constexpr int kMaxFastDivisor = 2048;

TDivisor MakeDivisor(int sum) {
  TDivisor d;
  d.sum = sum;
  d.fast = sum > 0 && sum <= kMaxFastDivisor;
  if (d.fast)
    d.inverse = 1.0f / static_cast<float>(sum);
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
  const __m128 q = _mm_add_ps(_mm_mul_ps(_mm_cvtepi32_ps(n), inverse),
                              _mm_set1_ps(1.0f / 4096.0f));
  return _mm_cvttps_epi32(q);
}

// A vector as a container element (keeps its alignment without attribute
// warnings).
struct TVec {
  __m128i v;
};

size_t RoundUp16(size_t n) { return (n + 15) & ~size_t(15); }

// The horizontal pass: source row -> target-width row of bytes.
struct THorizontal {
  struct Target {
    int first;  // pair-vector index of the run's first pixel
    int pairs;  // pmaddwd steps
    int offset; // into weights
    TDivisor divisor;
  };
  int source_width = 0;
  int lowest = 0; // source index of padded pixel 0
  int padded = 0; // padded pixels: every run, plus one for an odd run's partner
  std::vector<Target> targets;
  std::vector<TVec> weights; // (w0, w1) for blue, green, red, then (0, 0)

  THorizontal(int source_width, int target_width, TResampleFilter filter,
              float radius)
      : source_width(source_width) {
    const TAxisWeights axis =
        ComputeAxisWeights(source_width, target_width, filter, radius);
    lowest = axis.lowest;
    padded = axis.highest - axis.lowest + 2;
    targets.reserve(axis.targets.size());
    for (const TAxisTarget &t : axis.targets) {
      Target h{t.first - lowest, (t.count + 1) / 2,
               static_cast<int>(weights.size()), MakeDivisor(t.sum)};
      for (int k = 0; k < t.count; k += 2) {
        const int16_t w0 = axis.weights[static_cast<size_t>(t.offset + k)];
        const int16_t w1 =
            k + 1 < t.count
                ? axis.weights[static_cast<size_t>(t.offset + k + 1)]
                : 0;
        weights.push_back(TVec{_mm_setr_epi16(w0, w1, w0, w1, w0, w1, 0, 0)});
      }
      targets.push_back(h);
    }
  }
};

// The vertical pass: rows of the horizontal result -> one target row.
struct TVertical {
  struct Pair {
    int row_a, row_b;
    int32_t weights; // w_a in the low half, w_b in the high half
  };
  struct Target {
    int offset; // into pairs
    int pairs;
    TDivisor divisor;
  };
  std::vector<Pair> pairs;
  std::vector<Target> targets;
  int span = 1; // most distinct consecutive rows one target row reads

  TVertical(int source_height, int target_height, TResampleFilter filter,
            float radius) {
    const TAxisWeights axis =
        ComputeAxisWeights(source_height, target_height, filter, radius);
    targets.reserve(axis.targets.size());
    std::vector<std::pair<int, int16_t>> taps;
    for (const TAxisTarget &t : axis.targets) {
      taps.clear();
      int low = source_height, high = -1;
      for (int k = 0; k < t.count; ++k) {
        const int16_t w = axis.weights[static_cast<size_t>(t.offset + k)];
        if (w == 0)
          continue;
        const int row = MirrorIndex(t.first + k, source_height);
        taps.emplace_back(row, w);
        low = std::min(low, row);
        high = std::max(high, row);
      }
      if (taps.size() % 2)
        taps.emplace_back(taps.back().first, int16_t(0));
      Target v{static_cast<int>(pairs.size()),
               static_cast<int>(taps.size() / 2), MakeDivisor(t.sum)};
      for (size_t k = 0; k < taps.size(); k += 2)
        pairs.push_back(Pair{
            taps[k].first, taps[k + 1].first,
            static_cast<int32_t>(static_cast<uint16_t>(taps[k].second) |
                                 (static_cast<uint32_t>(
                                      static_cast<uint16_t>(taps[k + 1].second))
                                  << 16))});
      if (high >= low)
        span = std::max(span, high - low + 1);
      targets.push_back(v);
    }
  }
};

// The plans of both passes, made once and shared by the threads.
struct TPlans {
  TPlans(const TBitmap &source, int target_width, int target_height,
         TResampleFilter filter, float radius)
      : source(source),
        horizontal(source.Width(), target_width, filter, radius),
        vertical(source.Height(), target_height, filter, radius),
        row_bytes(static_cast<size_t>(target_width) * 3),
        stride(RoundUp16(row_bytes + 1)),
        ring_rows(std::min(source.Height(), vertical.span)) {
    if (uint64_t(stride) * uint64_t(ring_rows) > kMaxBitmapBytes)
      throw Exception(Format("Not enough memory for a %d x %d bitmap",
                             target_width, ring_rows));
  }
  const TBitmap &source;
  THorizontal horizontal;
  TVertical vertical;
  size_t row_bytes;
  size_t stride; // of a ring row, with room for whole 16-byte reads
  int ring_rows;
};

// Makes target rows one after another, each from the horizontal results of
// the source rows it needs, kept in a ring.
class TResampler {
public:
  explicit TResampler(const TPlans &plans)
      : source_(plans.source), horizontal_(plans.horizontal),
        vertical_(plans.vertical), row_bytes_(plans.row_bytes),
        stride_(plans.stride), ring_rows_(plans.ring_rows) {
    ring_.assign(stride_ * static_cast<size_t>(ring_rows_), 0);
    ring_source_row_.assign(static_cast<size_t>(ring_rows_), -1);
    padded_.assign(static_cast<size_t>(horizontal_.padded) * 3 + 16, 0);
    pixel_pairs_.resize(static_cast<size_t>(horizontal_.padded));
  }

  // Fills target rows [begin, end); rows holds the target's row pointers.
  void Run(uint8_t *const *rows, int begin, int end) {
    for (int i = begin; i < end; ++i) {
      const TVertical::Target &t = vertical_.targets[static_cast<size_t>(i)];
      row_a_.clear();
      row_b_.clear();
      for (int p = 0; p < t.pairs; ++p) {
        const TVertical::Pair &pair =
            vertical_.pairs[static_cast<size_t>(t.offset + p)];
        row_a_.push_back(HorizontalRow(pair.row_a));
        row_b_.push_back(HorizontalRow(pair.row_b));
      }
      FilterColumns(t, rows[i]);
    }
  }

private:
  // The horizontal result of a source row, made when the ring lacks it.
  const uint8_t *HorizontalRow(int source_row) {
    const size_t slot = static_cast<size_t>(source_row % ring_rows_);
    uint8_t *row = ring_.data() + slot * stride_;
    if (ring_source_row_[slot] != source_row) {
      FilterRow(source_.ScanLine(source_row), row);
      ring_source_row_[slot] = source_row;
    }
    return row;
  }

  void FilterRow(const uint8_t *source, uint8_t *out) {
    const int width = horizontal_.source_width;
    const int lowest = horizontal_.lowest;
    uint8_t *padded = padded_.data();
    // Mirrored edges around a plain copy of the row.
    const int inside_from = std::max(0, -lowest);
    const int inside_to = std::min(horizontal_.padded, width - lowest);
    for (int k = 0; k < horizontal_.padded; ++k) {
      if (k == inside_from && inside_to > inside_from) {
        std::memcpy(padded + 3 * k, source + 3 * (k + lowest),
                    3 * static_cast<size_t>(inside_to - inside_from));
        k = inside_to - 1;
        continue;
      }
      const uint8_t *s = source + 3 * MirrorIndex(k + lowest, width);
      padded[3 * k] = s[0];
      padded[3 * k + 1] = s[1];
      padded[3 * k + 2] = s[2];
    }
    // Each pixel with its right neighbour as words: b, b', g, g', r, r', -, -.
    const __m128i zero = _mm_setzero_si128();
    TVec *pairs = pixel_pairs_.data();
    const int pair_count = horizontal_.padded - 1;
    for (int k = 0; k < pair_count; ++k) {
      const __m128i v =
          _mm_loadl_epi64(reinterpret_cast<const __m128i *>(padded + 3 * k));
      pairs[k].v =
          _mm_unpacklo_epi8(_mm_unpacklo_epi8(v, _mm_srli_si128(v, 3)), zero);
    }
    const TVec *weights = horizontal_.weights.data();
    uint8_t *o = out;
    for (const THorizontal::Target &t : horizontal_.targets) {
      const TVec *q = pairs + t.first;
      const TVec *w = weights + t.offset;
      __m128i sum = zero;
      for (int p = 0; p < t.pairs; ++p)
        sum = _mm_add_epi32(sum, _mm_madd_epi16(q[2 * p].v, w[p].v));
      if (t.divisor.fast) {
        __m128i bytes = DivideFast(sum, _mm_set1_ps(t.divisor.inverse));
        bytes = _mm_packs_epi32(bytes, bytes);
        bytes = _mm_packus_epi16(bytes, bytes);
        const uint32_t bgr = static_cast<uint32_t>(_mm_cvtsi128_si32(bytes));
        std::memcpy(
            o, &bgr,
            4); // the fourth byte is the next pixel's, or the ring row's slack
      } else {
        alignas(16) int32_t lanes[4];
        _mm_store_si128(reinterpret_cast<__m128i *>(lanes), sum);
        for (int c = 0; c < 3; ++c)
          o[c] = DivideExact(lanes[c], t.divisor.sum);
      }
      o += 3;
    }
  }

  // One target row from the ring rows in row_a_ / row_b_.
  void FilterColumns(const TVertical::Target &t, uint8_t *out) {
    const __m128i zero = _mm_setzero_si128();
    const __m128 inverse = _mm_set1_ps(t.divisor.inverse);
    const TVertical::Pair *pairs = vertical_.pairs.data() + t.offset;
    for (size_t x = 0; x < row_bytes_; x += 16) {
      __m128i s0 = zero, s1 = zero, s2 = zero, s3 = zero;
      for (int p = 0; p < t.pairs; ++p) {
        const __m128i w = _mm_set1_epi32(pairs[p].weights);
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(
            row_a_[static_cast<size_t>(p)] + x));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(
            row_b_[static_cast<size_t>(p)] + x));
        const __m128i lo = _mm_unpacklo_epi8(a, b);
        const __m128i hi = _mm_unpackhi_epi8(a, b);
        s0 = _mm_add_epi32(s0, _mm_madd_epi16(_mm_unpacklo_epi8(lo, zero), w));
        s1 = _mm_add_epi32(s1, _mm_madd_epi16(_mm_unpackhi_epi8(lo, zero), w));
        s2 = _mm_add_epi32(s2, _mm_madd_epi16(_mm_unpacklo_epi8(hi, zero), w));
        s3 = _mm_add_epi32(s3, _mm_madd_epi16(_mm_unpackhi_epi8(hi, zero), w));
      }
      alignas(16) uint8_t bytes[16];
      if (t.divisor.fast) {
        const __m128i words_lo =
            _mm_packs_epi32(DivideFast(s0, inverse), DivideFast(s1, inverse));
        const __m128i words_hi =
            _mm_packs_epi32(DivideFast(s2, inverse), DivideFast(s3, inverse));
        _mm_store_si128(reinterpret_cast<__m128i *>(bytes),
                        _mm_packus_epi16(words_lo, words_hi));
      } else {
        alignas(16) int32_t lanes[16];
        _mm_store_si128(reinterpret_cast<__m128i *>(lanes), s0);
        _mm_store_si128(reinterpret_cast<__m128i *>(lanes + 4), s1);
        _mm_store_si128(reinterpret_cast<__m128i *>(lanes + 8), s2);
        _mm_store_si128(reinterpret_cast<__m128i *>(lanes + 12), s3);
        for (int k = 0; k < 16; ++k)
          bytes[k] = DivideExact(lanes[k], t.divisor.sum);
      }
      std::memcpy(out + x, bytes, std::min<size_t>(16, row_bytes_ - x));
    }
  }

  const TBitmap &source_;
  const THorizontal &horizontal_;
  const TVertical &vertical_;
  size_t row_bytes_;
  size_t stride_;
  int ring_rows_;
  std::vector<uint8_t> ring_;
  std::vector<int> ring_source_row_;
  std::vector<uint8_t> padded_;
  std::vector<TVec> pixel_pairs_;
  std::vector<const uint8_t *> row_a_, row_b_;
};

} // namespace

void ResampleBitmap(int new_width, int new_height, TResampleFilter filter,
                    float radius, TBitmap &source, TBitmap &target) {
  source.SetPixelFormat(TPixelFormat::pf24bit);
  target.SetPixelFormat(TPixelFormat::pf24bit);
  target.SetSize(new_width, new_height);
  if (source.Empty() || target.Empty())
    return;

  const TPlans plans(static_cast<const TBitmap &>(source), new_width,
                     new_height, filter, radius);
  std::vector<uint8_t *> rows(static_cast<size_t>(new_height));
  for (int y = 0; y < new_height; ++y)
    rows[static_cast<size_t>(y)] = target.ScanLine(y);
  // Each half of the target rows makes the source rows it needs itself.
  const size_t work = plans.row_bytes * static_cast<size_t>(new_height) +
                      static_cast<size_t>(source.Width()) * 3 *
                          static_cast<size_t>(source.Height());
  InTwoHalves(new_height, work >= kTwoThreadBytes, [&](int begin, int end) {
    TResampler resampler(plans);
    resampler.Run(rows.data(), begin, end);
  });
}
