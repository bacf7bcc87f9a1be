// The file type box, then a still picture's items or a sequence's first
// frame.
#include "codecs/avif_container.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <string>

#include "codecs/avif_boxes.h"
#include "codecs/avif_meta.h"
#include "codecs/avif_tracks.h"
#include "codecs/byte_extents.h"
#include "codecs/picture_decoder.h"

namespace {

constexpr char kFormat[] = "AVIF";

class ItemReader {
 public:
  ItemReader(const uint8_t* data, size_t size, const Meta& meta) : data_(data), size_(size), meta_(meta) {}

  uint32_t TypeOf(uint32_t item) const {
    const auto found = meta_.item_types.find(item);
    return found == meta_.item_types.end() ? 0 : found->second;
  }

  // The item's data, in pieces, each checked to lie in the file.
  std::vector<ByteRange> DataOf(uint32_t item, uint64_t& bytes) const {
    const auto found = meta_.locations.find(item);
    if (found == meta_.locations.end() || found->second.extents.empty()) FailAvif("an item has no data");
    const Location& location = found->second;
    if (location.data_reference != 0) FailAvif("an item's data lies in another file");
    ByteRange source{data_, size_};
    if (location.construction_method == 1) {
      if (!meta_.has_idat) FailAvif("an item's data lies in a missing 'idat' box");
      source = meta_.idat;
    } else if (location.construction_method != 0) {
      FailAvif("an item made of other items' data is not supported");
    }
    std::vector<ByteRange> pieces;
    bytes = 0;
    for (const Extent& e : location.extents) {
      if (e.offset > source.size) FailAvif("an item's data lies past the end of the file");
      const uint64_t length = e.length ? e.length : source.size - e.offset;
      if (length > source.size - e.offset) FailAvif("an item's data lies past the end of the file");
      bytes += length;
      // Pieces that overlap would make more data out of the same bytes.
      if (bytes > source.size) FailAvif("an item's data extents overlap");
      pieces.push_back({source.data + e.offset, size_t(length)});
    }
    return pieces;
  }

  Av1Image ImageOf(uint32_t item) const {
    const Properties p = PropertiesOf(meta_, item);
    if (!p.has_size) FailAvif("an image item has no size ('ispe')");
    const ImageClaim image_claim(kFormat, p.width, p.height);  // decoded whole, so claimed like a picture
    if (!p.has_config) FailAvif("an AV1 image item has no codec configuration ('av1C')");
    if (p.pixi_depth && p.pixi_depth != p.config.depth)
      FailAvif("an image item's bit depths disagree ('pixi' and 'av1C')");
    Av1Image image;
    image.pieces = DataOf(item, image.bytes);
    image.width = int(p.width);
    image.height = int(p.height);
    image.depth = p.config.depth;
    image.monochrome = p.config.monochrome;
    image.subsampling_x = p.config.subsampling_x;
    image.subsampling_y = p.config.subsampling_y;
    image.operating_point = p.operating_point;
    return image;
  }

  AvifLayer LayerOf(uint32_t item) const {
    AvifLayer layer;
    const uint32_t type = TypeOf(item);
    if (type == Fourcc("av01")) {
      layer.tiles.push_back(ImageOf(item));
      layer.width = layer.tiles[0].width;
      layer.height = layer.tiles[0].height;
      return layer;
    }
    if (type != Fourcc("grid")) FailAvif(UnsupportedCoding(type));
    ReadGrid(item, layer);
    const Reference* tiles = TilesOf(meta_, item);
    const size_t count = size_t(layer.rows) * size_t(layer.columns);
    if (!tiles || tiles->to.size() != count)
      FailAvif("a grid of " + std::to_string(layer.rows) + " x " + std::to_string(layer.columns) + " tiles names " +
               std::to_string(tiles ? tiles->to.size() : 0));
    std::vector<uint32_t> sorted = tiles->to;
    std::sort(sorted.begin(), sorted.end());
    if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) FailAvif("a grid uses one tile twice");
    for (uint32_t tile : tiles->to) {
      const uint32_t tile_type = TypeOf(tile);
      if (tile_type == Fourcc("grid")) FailAvif("a grid of grids is not supported");
      if (tile_type != Fourcc("av01")) FailAvif(UnsupportedCoding(tile_type));
      layer.tiles.push_back(ImageOf(tile));
      const Av1Image &first = layer.tiles.front(), &last = layer.tiles.back();
      if (last.width != first.width || last.height != first.height || last.depth != first.depth ||
          last.monochrome != first.monochrome || last.subsampling_x != first.subsampling_x ||
          last.subsampling_y != first.subsampling_y || last.operating_point != first.operating_point)
        FailAvif("the tiles of a grid differ in size or coding");
    }
    // Tiles cover the picture, and none lies wholly outside it; tiles of
    // halved chroma start on whole chroma samples.
    const Av1Image& tile = layer.tiles[0];
    const int64_t tile_width = tile.width, tile_height = tile.height;
    if ((tile.subsampling_x && layer.columns > 1 && tile_width % 2) ||
        (tile.subsampling_y && layer.rows > 1 && tile_height % 2))
      FailAvif("a grid's tiles of halved chroma are of odd size");
    // The tiles are decoded whole before they are cut to the grid.
    const ImageClaim tiled(kFormat, tile_width * layer.columns, tile_height * layer.rows);
    if (tile_width * layer.columns < layer.width || tile_height * layer.rows < layer.height ||
        tile_width * (layer.columns - 1) >= layer.width || tile_height * (layer.rows - 1) >= layer.height)
      FailAvif("the tiles of a grid do not fit its picture");
    return layer;
  }

  std::string UnsupportedCoding(uint32_t type) const {
    if (type == 0) return "an image item of no known coding";
    return "an image coded as '" + FourccText(type) + "' is not supported";
  }

 private:
  // The grid's rows, columns and size (ImageGrid, ISO/IEC 23008-12).
  void ReadGrid(uint32_t item, AvifLayer& layer) const {
    uint64_t bytes = 0;
    uint8_t head[12] = {};  // the longest grid description
    size_t got = 0;
    for (const ByteRange& piece : DataOf(item, bytes)) {
      const size_t n = std::min(piece.size, sizeof head - got);
      std::memcpy(head + got, piece.data, n);
      got += n;
    }
    BoxFields f(Box{Fourcc("grid"), head, got});
    if (f.U8() != 0) FailAvif("a grid of an unknown version");
    const unsigned field = f.U8() & 1 ? 4 : 2;
    layer.rows = f.U8() + 1;
    layer.columns = f.U8() + 1;
    const int64_t width = int64_t(f.Sized(field)), height = int64_t(f.Sized(field));
    if (layer.rows * layer.columns > kMaxGridTiles)
      FailAvif("a grid of too many tiles (" + std::to_string(layer.rows * layer.columns) + ")");
    const ImageClaim grid(kFormat, width, height);
    layer.width = int(width);
    layer.height = int(height);
  }

  const uint8_t* data_;
  size_t size_;
  const Meta& meta_;
};

// The clean aperture as a crop rectangle, if it is one MIAF allows: whole
// pixels within the picture that start and end on whole chroma samples.
// Browsers show the whole picture for any other, and so does this reader.
bool ReadCrop(const uint32_t clap[8], const AvifLayer& layer, AvifPicture& picture) {
  const int64_t width_n = clap[0], width_d = clap[1], height_n = clap[2], height_d = clap[3];
  const int64_t left_n = int32_t(clap[4]), left_d = clap[5], top_n = int32_t(clap[6]), top_d = clap[7];
  if (!width_d || !height_d || !left_d || !top_d || width_n % width_d || height_n % height_d) return false;
  const int64_t crop_width = width_n / width_d, crop_height = height_n / height_d;
  if (crop_width <= 0 || crop_height <= 0 || crop_width > layer.width || crop_height > layer.height) return false;
  // The offsets move the aperture's centre from the picture's centre.
  const int64_t left2 = (layer.width - crop_width) * left_d + 2 * left_n,
                top2 = (layer.height - crop_height) * top_d + 2 * top_n;
  if (left2 % (2 * left_d) || top2 % (2 * top_d)) return false;
  const int64_t left = left2 / (2 * left_d), top = top2 / (2 * top_d);
  if (left < 0 || top < 0 || left + crop_width > layer.width || top + crop_height > layer.height) return false;
  const Av1Image& tile = layer.tiles[0];
  if (tile.subsampling_x && (left % 2 || crop_width % 2)) return false;
  if (tile.subsampling_y && (top % 2 || crop_height % 2)) return false;
  picture.cropped = true;
  picture.crop_x = int(left);
  picture.crop_y = int(top);
  picture.crop_width = int(crop_width);
  picture.crop_height = int(crop_height);
  return true;
}

AvifPicture ReadItems(const uint8_t* data, size_t size, const Meta& meta) {
  if (meta.handler != Fourcc("pict"))
    FailAvif("the file holds no picture (handler '" + FourccText(meta.handler) + "')");
  if (!meta.has_primary) FailAvif("the file names no primary image");
  const ItemReader items(data, size, meta);
  AvifPicture picture;
  picture.colour = items.LayerOf(meta.primary);

  const Properties p = PropertiesOf(meta, meta.primary);
  picture.has_nclx = p.has_nclx;
  picture.nclx = p.nclx;
  if (!p.has_nclx && items.TypeOf(meta.primary) == Fourcc("grid")) {  // then the tiles say
    const Properties first = PropertiesOf(meta, TilesOf(meta, meta.primary)->to[0]);
    picture.has_nclx = first.has_nclx;
    picture.nclx = first.nclx;
  }
  if (p.has_clap) ReadCrop(p.clap, picture.colour, picture);
  picture.quarter_turns = p.quarter_turns;
  picture.mirror = p.mirror;

  // Many references may name one item: each is looked at once.
  uint32_t alpha = 0;
  std::set<uint32_t> looked_at;
  for (const Reference& r : meta.references) {
    if (r.type != Fourcc("auxl") || std::find(r.to.begin(), r.to.end(), meta.primary) == r.to.end()) continue;
    if (looked_at.insert(r.from).second && IsAlphaUrn(AuxTypeOf(meta, r.from))) {
      alpha = r.from;
      break;
    }
  }
  if (!alpha) return picture;
  picture.alpha = items.LayerOf(alpha);
  if (picture.alpha.width != picture.colour.width || picture.alpha.height != picture.colour.height)
    FailAvif("the alpha image is not the size of the picture");
  for (const Reference& r : meta.references)
    if (r.type == Fourcc("prem") && r.from == meta.primary && std::find(r.to.begin(), r.to.end(), alpha) != r.to.end())
      picture.premultiplied = true;
  return picture;
}

// Whether the file type box names a brand of AVIF or of the image formats
// it builds on, as its major brand or a compatible one.
bool IsAvifType(const Box& ftyp) {
  BoxFields f(ftyp);
  for (bool major = true; f.Remaining() >= 4; major = false) {
    const uint32_t brand = f.U32();
    if (brand == Fourcc("avif") || brand == Fourcc("avis") || brand == Fourcc("mif1") || brand == Fourcc("miaf"))
      return true;
    if (major) f.Skip(std::min<size_t>(4, f.Remaining()));  // the minor version
  }
  return false;
}

// Images whose coded data overlap would have the AV1 decoder walk the same
// bytes once for each: a thousand tiles naming one long run of data would
// cost a thousand times its length. Images naming the very same pieces are
// one picture, decoded once; any other overlap is refused.
void RefuseOverlappingData(const uint8_t* data, const AvifPicture& picture) {
  std::set<std::vector<ByteRange>> images;
  for (const AvifLayer* layer : {&picture.colour, &picture.alpha})
    for (const Av1Image& image : layer->tiles) images.insert(image.pieces);
  std::vector<ByteExtent> extents;
  for (const std::vector<ByteRange>& pieces : images)
    for (const ByteRange& piece : pieces) extents.push_back({uint64_t(piece.data - data), piece.size});
  if (ExtentsOverlap(extents)) FailAvif("the coded data of two images overlap");
}

AvifPicture ReadPicture(const uint8_t* data, size_t size) {
  bool first = true, typed = false;
  Box meta, moov;
  ForEachBox(data, size, true, [&](const Box& box) {
    if (first) typed = box.type == Fourcc("ftyp") && IsAvifType(box);
    first = false;
    if (!typed) return false;
    if (box.type == Fourcc("meta") && !meta.type) meta = box;
    if (box.type == Fourcc("moov") && !moov.type) moov = box;
    return true;
  });
  if (!typed) FailAvif("not an AVIF file");
  AvifPicture picture;
  if (moov.type && ReadSequence(data, size, moov, picture)) return picture;
  if (!meta.type) FailAvif(moov.type ? "the image sequence has no colour track" : "the file holds no picture");
  return ReadItems(data, size, ReadMeta(meta));
}

}  // namespace

AvifPicture ReadAvifContainer(const uint8_t* data, size_t size) {
  AvifPicture picture = ReadPicture(data, size);
  RefuseOverlappingData(data, picture);
  return picture;
}
