#include "codecs/yuv_to_rgb.h"

#include <algorithm>

namespace {

enum : uint16_t {
  kIdentity = 0,
  kBt709 = 1,
  kUnspecified = 2,
  kFcc = 4,
  kBt470bg = 5,
  kBt601 = 6,
  kSmpte240 = 7,
  kYcgco = 8,
  kBt2020 = 9,
  kFromPrimaries = 12,
};

struct Chromaticities {
  double red_x, red_y, green_x, green_y, blue_x, blue_y, white_x, white_y;
};

// H.273 ColourPrimaries; BT.709 for any other.
Chromaticities PrimariesOf(uint16_t primaries) {
  constexpr double kD65x = 0.3127, kD65y = 0.3290, kCx = 0.310, kCy = 0.316;
  switch (primaries) {
    case 4: return {0.67, 0.33, 0.21, 0.71, 0.14, 0.08, kCx, kCy};
    case 5: return {0.64, 0.33, 0.29, 0.60, 0.15, 0.06, kD65x, kD65y};
    case 6:
    case 7: return {0.630, 0.340, 0.310, 0.595, 0.155, 0.070, kD65x, kD65y};
    case 8: return {0.681, 0.319, 0.243, 0.692, 0.145, 0.049, kCx, kCy};
    case 9: return {0.708, 0.292, 0.170, 0.797, 0.131, 0.046, kD65x, kD65y};
    case 10: return {1.0, 0.0, 0.0, 1.0, 0.0, 0.0, 1.0 / 3, 1.0 / 3};
    case 11: return {0.680, 0.320, 0.265, 0.690, 0.150, 0.060, 0.314, 0.351};
    case 12: return {0.680, 0.320, 0.265, 0.690, 0.150, 0.060, kD65x, kD65y};
    case 22: return {0.630, 0.340, 0.295, 0.605, 0.155, 0.077, kD65x, kD65y};
    default: return {0.640, 0.330, 0.300, 0.600, 0.150, 0.060, kD65x, kD65y};
  }
}

// The luma weights of red and blue, KR and KB.
void LumaWeights(uint16_t matrix, uint16_t primaries, double& kr, double& kb) {
  switch (matrix) {
    case kBt709: kr = 0.2126, kb = 0.0722; return;
    case kFcc: kr = 0.30, kb = 0.11; return;
    case kSmpte240: kr = 0.212, kb = 0.087; return;
    case kBt2020: kr = 0.2627, kb = 0.0593; return;
    case kFromPrimaries: {
      // H.273, the equations for MatrixCoefficients 12.
      const Chromaticities c = PrimariesOf(primaries);
      const double zr = 1 - (c.red_x + c.red_y), zg = 1 - (c.green_x + c.green_y);
      const double zb = 1 - (c.blue_x + c.blue_y), zw = 1 - (c.white_x + c.white_y);
      const double d =
          c.white_y * (c.red_x * (c.green_y * zb - c.blue_y * zg) + c.green_x * (c.blue_y * zr - c.red_y * zb) +
                       c.blue_x * (c.red_y * zg - c.green_y * zr));
      kr = c.red_y *
           (c.white_x * (c.green_y * zb - c.blue_y * zg) + c.white_y * (c.blue_x * zg - c.green_x * zb) +
            zw * (c.green_x * c.blue_y - c.blue_x * c.green_y)) /
           d;
      kb = c.blue_y *
           (c.white_x * (c.red_y * zg - c.green_y * zr) + c.white_y * (c.green_x * zr - c.red_x * zg) +
            zw * (c.red_x * c.green_y - c.green_x * c.red_y)) /
           d;
      return;
    }
    default: kr = 0.299, kb = 0.114; return;  // BT.601, BT.470BG, unspecified
  }
}

template <typename Sample>
const Sample* RowOf(const YuvPlanes& yuv, int plane, int y) {
  return reinterpret_cast<const Sample*>(yuv.plane[plane] + yuv.stride[plane] * y);
}

// count samples from `from`, scaled: (sample - offset) * scale.
template <typename Sample>
void Scale(const Sample* from, int count, float offset, float scale, float* to) {
  for (int i = 0; i < count; ++i) to[i] = (float(from[i]) - offset) * scale;
}

// The chroma of pixels [x, x + count) of row y from a plane of half width
// (and half height, for 4:2:0). Each chroma sample lies midway between the
// luma samples it covers, so a pixel takes 3/4 of its own sample and 1/4 of
// the nearer neighbour, in each direction that is halved; the picture's
// edges repeat their samples.
template <typename Sample>
const float* UpsampleChroma(const YuvPlanes& yuv, int plane, int y, int x, int count, float offset, float scale,
                            std::vector<float>& column, std::vector<float>& up) {
  const int chroma_width = (yuv.width + 1) / 2;
  const int first = std::max(x / 2 - 1, 0), last = std::min((x + count - 1) / 2 + 1, chroma_width - 1);
  const int n = last - first + 1;
  column.resize(size_t(n) + 2);
  float* c = column.data() + 1;
  if (yuv.layout == ChromaLayout::k420) {
    const int chroma_height = (yuv.height + 1) / 2;
    const int near = y / 2, far = std::clamp(y % 2 ? near + 1 : near - 1, 0, chroma_height - 1);
    const Sample* a = RowOf<Sample>(yuv, plane, near) + first;
    const Sample* b = RowOf<Sample>(yuv, plane, far) + first;
    for (int i = 0; i < n; ++i)
      c[i] = 0.75f * ((float(a[i]) - offset) * scale) + 0.25f * ((float(b[i]) - offset) * scale);
  } else {
    Scale(RowOf<Sample>(yuv, plane, y) + first, n, offset, scale, c);
  }
  c[-1] = c[0];
  c[n] = c[n - 1];
  // Pixel 2k takes sample k and k - 1, pixel 2k + 1 sample k and k + 1.
  up.resize(2 * size_t(n));
  for (int k = 0; k < n; ++k) {
    up[2 * size_t(k)] = 0.25f * c[k - 1] + 0.75f * c[k];
    up[2 * size_t(k) + 1] = 0.75f * c[k] + 0.25f * c[k + 1];
  }
  return up.data() + (x - 2 * first);
}

// v, clamped to 0..1, as a byte. Rounding first gives the same byte.
uint8_t ToByte(float v) { return uint8_t(std::clamp(int(v * 255.0f + 0.5f), 0, 255)); }

// Red, green and blue of each pixel from its Y', Cb and Cr.
template <int kPixelBytes>
void Matrix(const float (&m)[3][3], const float* y, const float* cb, const float* cr, int count, uint8_t* out) {
  for (int i = 0; i < count; ++i, out += kPixelBytes) {
    const float red = y[i] * m[0][0] + cb[i] * m[0][1] + cr[i] * m[0][2];
    const float green = y[i] * m[1][0] + cb[i] * m[1][1] + cr[i] * m[1][2];
    const float blue = y[i] * m[2][0] + cb[i] * m[2][1] + cr[i] * m[2][2];
    out[0] = ToByte(blue);
    out[1] = ToByte(green);
    out[2] = ToByte(red);
  }
}

}  // namespace

bool YuvMatrixSupported(uint16_t matrix) {
  switch (matrix) {
    case kIdentity:
    case kBt709:
    case kUnspecified:
    case kFcc:
    case kBt470bg:
    case kBt601:
    case kSmpte240:
    case kYcgco:
    case kBt2020:
    case kFromPrimaries: return true;
    default: return false;
  }
}

YuvToRgb::YuvToRgb(uint16_t matrix, uint16_t primaries, bool full_range, int depth) {
  const float max = float((1 << depth) - 1), unit = float(1 << (depth - 8));
  luma_offset_ = full_range ? 0.0f : 16 * unit;
  luma_scale_ = full_range ? 1 / max : 1 / (219 * unit);
  chroma_offset_ = full_range ? float(1 << (depth - 1)) : 128 * unit;
  chroma_scale_ = full_range ? 1 / max : 1 / (224 * unit);
  if (matrix == kIdentity) {
    // Green, blue and red stored as they are, each scaled as luma.
    const float identity[3][3] = {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}};
    std::copy(&identity[0][0], &identity[0][0] + 9, &matrix_[0][0]);
    chroma_offset_ = luma_offset_;
    chroma_scale_ = luma_scale_;
  } else if (matrix == kYcgco) {
    const float ycgco[3][3] = {{1, -1, 1}, {1, 1, 0}, {1, -1, -1}};
    std::copy(&ycgco[0][0], &ycgco[0][0] + 9, &matrix_[0][0]);
  } else {
    double kr = 0, kb = 0;
    LumaWeights(matrix, primaries, kr, kb);
    const double kg = 1 - kr - kb;
    matrix_[0][2] = float(2 - 2 * kr);
    matrix_[1][1] = float(-2 * kb * (1 - kb) / kg);
    matrix_[1][2] = float(-2 * kr * (1 - kr) / kg);
    matrix_[2][1] = float(2 - 2 * kb);
  }
}

void YuvToRgb::Row(const YuvPlanes& yuv, int y, int x, int count, uint8_t* out, int pixel_bytes) {
  luma_.resize(size_t(count));
  cb_.resize(size_t(count));
  cr_.resize(size_t(count));
  const bool wide = yuv.depth > 8;
  if (wide)
    Scale(RowOf<uint16_t>(yuv, 0, y) + x, count, luma_offset_, luma_scale_, luma_.data());
  else
    Scale(RowOf<uint8_t>(yuv, 0, y) + x, count, luma_offset_, luma_scale_, luma_.data());
  const float* chroma[2] = {cb_.data(), cr_.data()};
  for (int plane = 1; plane <= 2; ++plane) {
    std::vector<float>& to = plane == 1 ? cb_ : cr_;
    switch (yuv.layout) {
      case ChromaLayout::k400: std::fill(to.begin(), to.end(), 0.0f); break;
      case ChromaLayout::k444:
        if (wide)
          Scale(RowOf<uint16_t>(yuv, plane, y) + x, count, chroma_offset_, chroma_scale_, to.data());
        else
          Scale(RowOf<uint8_t>(yuv, plane, y) + x, count, chroma_offset_, chroma_scale_, to.data());
        break;
      default:
        chroma[plane - 1] =
            wide ? UpsampleChroma<uint16_t>(yuv, plane, y, x, count, chroma_offset_, chroma_scale_, column_, to)
                 : UpsampleChroma<uint8_t>(yuv, plane, y, x, count, chroma_offset_, chroma_scale_, column_, to);
        break;
    }
  }
  if (pixel_bytes == 4)
    Matrix<4>(matrix_, luma_.data(), chroma[0], chroma[1], count, out);
  else
    Matrix<3>(matrix_, luma_.data(), chroma[0], chroma[1], count, out);
}

void AlphaRow(const YuvPlanes& alpha, bool full_range, int y, int x, int count, uint8_t* out) {
  const float unit = float(1 << (alpha.depth - 8));
  const float offset = full_range ? 0.0f : 16 * unit;
  const float scale = full_range ? 1 / float((1 << alpha.depth) - 1) : 1 / (219 * unit);
  const auto put = [&](float sample, uint8_t* to) { *to = ToByte((sample - offset) * scale); };
  if (alpha.depth > 8) {
    const uint16_t* from = RowOf<uint16_t>(alpha, 0, y) + x;
    for (int i = 0; i < count; ++i) put(float(from[i]), out + 4 * i);
  } else {
    const uint8_t* from = RowOf<uint8_t>(alpha, 0, y) + x;
    for (int i = 0; i < count; ++i) put(float(from[i]), out + 4 * i);
  }
}
