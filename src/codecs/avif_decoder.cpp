// AVIF through libheif, which reads the container (items, grids, the alpha
// item, the transformative properties), and dav1d, which decodes the AV1
// frames of its items (a decoder registered with libheif here). The
// primary image is shown: that of a still file, and the first frame that an
// animated file also carries as an item. libheif applies the clean aperture,
// rotation and mirror in the order the file lists them, as browsers do, and
// converts to RGB by the file's matrix and range. The EXIF orientation is not
// applied: the format's own rotation and mirror say how the picture stands,
// and browsers ignore the EXIF one too. The colour profile is not applied,
// as for every other format here.
#include <dav1d/dav1d.h>
#include <libheif/heif.h>
#include <libheif/heif_plugin.h>

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "codecs/byte_reader.h"
#include "codecs/data_check.h"
#include "codecs/decoders.h"
#include "platform/sysutils.h"

namespace {

constexpr const char* kFormat = "AVIF";

// Each grid tile is an AV1 frame of its own, with a decoder set up for it: a
// few tiles in a few bytes must not keep the reader busy for seconds.
constexpr uint64_t kMaxGridTiles = 1024;

[[noreturn]] void Fail(const char* reason) { throw Exception(Format("%s image: %s", kFormat, reason)); }

void Check(const heif_error& error) {
  if (error.code == heif_error_Ok) return;
  std::string message = error.message ? error.message : "";
  while (!message.empty() && std::isspace(static_cast<unsigned char>(message.back()))) message.pop_back();
  Fail(message.empty() ? "damaged file" : message.c_str());
}

// One ISO base media box: its type and its payload.
struct Box {
  char type[5] = "";
  const uint8_t* payload = nullptr;
  size_t size = 0;
};

// The boxes one after another in [data, data + size); stops at the first box
// that does not fit.
template <typename Visit>
void ForEachBox(const uint8_t* data, size_t size, Visit visit) {
  size_t pos = 0;
  while (size - pos >= 8) {
    uint64_t length = LoadBE32(data + pos);
    size_t header = 8;
    if (length == 1) {
      if (size - pos < 16) return;
      length = (uint64_t(LoadBE32(data + pos + 8)) << 32) | LoadBE32(data + pos + 12);
      header = 16;
    } else if (length == 0) {
      length = size - pos;
    }
    if (length < header || length > size - pos) return;
    Box box;
    std::memcpy(box.type, data + pos + 4, 4);
    box.payload = data + pos + header;
    box.size = size_t(length) - header;
    visit(box);
    pos += size_t(length);
  }
}

// How many grid tiles ('dimg' references) the file's items name in all.
uint64_t GridTiles(const uint8_t* data, size_t size) {
  uint64_t tiles = 0;
  ForEachBox(data, size, [&](const Box& meta) {
    if (std::strcmp(meta.type, "meta") != 0 || meta.size < 4) return;
    ForEachBox(meta.payload + 4, meta.size - 4, [&](const Box& iref) {
      if (std::strcmp(iref.type, "iref") != 0 || iref.size < 4) return;
      const size_t id_bytes = iref.payload[0] == 0 ? 2 : 4;
      ForEachBox(iref.payload + 4, iref.size - 4, [&](const Box& reference) {
        if (std::strcmp(reference.type, "dimg") == 0 && reference.size >= id_bytes + 2)
          tiles += (uint64_t(reference.payload[id_bytes]) << 8) | reference.payload[id_bytes + 1];
      });
    });
  });
  return tiles;
}

// Whether the file type box names the AVIF brand of a still picture or of a
// sequence, as its major brand or a compatible one.
bool IsAvif(const uint8_t* data, size_t size) {
  if (size < 16 || std::memcmp(data + 4, "ftyp", 4) != 0) return false;
  const size_t end = std::min<size_t>(size, LoadBE32(data));
  for (size_t pos = 8; pos + 4 <= end; pos += pos == 8 ? 8 : 4)  // the minor version is no brand
    if (std::memcmp(data + pos, "avif", 4) == 0 || std::memcmp(data + pos, "avis", 4) == 0) return true;
  return false;
}

bool HasBox(const uint8_t* data, size_t size, const char* type) {
  bool found = false;
  ForEachBox(data, size, [&](const Box& box) { found = found || std::strcmp(box.type, type) == 0; });
  return found;
}

// --- The AV1 decoder libheif calls for every coded frame of the file.

// The largest frame this thread's file may have: the picture it claims.
// libheif's own decoder would let a frame be far larger than its item
// claims; dav1d refuses larger frames before it allocates them.
thread_local unsigned t_frame_pixels_limit = 0;

const heif_error kOk = {heif_error_Ok, heif_suberror_Unspecified, ""};
const heif_error kFailed = {heif_error_Decoder_plugin_error, heif_suberror_Unspecified, "damaged AV1 data"};
const heif_error kNoMemory = {heif_error_Memory_allocation_error, heif_suberror_Unspecified, "out of memory"};

struct Av1Decoder {
  Dav1dContext* context = nullptr;
  Dav1dData data{};
};

void IgnoreLog(void*, const char*, va_list) {}

heif_error NewAv1Decoder(void** out) {
  if (!t_frame_pixels_limit) return kFailed;  // not called for one of this reader's files
  auto decoder = std::make_unique<Av1Decoder>();
  Dav1dSettings settings;
  dav1d_default_settings(&settings);
  settings.frame_size_limit = t_frame_pixels_limit;
  settings.all_layers = 0;  // the best layer of a layered (progressive) frame
  settings.logger.callback = IgnoreLog;
  if (dav1d_open(&decoder->context, &settings) != 0) return kNoMemory;
  *out = decoder.release();
  return kOk;
}

void FreeAv1Decoder(void* raw) {
  auto* decoder = static_cast<Av1Decoder*>(raw);
  dav1d_data_unref(&decoder->data);
  dav1d_close(&decoder->context);
  delete decoder;
}

heif_error PushAv1Data(void* raw, const void* data, size_t size) {
  auto* decoder = static_cast<Av1Decoder*>(raw);
  dav1d_data_unref(&decoder->data);
  uint8_t* copy = dav1d_data_create(&decoder->data, size);
  if (!copy) return kNoMemory;
  std::memcpy(copy, data, size);
  return kOk;
}

// Sends the data and takes the picture. A call that finds the data all sent
// and no picture done yet is answered, by the next one, with the picture
// still in work, or again with none: then there is none.
bool DecodeAv1(Av1Decoder& decoder, Dav1dPicture& picture) {
  for (bool drained = false;;) {
    const int sent = decoder.data.sz ? dav1d_send_data(decoder.context, &decoder.data) : 0;
    if (sent < 0 && sent != DAV1D_ERR(EAGAIN)) return false;
    const int got = dav1d_get_picture(decoder.context, &picture);
    if (got == 0) return true;
    if (got != DAV1D_ERR(EAGAIN) || drained) return false;
    drained = decoder.data.sz == 0;
  }
}

heif_error DecodeAv1Image(void* raw, heif_image** out) {
  auto* decoder = static_cast<Av1Decoder*>(raw);
  Dav1dPicture picture{};
  if (!DecodeAv1(*decoder, picture)) return kFailed;
  std::unique_ptr<Dav1dPicture, decltype(&dav1d_picture_unref)> held(&picture, dav1d_picture_unref);
  heif_chroma chroma = heif_chroma_monochrome;
  switch (picture.p.layout) {
    case DAV1D_PIXEL_LAYOUT_I420: chroma = heif_chroma_420; break;
    case DAV1D_PIXEL_LAYOUT_I422: chroma = heif_chroma_422; break;
    case DAV1D_PIXEL_LAYOUT_I444: chroma = heif_chroma_444; break;
    default: break;
  }
  const bool monochrome = chroma == heif_chroma_monochrome;
  heif_image* image = nullptr;
  heif_error error = heif_image_create(picture.p.w, picture.p.h,
                                       monochrome ? heif_colorspace_monochrome : heif_colorspace_YCbCr, chroma, &image);
  if (error.code != heif_error_Ok) return error;
  std::unique_ptr<heif_image, decltype(&heif_image_release)> made(image, heif_image_release);
  // The matrix and range the bitstream states; libheif puts the file's own
  // colour box, where there is one, in their place.
  heif_color_profile_nclx* nclx = heif_nclx_color_profile_alloc();
  if (!nclx) return kNoMemory;
  heif_nclx_color_profile_set_color_primaries(nclx, uint16_t(picture.seq_hdr->pri));
  heif_nclx_color_profile_set_transfer_characteristics(nclx, uint16_t(picture.seq_hdr->trc));
  heif_nclx_color_profile_set_matrix_coefficients(nclx, uint16_t(picture.seq_hdr->mtrx));
  nclx->full_range_flag = picture.seq_hdr->color_range != 0;
  heif_image_set_nclx_color_profile(image, nclx);
  heif_nclx_color_profile_free(nclx);

  const heif_channel channels[3] = {heif_channel_Y, heif_channel_Cb, heif_channel_Cr};
  const size_t sample_bytes = picture.p.bpc > 8 ? 2 : 1;
  for (int c = 0; c < (monochrome ? 1 : 3); ++c) {
    const int shift_x = c && picture.p.layout != DAV1D_PIXEL_LAYOUT_I444 ? 1 : 0;
    const int shift_y = c && picture.p.layout == DAV1D_PIXEL_LAYOUT_I420 ? 1 : 0;
    const int width = (picture.p.w + shift_x) >> shift_x, height = (picture.p.h + shift_y) >> shift_y;
    error = heif_image_add_plane(image, channels[c], width, height, picture.p.bpc);
    if (error.code != heif_error_Ok) return error;
    int stride = 0;
    uint8_t* to = heif_image_get_plane(image, channels[c], &stride);
    const auto* from = static_cast<const uint8_t*>(picture.data[c]);
    const ptrdiff_t from_stride = picture.stride[c ? 1 : 0];
    for (int y = 0; y < height; ++y)
      std::memcpy(to + ptrdiff_t(y) * stride, from + ptrdiff_t(y) * from_stride, size_t(width) * sample_bytes);
  }
  *out = made.release();
  return kOk;
}

const char* Av1DecoderName() { return "dav1d"; }
void NoSetUp() {}
int SupportsFormat(heif_compression_format format) { return format == heif_compression_AV1 ? 200 : 0; }
void IgnoreStrictness(void*, int) {}

constexpr char kAv1DecoderId[] = "tessellite-dav1d";

const heif_decoder_plugin kAv1Decoder = {
    3,           Av1DecoderName, NoSetUp,          NoSetUp,      SupportsFormat, NewAv1Decoder, FreeAv1Decoder,
    PushAv1Data, DecodeAv1Image, IgnoreStrictness, kAv1DecoderId};

void RegisterAv1Decoder() {
  static std::once_flag registered;
  std::call_once(registered, [] { heif_register_decoder_plugin(&kAv1Decoder); });
}

struct ContextDeleter {
  void operator()(heif_context* context) const { heif_context_free(context); }
};
struct HandleDeleter {
  void operator()(const heif_image_handle* handle) const { heif_image_handle_release(handle); }
};
struct ImageDeleter {
  void operator()(const heif_image* image) const { heif_image_release(image); }
};

// What the file claims, read before any pixel is made.
struct Header {
  std::unique_ptr<heif_context, ContextDeleter> context;
  std::unique_ptr<const heif_image_handle, HandleDeleter> handle;
  int width = 0, height = 0;  // after the transformations
  bool alpha = false;
  unsigned coded_pixels = 0;  // the largest frame the picture may be made of
  uint64_t least_bytes = 0;
};

void ReadHeader(const uint8_t* data, size_t size, Header& h) {
  if (!IsAvif(data, size)) Fail("not an AVIF file");
  if (!HasBox(data, size, "meta")) Fail("an image sequence without a still image is not supported");
  if (GridTiles(data, size) > kMaxGridTiles) Fail("a grid of too many tiles");

  h.context.reset(heif_context_alloc());
  if (!h.context) Fail("out of memory");
  heif_context_set_maximum_image_size_limit(h.context.get(), static_cast<int>(kMaxImageSide));
  // Grid tiles one after another on this thread, where the frame limit is
  // set; dav1d decodes each with threads of its own.
  heif_context_set_max_decoding_threads(h.context.get(), 0);
  Check(heif_context_read_from_memory_without_copy(h.context.get(), data, size, nullptr));
  heif_image_handle* handle = nullptr;
  Check(heif_context_get_primary_image_handle(h.context.get(), &handle));
  h.handle.reset(handle);
  h.width = heif_image_handle_get_width(handle);
  h.height = heif_image_handle_get_height(handle);
  CheckImageSize(h.width, h.height, kFormat);
  h.alpha = heif_image_handle_has_alpha_channel(handle) != 0;
  // The coded picture, before the clean aperture crops it, is what the
  // decoding costs and what its frames may be.
  const int coded_width = heif_image_handle_get_ispe_width(handle);
  const int coded_height = heif_image_handle_get_ispe_height(handle);
  CheckImageSize(coded_width, coded_height, kFormat);
  h.coded_pixels = unsigned(std::max(int64_t(coded_width) * coded_height, int64_t(h.width) * h.height));
  // AV1 codes a flat picture of any size in a few bytes, and every pixel
  // still costs decoding work.
  const uint64_t sample_bytes = uint64_t(h.coded_pixels) * (h.alpha ? 4 : 3);
  h.least_bytes = sample_bytes > kDatalessPixels ? LeastFlatCodedBytes(sample_bytes) : 0;
}

void ReadPixels(const Header& h, TBitmap& bitmap) {
  std::unique_ptr<heif_decoding_options, decltype(&heif_decoding_options_free)> options(heif_decoding_options_alloc(),
                                                                                        heif_decoding_options_free);
  if (!options) Fail("out of memory");
  options->convert_hdr_to_8bit = 1;
  RegisterAv1Decoder();
  options->decoder_id = kAv1DecoderId;
  t_frame_pixels_limit = h.coded_pixels;
  heif_image* decoded = nullptr;
  Check(heif_decode_image(h.handle.get(), &decoded, heif_colorspace_RGB,
                          h.alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, options.get()));
  std::unique_ptr<const heif_image, ImageDeleter> image(decoded);
  int stride = 0;
  const uint8_t* pixels = heif_image_get_plane_readonly(decoded, heif_channel_interleaved, &stride);
  if (!pixels || heif_image_get_width(decoded, heif_channel_interleaved) != h.width ||
      heif_image_get_height(decoded, heif_channel_interleaved) != h.height ||
      heif_image_get_bits_per_pixel(decoded, heif_channel_interleaved) != (h.alpha ? 32 : 24))
    Fail("unsupported pixel layout");
  const bool premultiplied = h.alpha && heif_image_handle_is_premultiplied_alpha(h.handle.get());
  for (int y = 0; y < h.height; ++y) {
    const uint8_t* from = pixels + size_t(y) * size_t(stride);
    uint8_t* to = bitmap.ScanLine(y);
    if (!h.alpha) {
      for (int x = 0; x < h.width; ++x, from += 3, to += 3) to[0] = from[2], to[1] = from[1], to[2] = from[0];
      continue;
    }
    for (int x = 0; x < h.width; ++x, from += 4, to += 4) {
      const unsigned a = from[3];
      if (premultiplied && a != 255) {
        for (int c = 0; c < 3; ++c) to[2 - c] = a ? uint8_t(std::min(255u, (from[c] * 255u + a / 2) / a)) : 0;
      } else {
        to[0] = from[2], to[1] = from[1], to[2] = from[0];
      }
      to[3] = uint8_t(a);
    }
  }
}

}  // namespace

DecodedImage DecodeAvif(const uint8_t* data, size_t size, const std::string&) {
  Header h;
  ReadHeader(data, size, h);
  CheckDataSuffices(h.least_bytes, size, h.width, h.height, kFormat);

  DecodedImage result;
  result.alpha = h.alpha;
  result.bitmap.SetPixelFormat(h.alpha ? TPixelFormat::pf32bit : TPixelFormat::pf24bit);
  result.bitmap.SetSizeForOverwrite(h.width, h.height);
  ReadPixels(h, result.bitmap);
  return result;
}
