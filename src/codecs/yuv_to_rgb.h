// Y'CbCr samples of 8 to 12 bits to 8-bit red, green and blue by the matrix
// and range the H.273 code points name, as libavif converts them: each
// sample scaled to 0..1 in single precision, chroma planes of half width
// (and half height) brought to full size bilinearly with their samples
// centred between the luma samples they cover, the matrix applied, the
// result clamped to 0..1 and rounded to 8 bits. The same operations in the
// same order give the same bits on every build.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

enum class ChromaLayout { k400, k420, k422, k444 };

// Planes of samples as an AV1 decoder gives them: bytes at 8 bits, 16-bit
// words above.
struct YuvPlanes {
  const uint8_t* plane[3] = {};
  ptrdiff_t stride[3] = {};   // bytes from one row to the next
  int width = 0, height = 0;  // of the luma plane
  int depth = 8;
  ChromaLayout layout = ChromaLayout::k444;
};

// Whether the conversion knows the matrix (H.273 MatrixCoefficients):
// identity, BT.709, unspecified (taken as BT.601), FCC, BT.470BG, BT.601,
// SMPTE 240, YCgCo, BT.2020 non-constant luminance, and the non-constant
// luminance matrix derived from the colour primaries.
bool YuvMatrixSupported(uint16_t matrix);

class YuvToRgb {
 public:
  // For samples of depth bits coded by a supported matrix; primaries
  // matter only to the matrix derived from them.
  YuvToRgb(uint16_t matrix, uint16_t primaries, bool full_range, int depth);

  // Converts the pixels [x, x + count) of row y into blue, green and red
  // bytes at out, pixel_bytes from one pixel to the next. The chroma of the
  // pixels at the edges of the range comes from their neighbours outside it,
  // as where the picture is converted whole.
  void Row(const YuvPlanes& yuv, int y, int x, int count, uint8_t* out, int pixel_bytes);

 private:
  float matrix_[3][3] = {{1, 0, 0}, {1, 0, 0}, {1, 0, 0}};  // red, green, blue from Y', Cb, Cr
  float luma_offset_ = 0, luma_scale_ = 1;
  float chroma_offset_ = 0, chroma_scale_ = 1;
  std::vector<float> luma_, cb_, cr_, column_;
};

// The samples [x, x + count) of row y of an alpha plane (the luma plane of
// its image) as 8-bit alpha, written to every fourth byte from out.
void AlphaRow(const YuvPlanes& alpha, bool full_range, int y, int x, int count, uint8_t* out);
