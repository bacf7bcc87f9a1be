// The AV1 images of an AVIF file decoded by dav1d: each limited, before
// dav1d allocates it, to the size its file claims, and checked after against
// what the file says of it.
#pragma once

#include <dav1d/dav1d.h>

#include "codecs/avif_container.h"
#include "codecs/yuv_to_rgb.h"

// A decoded picture, dav1d's until it is destroyed.
class Av1Picture {
 public:
  Av1Picture() = default;
  Av1Picture(Av1Picture&& other) noexcept;
  Av1Picture& operator=(Av1Picture&& other) noexcept;
  ~Av1Picture();

  YuvPlanes Planes() const;
  // The colour code points the AV1 sequence header states.
  Nclx Coding() const;

 private:
  friend class Av1Decoder;
  Dav1dPicture picture_{};
};

// Decodes images of one kind: the tiles of a layer, or its one image.
class Av1Decoder {
 public:
  // For images that share kind's size and coding; threads: dav1d's for one
  // image (0: one per core).
  Av1Decoder(const Av1Image& kind, int threads);
  ~Av1Decoder();
  Av1Decoder(const Av1Decoder&) = delete;
  Av1Decoder& operator=(const Av1Decoder&) = delete;

  // The image's temporal unit decoded: "AVIF image: ..." for damaged data
  // and for a picture other than the file claims.
  Av1Picture Decode(const Av1Image& image);

 private:
  Dav1dContext* context_ = nullptr;
};
