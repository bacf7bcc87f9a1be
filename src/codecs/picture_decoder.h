// The contract every file decoder keeps, and the one loader that runs it.
//
// A decoder works in two phases. ReadHeader reads the header, and scans
// whatever tables say where the data lies, and returns its TImageClaim: the
// picture the file says it holds and the data that could fill it. The claim
// weighs each part as the header phase states it, so a picture beyond the
// caps or one the file's data cannot fill is refused before anything is made
// for it, and no scan runs on a size beyond the caps. Only then does
// DecodePicture ask ReadPixels for the picture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "codecs/data_check.h"
#include "codecs/decoded_graphic.h"

// What a file claims to hold: a picture, or a part of one that is decoded
// whole before it is laid into the picture (a layer, a component plane).
class TImageClaim {
 public:
  // A picture of width x height: "<FORMAT> image: invalid size WxH" unless
  // both sides are positive and within kMaxImageSide, and the pixels within
  // kMaxImagePixels.
  TImageClaim(std::string format_name, int64_t width, int64_t height);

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

class TPictureDecoder {
 public:
  TPictureDecoder() = default;
  TPictureDecoder(const TPictureDecoder&) = delete;
  TPictureDecoder& operator=(const TPictureDecoder&) = delete;
  virtual ~TPictureDecoder() = default;

  // Phase 1: reads the header and states the claim. Nothing is allocated by
  // the picture's size. A decoder of a format that wraps another returns the
  // wrapped decoder's claim.
  virtual TImageClaim ReadHeader() = 0;
  // Phase 2, once the claim stands: makes the picture.
  virtual DecodedImage ReadPixels() = 0;
};

// Runs both phases of a decoder: how every file is decoded.
DecodedImage DecodePicture(TPictureDecoder&& decoder);
