// A file of a few bytes cannot hold a huge picture: every decoder weighs what
// the file can give against the least its coding needs for the picture it
// claims, and refuses the picture before allocating it.
#pragma once

#include <cstdint>

// The least number of coded bytes that give raw_bytes in a coding of which
// one byte expands to at most max_expansion bytes.
constexpr uint64_t LeastCodedBytes(uint64_t raw_bytes, uint64_t max_expansion) {
  return (raw_bytes + max_expansion - 1) / max_expansion;
}

// Raises "<format> image: the file holds too little data for a WxH image"
// when the available bytes are fewer than the least the picture needs.
void CheckDataSuffices(uint64_t least_bytes, uint64_t available_bytes, int64_t width, int64_t height,
                       const char* format_name);

// Pixels a picture may have that no data fills: a canvas around a smaller
// image, or pixels a run-length code skips. A picture larger than this must
// be one its data could fill whole.
constexpr uint64_t kDatalessPixels = uint64_t(1) << 20;

// Some codings make a flat picture of any size out of a few bytes
// (arithmetic-coded JPEG blocks), and every pixel still costs decoding work:
// those files must give a byte for every 4096 bytes of samples, which real
// pictures exceed by far.
constexpr uint64_t LeastFlatCodedBytes(uint64_t sample_bytes) { return LeastCodedBytes(sample_bytes, 4096); }
