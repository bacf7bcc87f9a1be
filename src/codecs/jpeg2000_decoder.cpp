// JPEG 2000 files (JP2) and codestreams (J2K, JPC) through OpenJPEG, read
// from memory. Grey, grey with alpha, RGB, RGBA, sYCC and CMYK images become
// 8-bit pixels at the size of the image's reference grid; subsampled
// components are stretched to it.
#include <openjpeg.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

#include "codecs/byte_reader.h"
#include "codecs/byte_writer.h"
#include "codecs/decoders.h"
#include "codecs/image_error.h"
#include "codecs/picture_decoder.h"
#include "platform/sysutils.h"

namespace {

constexpr char kFormat[] = "JPEG 2000";

struct Source {
  const uint8_t* data;
  size_t size;
  size_t pos;
  std::string error;
  // Four bytes read as other values (a tile-part's length), unless at 0.
  size_t patch_pos = 0;
  uint8_t patch[4] = {};
};

OPJ_SIZE_T Read(void* buffer, OPJ_SIZE_T n, void* user) {
  auto* s = static_cast<Source*>(user);
  if (s->pos >= s->size) return static_cast<OPJ_SIZE_T>(-1);  // end of stream
  const size_t count = std::min<size_t>(n, s->size - s->pos);
  std::memcpy(buffer, s->data + s->pos, count);
  for (size_t i = 0; s->patch_pos && i < 4; ++i)
    if (s->patch_pos + i >= s->pos && s->patch_pos + i < s->pos + count)
      static_cast<uint8_t*>(buffer)[s->patch_pos + i - s->pos] = s->patch[i];
  s->pos += count;
  return count;
}

OPJ_OFF_T Skip(OPJ_OFF_T n, void* user) {
  auto* s = static_cast<Source*>(user);
  if (n < 0 || uint64_t(n) > s->size - s->pos) return -1;
  s->pos += static_cast<size_t>(n);
  return n;
}

OPJ_BOOL Seek(OPJ_OFF_T n, void* user) {
  auto* s = static_cast<Source*>(user);
  if (n < 0 || uint64_t(n) > s->size) return OPJ_FALSE;
  s->pos = static_cast<size_t>(n);
  return OPJ_TRUE;
}

void OnError(const char* message, void* user) {
  auto* s = static_cast<Source*>(user);
  if (!s->error.empty()) return;
  s->error = message;
  while (!s->error.empty() && (s->error.back() == '\n' || s->error.back() == ' ')) s->error.pop_back();
}

void OnMessage(const char*, void*) {}

struct CodecDeleter {
  void operator()(opj_codec_t* c) const { opj_destroy_codec(c); }
};
struct StreamDeleter {
  void operator()(opj_stream_t* s) const { opj_stream_destroy(s); }
};
struct ImageDeleter {
  void operator()(opj_image_t* i) const { opj_image_destroy(i); }
};

bool IsJp2(const uint8_t* data, size_t size) {
  static const uint8_t kSignature[12] = {0, 0, 0, 12, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A};
  return size >= 12 && std::memcmp(data, kSignature, 12) == 0;
}

bool IsCodestream(const uint8_t* data, size_t size) {
  return size >= 4 && data[0] == 0xFF && data[1] == 0x4F && data[2] == 0xFF && data[3] == 0x51;
}

// Where the codestream starts: at once in a codestream file, in the
// contiguous-codestream box of a JP2 file; the file's size when not found.
size_t CodestreamStart(const uint8_t* data, size_t size, bool jp2) {
  if (!jp2) return 0;
  for (size_t pos = 0; size - pos >= 8;) {
    uint64_t length = LoadBE32(data + pos);
    size_t header = 8;
    if (length == 1) {
      if (size - pos < 16) break;
      length = uint64_t(LoadBE32(data + pos + 8)) << 32 | LoadBE32(data + pos + 12);
      header = 16;
    }
    if (std::memcmp(data + pos + 4, "jp2c", 4) == 0) return pos + header;
    if (length < header || length > size - pos) break;
    pos += size_t(length);
  }
  return size;
}

// OpenJPEG allocates the length a tile-part claims before reading it (4 GB
// for a 1 KB file found by fuzzing). Returns where the length of the first
// tile-part that reaches past the end of the file lies, or 0: no tile-part
// can follow that one, so it is read as ending with the file, as OpenJPEG
// reads a damaged stream anyway.
size_t OverlongTilePart(const uint8_t* data, size_t size, size_t start) {
  auto left = [&](size_t pos) { return pos < size ? size - pos : 0; };
  // The main header's marker segments after the start of codestream, up to
  // the first start of tile-part; then each tile-part's length leads to the
  // next.
  size_t pos = start + 2;
  while (left(pos) >= 4 && data[pos] == 0xFF && data[pos + 1] != 0x90)
    pos += 2 + (size_t(data[pos + 2]) << 8 | data[pos + 3]);
  while (left(pos) >= 12 && data[pos] == 0xFF && data[pos + 1] == 0x90) {
    const uint32_t length = LoadBE32(data + pos + 6);
    if (length == 0) break;  // the last tile-part, up to the end of the codestream
    if (length > size - pos) return pos + 6;
    pos += length;
  }
  return 0;
}

// OpenJPEG sets up every tile, and every component of each, before it reads
// their data (some 40 microseconds a tile and 4 more a component): an
// 81-byte file of 65025 tiles took 2.7 s and 600 MB. Each tile takes a
// tile-part header (14 bytes) in the file, and each of its components a
// packet header byte at least: least_bytes is what the sizes (SIZ) that the
// codestream starts with call for; 0 for up to kFreeTileComponents, which a
// file cut short keeps whatever it holds, and for sizes OpenJPEG refuses.
struct TileGrid {
  uint64_t width = 0, height = 0, least_bytes = 0;
};
TileGrid WeighTiles(const uint8_t* data, size_t size, size_t start) {
  constexpr uint64_t kFreeTileComponents = 256;
  TileGrid grid;
  if (start > size || size - start < 44 || data[start + 2] != 0xFF || data[start + 3] != 0x51) return grid;
  const uint8_t* siz = data + start + 8;
  const uint64_t x = LoadBE32(siz), y = LoadBE32(siz + 4), x0 = LoadBE32(siz + 8), y0 = LoadBE32(siz + 12);
  const uint64_t tile_width = LoadBE32(siz + 16), tile_height = LoadBE32(siz + 20);
  const uint64_t tile_x0 = LoadBE32(siz + 24), tile_y0 = LoadBE32(siz + 28), components = siz[32] << 8 | siz[33];
  if (tile_width == 0 || tile_height == 0 || x <= tile_x0 || y <= tile_y0 || x <= x0 || y <= y0) return grid;
  const uint64_t tiles =
      ((x - tile_x0 + tile_width - 1) / tile_width) * ((y - tile_y0 + tile_height - 1) / tile_height);
  grid.width = x - x0;
  grid.height = y - y0;
  if (tiles * components > kFreeTileComponents) grid.least_bytes = tiles * (14 + components);
  return grid;
}

// Samples of one component at the pixels of the image, scaled to 8 bits; a
// subsampled component's sample covers dx x dy pixels from the image's corner.
class Plane {
 public:
  explicit Plane(const opj_image_comp_t& c) : c_(c) {
    const int prec = c.prec < 1 ? 1 : c.prec > 31 ? 31 : static_cast<int>(c.prec);
    max_ = (int64_t(1) << prec) - 1;
    offset_ = c.sgnd ? int64_t(1) << (prec - 1) : 0;
  }

  const OPJ_INT32* Row(int y) const { return c_.data + Index(y, c_.dy, c_.h) * c_.w; }
  int64_t Column(int x) const { return Index(x, c_.dx, c_.w); }
  int Sample8(const OPJ_INT32* row, int64_t column) const {
    int64_t v = int64_t(row[column]) + offset_;
    v = v < 0 ? 0 : v > max_ ? max_ : v;
    return static_cast<int>((v * 255 * 2 + max_) / (2 * max_));
  }

 private:
  static int64_t Index(int pixel, uint32_t step, uint32_t size) {
    const int64_t i = pixel / step;
    return i >= size ? size - 1 : i;
  }

  const opj_image_comp_t& c_;
  int64_t max_, offset_;
};

uint8_t Clamp8(double v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : std::lround(v)); }

enum class Model { kGrey, kRgb, kYcc, kCmyk };

class Jpeg2000Decoder final : public PictureDecoder {
 public:
  Jpeg2000Decoder(const uint8_t* data, size_t size) : source_{data, size, 0, std::string()} {}
  ImageClaim ReadHeader() override;
  DecodedImage ReadPixels() override;

 private:
  // OpenJPEG's own reason when it gave one.
  [[noreturn]] void Fail(const char* fallback) const {
    FailImage(kFormat, source_.error.empty() ? fallback : source_.error);
  }

  Source source_;
  std::unique_ptr<opj_codec_t, CodecDeleter> codec_;
  std::unique_ptr<opj_stream_t, StreamDeleter> stream_;
  std::unique_ptr<opj_image_t, ImageDeleter> image_;
  int width_ = 0;  // of the reference grid
  int height_ = 0;
};

// OpenJPEG reads the main header, and the tile-parts' lengths are scanned
// first: the claim is the image's reference grid, each component weighed as
// a part of it.
ImageClaim Jpeg2000Decoder::ReadHeader() {
  const uint8_t* data = source_.data;
  const size_t size = source_.size;
  const bool jp2 = IsJp2(data, size);
  if (!jp2 && !IsCodestream(data, size)) FailImage(kFormat, "not a JPEG 2000 file");
  const size_t start = CodestreamStart(data, size, jp2);
  const TileGrid grid = WeighTiles(data, size, start);
  if (grid.least_bytes > size)
    ImageClaim(kFormat, int64_t(grid.width), int64_t(grid.height)).Data(grid.least_bytes, size);
  if (const size_t at = OverlongTilePart(data, size, start)) {
    source_.patch_pos = at;
    StoreBE32(source_.patch, static_cast<uint32_t>(size - (at - 6)));  // less than the length it replaces
  }
  codec_.reset(opj_create_decompress(jp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K));
  stream_.reset(opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_TRUE));
  if (!codec_ || !stream_) FailImage(kFormat, "out of memory");
  opj_set_error_handler(codec_.get(), OnError, &source_);
  opj_set_warning_handler(codec_.get(), OnMessage, &source_);
  opj_set_info_handler(codec_.get(), OnMessage, &source_);
  opj_stream_set_user_data(stream_.get(), &source_, nullptr);
  opj_stream_set_user_data_length(stream_.get(), size);
  opj_stream_set_read_function(stream_.get(), Read);
  opj_stream_set_skip_function(stream_.get(), Skip);
  opj_stream_set_seek_function(stream_.get(), Seek);

  opj_dparameters_t parameters;
  opj_set_default_decoder_parameters(&parameters);
  if (!opj_setup_decoder(codec_.get(), &parameters)) Fail("cannot set up the decoder");
  // A damaged stream shows what could be decoded.
  opj_decoder_set_strict_mode(codec_.get(), OPJ_FALSE);
  opj_image_t* header = nullptr;
  if (!opj_read_header(stream_.get(), codec_.get(), &header)) {
    opj_image_destroy(header);
    Fail("invalid header");
  }
  image_.reset(header);
  if (image_->numcomps == 0) Fail("no components");
  const ImageClaim claim(kFormat, int64_t(image_->x1) - image_->x0, int64_t(image_->y1) - image_->y0);
  width_ = claim.Width();
  height_ = claim.Height();
  // Memory for every component to be decoded, before anything is decoded.
  const uint32_t used = image_->numcomps < 4 ? image_->numcomps : 4;
  uint64_t samples = 0, sample_bytes = 0;
  for (uint32_t i = 0; i < used; ++i) {
    const opj_image_comp_t& c = image_->comps[i];
    if (c.dx == 0 || c.dy == 0) Fail("invalid component sampling");
    const ImageClaim part(kFormat, c.w, c.h);  // decoded whole, so weighed like a picture
    samples += uint64_t(c.w) * c.h;
    sample_bytes += uint64_t(c.w) * c.h * (c.prec > 8 ? 2 : 1);
  }
  if (samples > uint64_t(kMaxImagePixels)) Fail("image too large");
  // Empty packets code a flat picture of any size in a few bytes, and the
  // wavelet transform still costs some 15 ns a sample: a picture of more
  // than kDatalessPixels samples must give a byte for every 1024 bytes of
  // them (a 24-bit picture at 0.023 bits a pixel, far below the rates
  // pictures are coded at), so a 32 KB file cannot keep the decoder busy
  // for seconds.
  constexpr uint64_t kSampleBytesPerByte = 1024;
  claim.Data(sample_bytes > kDatalessPixels ? LeastCodedBytes(sample_bytes, kSampleBytesPerByte) : 0, size);
  if (image_->numcomps > used) {
    const OPJ_UINT32 first[4] = {0, 1, 2, 3};
    opj_set_decoded_components(codec_.get(), used, first, OPJ_FALSE);
  }
  return claim;
}

DecodedImage Jpeg2000Decoder::ReadPixels() {
  opj_image_t* image = image_.get();
  if (!opj_decode(codec_.get(), stream_.get(), image)) Fail("cannot decode the image");
  opj_end_decompress(codec_.get(), stream_.get());

  const uint32_t count = image->numcomps < 4 ? image->numcomps : 4;
  for (uint32_t i = 0; i < count; ++i)
    if (!image->comps[i].data || image->comps[i].w == 0 || image->comps[i].h == 0) Fail("missing image data");
  const opj_image_comp_t& first = image->comps[0];

  // Codestreams name no colour space: three components with subsampled
  // chroma are YCC, as encoders write them.
  Model model = count >= 3 ? Model::kRgb : Model::kGrey;
  const bool subsampled = count == 3 && (image->comps[1].dx != first.dx || image->comps[1].dy != first.dy);
  if (count >= 3 &&
      (image->color_space == OPJ_CLRSPC_SYCC || (image->color_space == OPJ_CLRSPC_UNSPECIFIED && subsampled)))
    model = Model::kYcc;
  if (count == 4 && image->color_space == OPJ_CLRSPC_CMYK) model = Model::kCmyk;
  const uint32_t colour_count = model == Model::kGrey ? 1 : model == Model::kCmyk ? 4 : 3;
  const bool alpha = count > colour_count;

  Plane planes[4] = {Plane(first), Plane(image->comps[count > 1 ? 1 : 0]), Plane(image->comps[count > 2 ? 2 : 0]),
                     Plane(image->comps[count > 3 ? 3 : 0])};
  const int alpha_plane = static_cast<int>(colour_count);

  DecodedImage result;
  TBitmap& bitmap = result.bitmap;
  bitmap.SetPixelFormat(alpha ? TPixelFormat::pf32bit : TPixelFormat::pf24bit);
  bitmap.SetSize(width_, height_);
  const int step = alpha ? 4 : 3;
  for (int y = 0; y < bitmap.Height(); ++y) {
    const OPJ_INT32* rows[4];
    for (uint32_t i = 0; i < count; ++i) rows[i] = planes[i].Row(y);
    uint8_t* dst = bitmap.ScanLine(y);
    for (int x = 0; x < bitmap.Width(); ++x, dst += step) {
      int v[4];
      for (uint32_t i = 0; i < count; ++i) v[i] = planes[i].Sample8(rows[i], planes[i].Column(x));
      switch (model) {
        case Model::kGrey: dst[0] = dst[1] = dst[2] = static_cast<uint8_t>(v[0]); break;
        case Model::kRgb:
          dst[0] = static_cast<uint8_t>(v[2]);
          dst[1] = static_cast<uint8_t>(v[1]);
          dst[2] = static_cast<uint8_t>(v[0]);
          break;
        case Model::kYcc: {
          const double cb = v[1] - 128.0, cr = v[2] - 128.0;
          dst[0] = Clamp8(v[0] + 1.772 * cb);
          dst[1] = Clamp8(v[0] - 0.344136 * cb - 0.714136 * cr);
          dst[2] = Clamp8(v[0] + 1.402 * cr);
          break;
        }
        case Model::kCmyk:
          for (int c = 0; c < 3; ++c) dst[c] = static_cast<uint8_t>(((255 - v[2 - c]) * (255 - v[3]) + 127) / 255);
          break;
      }
      if (alpha) dst[3] = static_cast<uint8_t>(v[alpha_plane]);
    }
  }
  result.alpha = alpha;
  return result;
}

}  // namespace

DecodedImage DecodeJpeg2000(const uint8_t* data, size_t size, const std::string&) {
  return DecodePicture(Jpeg2000Decoder(data, size));
}
