// CCITT Group 3 and Group 4 data without a TIFF around it: raw .fax files and
// the OS/2 bitmaps compressed with Huffman 1D. libtiff decodes it inside a
// TIFF directory made up here.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/graphics.h"

// A 1-bit bitmap, 0 for white runs and 1 for black, with a white-and-black
// palette. Group 3 data (it starts with an end-of-line code) is read 1D or 2D,
// and a width of 0 is taken from its first line; Group 4 data needs no marker
// and a width of 0 makes it the narrowest that decodes without error. A height
// of 0 reads rows until the data or its end-of-page codes end.
TBitmap DecodeRawFax(const uint8_t* data, size_t size, int width, int height, const char* format_name);

// The fewest bytes of CCITT data that can code rows of width pixels. A 1D
// (Modified Huffman) row takes two bits at least and a bit per 213 pixels
// (2560 pixels in a 12-bit code); a 2D row can repeat the row above in one bit.
constexpr uint64_t LeastFaxBytes(uint64_t width, uint64_t rows, bool two_dimensional) {
  const uint64_t row_bits = two_dimensional ? 1 : (width * 3 + 639) / 640 > 2 ? (width * 3 + 639) / 640 : 2;
  return (row_bits * rows + 7) / 8;
}
