// Paint Shop Pro: a signature and version, then blocks ("~BK\0", an id and
// lengths) holding chunks and sub-blocks. The picture is the composite image
// (file format 4 and later) or else the first raster layer; both are planes of
// channel data, uncompressed, run-length or zlib ("LZ77") compressed.
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "codecs/byte_reader.h"
#include "codecs/decoders.h"
#include "codecs/picture_decoder.h"
#include "platform/memory_blocks.h"
#include "platform/sysutils.h"

namespace {

const char kFormat[] = "Paint Shop Pro";
const char kSignature[] = "Paint Shop Pro Image File\n\x1a";

// Block ids.
constexpr int kImageBlock = 0;
constexpr int kColorBlock = 2;
constexpr int kLayerBankBlock = 3;
constexpr int kLayerBlock = 4;
constexpr int kChannelBlock = 5;
constexpr int kCompositeImageBlock = 9;
constexpr int kCompositeBankBlock = 16;
constexpr int kCompositeAttributesBlock = 17;

// Channel bitmap types.
constexpr int kLayerImage = 0, kLayerMask = 1, kComposite = 8, kCompositeMask = 9;
// Compression methods.
constexpr int kNone = 0, kRle = 1, kLz77 = 2;

// One block: the fields of its first chunk, then whatever follows it (further
// chunks and sub-blocks). Format 3 gives the first chunk's length in the block
// header; later formats start every chunk with its own length.
struct Block {
  int id = -1;
  ByteReader info{nullptr, 0, kFormat};
  ByteReader rest{nullptr, 0, kFormat};
};

class Blocks {
 public:
  Blocks(const ByteReader& level, int major) : in_(level), major_(major) {}

  bool Next(Block& block) {
    if (in_.Remaining() == 0) return false;
    if (in_.Remaining() < 4 || std::memcmp(in_.Take(4), "~BK\0", 4) != 0) in_.Fail("damaged block header");
    block.id = in_.U16LE();
    const size_t first = major_ == 3 ? in_.U32LE() : 0;
    const size_t total = in_.U32LE();
    ByteReader body(in_.Take(total), total, kFormat);
    size_t start = 0;
    size_t end = first;
    if (major_ > 3) {
      end = body.U32LE();
      start = 4;
    }
    if (end < start || end > total) in_.Fail("damaged block header");
    block.info = ByteReader(body.Data() + start, end - start, kFormat);
    block.rest = ByteReader(body.Data() + end, total - end, kFormat);
    return true;
  }

 private:
  ByteReader in_;
  int major_;
};

// Skips a length-prefixed chunk (format 4 and later).
void SkipChunk(ByteReader& in) {
  const size_t length = in.U32LE();
  if (length < 4) in.Fail("damaged chunk");
  in.Skip(length - 4);
}

struct Channel {
  const uint8_t* data = nullptr;
  size_t size = 0;
};

// One picture's channels and how to read them.
struct Picture {
  std::optional<ImageClaim> claim;  // weighed as a part of the canvas
  int width = 0;
  int height = 0;
  int left = 0;  // placement on the canvas
  int top = 0;
  int depth = 0;
  int compression = 0;
  TPalette palette;
  Channel colors[4];  // by channel type: the index plane, red, green, blue
  Channel mask;
};

struct Attributes {
  int width = 0;
  int height = 0;
  int depth = 0;
  int compression = 0;
};

TPalette ReadPalette(Block& block) {
  const size_t count = block.info.U32LE();
  if (count > 256) block.info.Fail("damaged palette");
  const uint8_t* entries = block.rest.Take(count * 4);
  TPalette palette(count);
  for (size_t i = 0; i < count; ++i) palette[i] = TRGBQuad{entries[4 * i], entries[4 * i + 1], entries[4 * i + 2], 0};
  return palette;
}

// Collects the channel sub-blocks of the wanted bitmap types.
void ReadChannels(const ByteReader& level, int major, int image, int mask, Picture& picture) {
  Blocks blocks(level, major);
  Block block;
  while (blocks.Next(block)) {
    if (block.id == kColorBlock) picture.palette = ReadPalette(block);
    if (block.id != kChannelBlock) continue;
    const size_t size = block.info.U32LE();
    block.info.Skip(4);  // uncompressed length, which writers fill in inconsistently
    const int bitmap_type = block.info.U16LE();
    const int channel_type = block.info.U16LE();
    const Channel channel{block.rest.Take(size), size};
    if (bitmap_type == image && channel_type < 4) picture.colors[channel_type] = channel;
    if (bitmap_type == mask && channel_type == 0) picture.mask = channel;
  }
}

// The canvas, whose size is the picture's claim.
ImageClaim ReadAttributes(Block& block, Attributes& a) {
  const int32_t width = block.info.S32LE();
  const int32_t height = block.info.S32LE();
  const ImageClaim claim(kFormat, width, height);
  a.width = width;
  a.height = height;
  block.info.Skip(9);  // resolution and its unit
  a.compression = block.info.U16LE();
  a.depth = block.info.U16LE();
  return claim;
}

// The composite image of the composite bank, unless it is only kept as JPEG.
bool ReadComposite(Block& bank, int major, Picture& picture) {
  Blocks blocks(bank.rest, major);
  Block block;
  bool found = false;
  while (blocks.Next(block)) {
    if (block.id == kCompositeAttributesBlock && !found) {
      const int32_t width = block.info.S32LE();
      const int32_t height = block.info.S32LE();
      const int depth = block.info.U16LE();
      const int compression = block.info.U16LE();
      block.info.Skip(6);                                            // planes, colours
      if (block.info.U16LE() != 0 || compression > kLz77) continue;  // thumbnail or JPEG
      picture.claim.emplace(kFormat, width, height);
      picture.width = width;
      picture.height = height;
      picture.depth = depth;
      picture.compression = compression;
      found = true;
    } else if (block.id == kCompositeImageBlock && found) {
      ReadChannels(block.rest, major, kComposite, kCompositeMask, picture);
      if (picture.colors[0].data || picture.colors[1].data) return true;
    }
  }
  return false;
}

// The first layer of pixels (format 3 calls it normal, later formats raster).
bool ReadFirstRasterLayer(Block& bank, int major, const Attributes& image, Picture& picture) {
  Blocks blocks(bank.rest, major);
  Block layer;
  while (blocks.Next(layer)) {
    if (layer.id != kLayerBlock) continue;
    layer.info.Skip(major == 3 ? 256 : layer.info.U16LE());  // name
    const int type = layer.info.U8();
    int32_t rect[8];  // image rectangle, then the saved part of it
    for (int32_t& v : rect) v = layer.info.S32LE();
    const int64_t width = int64_t(rect[6]) - rect[4];
    const int64_t height = int64_t(rect[7]) - rect[5];
    if (type != (major == 3 ? 0 : 1) || width <= 0 || height <= 0) continue;
    if (major > 3) SkipChunk(layer.rest);  // bitmap and channel counts
    picture = Picture();
    ReadChannels(layer.rest, major, kLayerImage, kLayerMask, picture);
    if (!picture.colors[0].data && !picture.colors[1].data) continue;
    picture.claim.emplace(kFormat, width, height);
    picture.width = int(width);
    picture.height = int(height);
    picture.left = int(std::clamp<int64_t>(int64_t(rect[0]) + rect[4], -kMaxImageSide, kMaxImageSide));
    picture.top = int(std::clamp<int64_t>(int64_t(rect[1]) + rect[5], -kMaxImageSide, kMaxImageSide));
    picture.depth = image.depth;
    picture.compression = image.compression;
    return true;
  }
  return false;
}

// Run-length data: a count above 128 repeats the next byte count - 128 times,
// any other count copies that many bytes.
size_t UnpackRle(const Channel& in, uint8_t* out, size_t capacity) {
  size_t i = 0;
  size_t o = 0;
  while (i < in.size && o < capacity) {
    const size_t n = in.data[i++];
    if (n > 128) {
      if (i >= in.size) break;
      const size_t count = std::min(n - 128, capacity - o);
      std::memset(out + o, in.data[i++], count);
      o += count;
    } else {
      const size_t count = std::min({n, in.size - i, capacity - o});
      std::memcpy(out + o, in.data + i, count);
      i += n;
      o += count;
    }
  }
  return o;
}

size_t Inflate(const Channel& in, uint8_t* out, size_t capacity) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return 0;
  z.next_in = const_cast<Bytef*>(in.data);
  z.avail_in = static_cast<uInt>(in.size);
  z.next_out = out;
  z.avail_out = static_cast<uInt>(capacity);
  inflate(&z, Z_FINISH);
  const size_t produced = capacity - z.avail_out;
  inflateEnd(&z);
  return produced;
}

// A channel's samples, rows packed tightly or padded to four bytes as the
// data's length shows.
struct Plane {
  TBlockArray<uint8_t> bytes;
  size_t stride = 0;
};

size_t TightRowBytes(int width, int bits) { return (size_t(width) * size_t(bits) + 7) / 8; }

// The fewest bytes of a channel that fill width x height samples: a run of
// two bytes gives at most 127, deflate at most 1032 bytes from one.
uint64_t LeastChannelBytes(int compression, int width, int height, int bits) {
  const uint64_t raw = uint64_t(TightRowBytes(width, bits)) * uint64_t(height);
  return LeastCodedBytes(raw, compression == kNone ? 1 : compression == kRle ? 64 : 1032);
}

// Every channel can fill the picture, and a canvas of more than
// kDatalessPixels around it is one the channels could fill whole.
void WeighChannels(const Picture& picture, const Attributes& image, const ImageClaim& canvas, int first, int end,
                   int bits) {
  uint64_t channels = 0;
  for (int type = first; type < end; ++type) {
    const Channel& channel = picture.colors[type];
    picture.claim->Data(LeastChannelBytes(picture.compression, picture.width, picture.height, bits), channel.size);
    channels += channel.size;
  }
  if (picture.mask.data)
    picture.claim->Data(LeastChannelBytes(picture.compression, picture.width, picture.height, 8), picture.mask.size);
  if (uint64_t(image.width) * uint64_t(image.height) > kDatalessPixels)
    canvas.Data(LeastChannelBytes(picture.compression, image.width, image.height, bits) * uint64_t(end - first),
                channels);
}

Plane Expand(const Channel& channel, int compression, int width, int height, int bits, const ByteReader& errors) {
  const size_t tight = TightRowBytes(width, bits);
  const size_t padded = (tight + 3) & ~size_t(3);
  const uint64_t needed = uint64_t(tight) * uint64_t(height);
  Plane plane;
  plane.bytes = TBlockArray<uint8_t>(padded * size_t(height));  // only the bytes the data fills are read
  size_t length = 0;
  if (compression == kNone) {
    length = std::min(channel.size, plane.bytes.size());
    std::memcpy(plane.bytes.data(), channel.data, length);
  } else if (compression == kRle) {
    length = UnpackRle(channel, plane.bytes.data(), plane.bytes.size());
  } else {
    length = Inflate(channel, plane.bytes.data(), plane.bytes.size());
  }
  if (length == plane.bytes.size()) {
    plane.stride = padded;
  } else if (length >= needed) {
    plane.stride = tight;
  } else {
    errors.Fail("damaged channel data");
  }
  return plane;
}

int Sample(const uint8_t* row, int x, int bits) {
  if (bits == 8) return row[x];
  const int bit = x * bits;
  return (row[bit / 8] >> (8 - bits - bit % 8)) & ((1 << bits) - 1);
}

TPalette GreyRamp(int bits) {
  const int count = 1 << bits;
  TPalette palette(size_t(count), TRGBQuad{});
  for (int i = 0; i < count; ++i) {
    const uint8_t v = static_cast<uint8_t>(i * 255 / (count - 1));
    palette[size_t(i)] = TRGBQuad{v, v, v, 0};
  }
  return palette;
}

class PspDecoder final : public PictureDecoder {
 public:
  PspDecoder(const uint8_t* data, size_t size) : in_(data, size, kFormat) {}
  ImageClaim ReadHeader() override;
  DecodedImage ReadPixels() override;

 private:
  ByteReader in_;
  Attributes image_;
  TPalette palette_;  // of the whole file
  Picture picture_;   // the composite image or the first raster layer
};

// Blocks are walked to the composite image or the first raster layer; its
// channels are weighed against it and the canvas.
ImageClaim PspDecoder::ReadHeader() {
  if (in_.Size() < 36 || std::memcmp(in_.Data(), kSignature, sizeof kSignature) != 0)
    in_.Fail("not a Paint Shop Pro file");
  in_.Seek(32);
  const int major = in_.U16LE();
  in_.Skip(2);  // minor version
  if (major < 3) in_.Fail(Format("unsupported version %d", major));

  Blocks blocks(ByteReader(in_.Data() + in_.Position(), in_.Remaining(), kFormat), major);
  Block block;
  if (!blocks.Next(block) || block.id != kImageBlock) in_.Fail("missing image attributes");
  const ImageClaim claim = ReadAttributes(block, image_);
  bool found = false;
  while (!found && blocks.Next(block)) {
    if (block.id == kColorBlock) palette_ = ReadPalette(block);
    if (block.id == kCompositeBankBlock) {
      found = ReadComposite(block, major, picture_);
      if (!found) picture_ = Picture();
    }
    if (block.id == kLayerBankBlock) found = ReadFirstRasterLayer(block, major, image_, picture_);
  }
  if (!found) in_.Fail("no raster layer");

  const bool indexed = picture_.depth <= 8;
  if (picture_.depth != 1 && picture_.depth != 4 && picture_.depth != 8 && picture_.depth != 24)
    in_.Fail(Format("unsupported bit depth %d", picture_.depth));
  if (picture_.compression > kLz77) in_.Fail(Format("unsupported compression %d", picture_.compression));
  if (indexed ? !picture_.colors[0].data
              : !(picture_.colors[1].data && picture_.colors[2].data && picture_.colors[3].data))
    in_.Fail("missing colour channel");
  WeighChannels(picture_, image_, claim, indexed ? 0 : 1, indexed ? 1 : 4, indexed ? picture_.depth : 8);
  return claim;
}

DecodedImage PspDecoder::ReadPixels() {
  const Picture& picture = picture_;
  const Attributes& image = image_;
  const bool indexed = picture.depth <= 8;
  const int first = indexed ? 0 : 1;
  const int end = indexed ? 1 : 4;
  TPalette palette = picture.palette.empty() ? palette_ : picture.palette;
  if (indexed && palette.empty()) palette = GreyRamp(picture.depth);
  palette.resize(256);

  DecodedImage result;
  result.alpha = picture.mask.data != nullptr;
  const int step = result.alpha ? 4 : 3;
  TBitmap& bitmap = result.bitmap;
  bitmap.SetPixelFormat(result.alpha ? TPixelFormat::pf32bit : TPixelFormat::pf24bit);
  bitmap.SetSize(image.width, image.height);
  if (result.alpha)  // outside the layer is transparent; inside, the mask decides
    for (int y = 0; y < image.height; ++y) {
      uint8_t* row = bitmap.ScanLine(y);
      for (int x = 0; x < image.width; ++x) row[4 * x + 3] = 0;
    }

  // The part of the picture that lies on the canvas.
  const int x0 = std::max(0, -picture.left);
  const int x1 = std::min(picture.width, image.width - picture.left);
  const int y0 = std::max(0, -picture.top);
  const int y1 = std::min(picture.height, image.height - picture.top);
  if (x0 >= x1 || y0 >= y1) return result;
  for (int type = first; type < end; ++type) {
    const Plane plane = Expand(picture.colors[type], picture.compression, picture.width, picture.height,
                               indexed ? picture.depth : 8, in_);
    for (int y = y0; y < y1; ++y) {
      const uint8_t* in = plane.bytes.data() + size_t(y) * plane.stride;
      uint8_t* out = bitmap.ScanLine(picture.top + y) + size_t(picture.left + x0) * step;
      if (indexed) {
        for (int x = x0; x < x1; ++x, out += step) {
          const TRGBQuad& entry = palette[size_t(Sample(in, x, picture.depth))];
          out[0] = entry.Blue;
          out[1] = entry.Green;
          out[2] = entry.Red;
        }
      } else {
        for (int x = x0; x < x1; ++x, out += step) out[3 - type] = in[x];  // red, green, blue into BGR
      }
    }
  }
  if (result.alpha) {
    const Plane plane = Expand(picture.mask, picture.compression, picture.width, picture.height, 8, in_);
    for (int y = y0; y < y1; ++y) {
      const uint8_t* in = plane.bytes.data() + size_t(y) * plane.stride;
      uint8_t* out = bitmap.ScanLine(picture.top + y) + size_t(picture.left + x0) * 4;
      for (int x = x0; x < x1; ++x, out += 4) out[3] = in[x];
    }
  }
  return result;
}

}  // namespace

DecodedImage DecodePsp(const uint8_t* data, size_t size, const std::string&) {
  return DecodePicture(PspDecoder(data, size));
}
