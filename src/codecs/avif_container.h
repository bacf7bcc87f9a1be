// What an AVIF file holds, read from its boxes before anything is decoded:
// the AV1 images the picture is made of (one, or the tiles of a grid), its
// alpha, its colour coding and the transformations it asks for. Every piece
// of coded data is checked to lie in the file, apart from every other but
// that of images naming the very same pieces (an encoder may store a grid's
// identical tiles once): those are the same picture.
//
// A still picture is the primary item (ISO/IEC 23008-12, HEIF); a sequence
// ('avis', ISO/IEC 14496-12 tracks) shows the first sample of its colour
// track, and of its alpha track. A file holding both shows the sequence,
// whose first frame libavif and browsers show: its primary item is that
// frame again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

struct ByteRange {
  const uint8_t* data = nullptr;
  size_t size = 0;

  // By place, then length: images whose pieces are equal name the same data.
  bool operator<(const ByteRange& other) const {
    return data != other.data ? std::less<const uint8_t*>()(data, other.data) : size < other.size;
  }
};

// One AV1-coded image: its temporal unit, possibly in several pieces, and
// what the file says it is.
struct Av1Image {
  std::vector<ByteRange> pieces;
  uint64_t bytes = 0;  // of all pieces
  int width = 0, height = 0;
  // From the codec configuration ('av1C').
  int depth = 8;
  bool monochrome = false;
  int subsampling_x = 0, subsampling_y = 0;
  int operating_point = 0;  // 'a1op'
};

// A picture made of one AV1 image, or of a grid of tiles of one size laid
// out row by row and cut to width x height.
struct AvifLayer {
  std::vector<Av1Image> tiles;  // none: no such layer
  int rows = 1, columns = 1;
  int width = 0, height = 0;
};

// H.273 code points ('colr' of type 'nclx').
struct Nclx {
  uint16_t primaries = 2, transfer = 2, matrix = 2;
  bool full_range = true;
};

struct AvifPicture {
  AvifLayer colour;
  AvifLayer alpha;
  bool premultiplied = false;  // the colour is multiplied by the alpha
  // Without a colour box, the AV1 sequence header says how the samples are coded.
  bool has_nclx = false;
  Nclx nclx;
  // The transformations, in this order: crop (clean aperture), rotation,
  // mirror.
  bool cropped = false;
  int crop_x = 0, crop_y = 0, crop_width = 0, crop_height = 0;
  int quarter_turns = 0;  // anticlockwise
  int mirror = -1;        // -1: none; 0: top to bottom; 1: left to right

  int CroppedWidth() const { return cropped ? crop_width : colour.width; }
  int CroppedHeight() const { return cropped ? crop_height : colour.height; }
};

// At most this many tiles make a grid: each is an AV1 image of its own, and
// a few tiles in a few bytes must not keep the reader busy for seconds.
constexpr int kMaxGridTiles = 1024;

// Reads the file's boxes; "AVIF image: ..." for anything broken or
// unsupported, and for images whose coded data overlap.
AvifPicture ReadAvifContainer(const uint8_t* data, size_t size);
