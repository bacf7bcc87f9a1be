// AVIF: the container read here (codecs/avif_container.h), the AV1 images
// decoded by dav1d (codecs/av1_decoder.h), their samples converted to RGB by
// the file's own matrix and range (codecs/yuv_to_rgb.h). A grid's tiles are
// put together before the conversion, so the chroma of the pixels along
// their seams is blended across them, as on a picture coded whole.
//
// The transformations are applied as browsers apply them: the clean
// aperture's crop, then the rotation, then the mirror. The EXIF orientation
// is not applied, since the format's own properties say how the picture
// stands and browsers ignore the EXIF one in AVIF; the colour profile is not
// applied, as for every other format here.
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "codecs/av1_decoder.h"
#include "codecs/avif_boxes.h"
#include "codecs/avif_container.h"
#include "codecs/decoders.h"
#include "codecs/picture_decoder.h"
#include "codecs/yuv_to_rgb.h"
#include "pixels/orientation.h"

namespace {

constexpr char kFormat[] = "AVIF";

// dav1d's threads for one image: as many as the machine has cores. The
// pictures are the same whatever their number.
constexpr int kDecoderThreads = 0;

// A layer's samples whole: its one decoded image, or a grid's tiles put
// together and cut to the layer's size.
class LayerPlanes {
 public:
  explicit LayerPlanes(const AvifLayer& layer) {
    Av1Decoder decoder(layer.tiles[0], kDecoderThreads);
    if (layer.tiles.size() == 1) {
      single_ = decoder.Decode(layer.tiles[0]);
      planes_ = single_.Planes();
      coding_ = single_.Coding();
      return;
    }
    // Tiles naming the same data (an encoder may store identical tiles
    // once) are decoded once and laid into each of their places.
    std::map<std::vector<ByteRange>, std::vector<size_t>> places;
    for (size_t i = 0; i < layer.tiles.size(); ++i) places[layer.tiles[i].pieces].push_back(i);
    for (size_t i = 0; i < layer.tiles.size(); ++i) {
      const std::vector<size_t>& same = places[layer.tiles[i].pieces];
      if (same.front() != i) continue;
      const Av1Picture tile = decoder.Decode(layer.tiles[i]);
      if (i == 0) {
        coding_ = tile.Coding();
        MakeCanvas(layer, tile.Planes());
      }
      for (size_t at : same) Place(tile.Planes(), int(at) / layer.columns, int(at) % layer.columns);
    }
  }

  const YuvPlanes& Planes() const { return planes_; }
  // The code points the AV1 sequence header (of the first tile) states.
  const Nclx& Coding() const { return coding_; }

 private:
  void MakeCanvas(const AvifLayer& layer, const YuvPlanes& tile) {
    planes_ = tile;
    planes_.width = layer.width;
    planes_.height = layer.height;
    const size_t sample_bytes = tile.depth > 8 ? 2 : 1;
    for (int c = 0; c < (tile.layout == ChromaLayout::k400 ? 1 : 3); ++c) {
      const int width = PlaneWidth(c, layer.width), height = PlaneHeight(c, layer.height);
      planes_.stride[c] = ptrdiff_t(size_t(width) * sample_bytes);
      canvas_[c].resize(size_t(planes_.stride[c]) * size_t(height));
      planes_.plane[c] = canvas_[c].data();
    }
  }

  int PlaneWidth(int c, int width) const { return c && planes_.layout != ChromaLayout::k444 ? (width + 1) / 2 : width; }
  int PlaneHeight(int c, int height) const {
    return c && planes_.layout == ChromaLayout::k420 ? (height + 1) / 2 : height;
  }

  void Place(const YuvPlanes& tile, int row, int column) {
    const size_t sample_bytes = tile.depth > 8 ? 2 : 1;
    for (int c = 0; c < (tile.layout == ChromaLayout::k400 ? 1 : 3); ++c) {
      const int left = PlaneWidth(c, tile.width * column), top = PlaneHeight(c, tile.height * row);
      const int full_width = PlaneWidth(c, planes_.width), full_height = PlaneHeight(c, planes_.height);
      const int width = std::min(PlaneWidth(c, tile.width), full_width - left);
      const int height = std::min(PlaneHeight(c, tile.height), full_height - top);
      for (int y = 0; y < height; ++y)
        std::memcpy(canvas_[c].data() + size_t(planes_.stride[c]) * size_t(top + y) + size_t(left) * sample_bytes,
                    tile.plane[c] + tile.stride[c] * y, size_t(width) * sample_bytes);
    }
  }

  Av1Picture single_;
  std::vector<uint8_t> canvas_[3];
  YuvPlanes planes_;
  Nclx coding_;
};

// The placement (pixels/orientation.h) of a rotation by quarter turns
// anticlockwise followed by a mirror (0: top to bottom, 1: left to right,
// -1: none).
Orientation OrientationOf(int quarter_turns, int mirror) {
  using O = Orientation;
  static constexpr Orientation kOrientations[4][3] = {
      {O::kAsStored, O::kMirroredTopBottom, O::kMirroredLeftRight},
      {O::kTurnedCounterClockwise, O::kMirroredOnDiagonal, O::kMirroredOnAntiDiagonal},
      {O::kHalfTurned, O::kMirroredLeftRight, O::kMirroredTopBottom},
      {O::kTurnedClockwise, O::kMirroredOnAntiDiagonal, O::kMirroredOnDiagonal}};
  return kOrientations[quarter_turns & 3][mirror + 1];
}

void Unpremultiply(uint8_t* bgra, int count) {
  for (int i = 0; i < count; ++i, bgra += 4) {
    const unsigned a = bgra[3];
    if (a == 255) continue;
    for (int c = 0; c < 3; ++c) bgra[c] = a ? uint8_t(std::min(255u, (bgra[c] * 255u + a / 2) / a)) : 0;
  }
}

class AvifDecoder final : public PictureDecoder {
 public:
  AvifDecoder(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  // The picture as cropped, before its rotation and mirror, and the data the
  // tiles of its colour and alpha need.
  ImageClaim ReadHeader() override {
    picture_ = ReadAvifContainer(data_, size_);
    if (picture_.has_nclx && !YuvMatrixSupported(picture_.nclx.matrix)) FailMatrix(picture_.nclx.matrix);
    const ImageClaim claim(kFormat, picture_.CroppedWidth(), picture_.CroppedHeight());
    // Every tile is decoded whole, crop or not; AV1 codes a flat picture of
    // any size in a few bytes, and every pixel still costs decoding work.
    uint64_t pixels = 0, samples = 0, bytes = 0;
    for (const AvifLayer* layer : {&picture_.colour, &picture_.alpha})
      for (const Av1Image& tile : layer->tiles) {
        const uint64_t tile_pixels = uint64_t(tile.width) * uint64_t(tile.height);
        pixels += tile_pixels;
        samples += tile_pixels * (layer == &picture_.colour ? 3 : 1);
        bytes += tile.bytes;
      }
    claim.Data(pixels > kDatalessPixels ? LeastFlatCodedBytes(samples) : 0, std::min<uint64_t>(bytes, size_));
    return claim;
  }

  DecodedImage ReadPixels() override {
    const LayerPlanes colour(picture_.colour);
    const Nclx coding = picture_.has_nclx ? picture_.nclx : colour.Coding();
    if (!YuvMatrixSupported(coding.matrix)) FailMatrix(coding.matrix);
    const bool has_alpha = !picture_.alpha.tiles.empty();
    std::unique_ptr<LayerPlanes> alpha;
    if (has_alpha) alpha = std::make_unique<LayerPlanes>(picture_.alpha);

    DecodedImage result;
    result.alpha = has_alpha;
    TBitmap& bitmap = result.bitmap;
    bitmap.SetPixelFormat(has_alpha ? TPixelFormat::pf32bit : TPixelFormat::pf24bit);
    const int width = picture_.CroppedWidth(), height = picture_.CroppedHeight();
    bitmap.SetSizeForOverwrite(width, height);
    YuvToRgb convert(coding.matrix, coding.primaries, coding.full_range, colour.Planes().depth);
    for (int y = 0; y < height; ++y) {
      uint8_t* row = bitmap.ScanLine(y);
      convert.Row(colour.Planes(), picture_.crop_y + y, picture_.crop_x, width, row, has_alpha ? 4 : 3);
      if (!has_alpha) continue;
      AlphaRow(alpha->Planes(), alpha->Coding().full_range, picture_.crop_y + y, picture_.crop_x, width, row + 3);
      if (picture_.premultiplied) Unpremultiply(row, width);
    }
    ApplyOrientation(bitmap, OrientationOf(picture_.quarter_turns, picture_.mirror));
    return result;
  }

 private:
  [[noreturn]] static void FailMatrix(uint16_t matrix) {
    FailAvif("the colour matrix " + std::to_string(matrix) + " is not supported");
  }

  const uint8_t* data_;
  size_t size_;
  AvifPicture picture_;
};

}  // namespace

DecodedImage DecodeAvif(const uint8_t* data, size_t size, const std::string&) {
  return DecodePicture(AvifDecoder(data, size));
}
