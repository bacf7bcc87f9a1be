// The contract every file decoder keeps, and the one loader that runs it.
//
// A decoder reads a file in two phases. Its header phase (ReadHeader) reads
// the header, and any tables that say where the data lies, and states what
// the file claims in a ImageClaim: the picture's size, then the fewest bytes
// that could fill it against the bytes the file holds for it. The claim
// weighs each statement as it is made, so a file that cannot back its claim
// is refused before anything is made for the picture, no scan runs on a size
// beyond the caps, and the first fault a file has is the one named. Only then
// does DecodePicture ask the pixel phase (ReadPixels) for the picture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "codecs/decoded_graphic.h"

// Largest side and pixel count a picture may claim, so hostile headers cannot
// ask for more memory than a picture on screen could ever need.
constexpr int64_t kMaxImageSide = 1 << 16;
constexpr int64_t kMaxImagePixels = int64_t(1) << 28;

// The least number of coded bytes that give raw_bytes in a coding of which
// one byte expands to at most max_expansion bytes.
constexpr uint64_t LeastCodedBytes(uint64_t raw_bytes, uint64_t max_expansion) {
  return (raw_bytes + max_expansion - 1) / max_expansion;
}

// Pixels a picture may have that no data fills: a canvas around a smaller
// image, or pixels a run-length code skips. A picture larger than this must
// be one its data could fill whole.
constexpr uint64_t kDatalessPixels = uint64_t(1) << 20;

// Some codings make a flat picture of any size out of a few bytes
// (arithmetic-coded JPEG blocks), and every pixel still costs decoding work:
// those files must give a byte for every 4096 bytes of samples, which real
// pictures exceed by far.
constexpr uint64_t LeastFlatCodedBytes(uint64_t sample_bytes) { return LeastCodedBytes(sample_bytes, 4096); }

// What a file claims to hold: a picture, or a part of one that is decoded
// whole before it is laid into the picture (a layer, a component plane).
class ImageClaim {
 public:
  // A picture of width x height: "<FORMAT> image: invalid size WxH" unless
  // both sides are positive and within kMaxImageSide, and the pixels within
  // kMaxImagePixels.
  ImageClaim(std::string format_name, int64_t width, int64_t height);

  // The fewest bytes that could fill the picture against those the file
  // holds for it: "<FORMAT> image: the file holds too little data for a WxH
  // image" when they are more. A claim may weigh its data in several parts.
  void Data(uint64_t least_bytes, uint64_t available_bytes) const;

  int Width() const { return static_cast<int>(width_); }
  int Height() const { return static_cast<int>(height_); }

 private:
  std::string format_;
  int64_t width_;
  int64_t height_;
};

class PictureDecoder {
 public:
  PictureDecoder() = default;
  PictureDecoder(const PictureDecoder&) = delete;
  PictureDecoder& operator=(const PictureDecoder&) = delete;
  virtual ~PictureDecoder() = default;

  // Phase 1: reads the header and states the claim. Nothing is allocated by
  // the picture's size. A decoder of a format that wraps another returns the
  // wrapped decoder's claim.
  virtual ImageClaim ReadHeader() = 0;
  // Phase 2, once the claim stands: makes the picture.
  virtual DecodedImage ReadPixels() = 0;
};

// Runs both phases of a decoder: how every file is decoded.
DecodedImage DecodePicture(PictureDecoder&& decoder);
