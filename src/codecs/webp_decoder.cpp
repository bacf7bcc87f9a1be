// WebP through libwebp: lossy, lossless, lossy with an alpha chunk and the
// extended format. An animation shows its first frame as the format composes
// it: placed at its offset on a canvas that starts transparent (the
// background colour is a hint browsers ignore, and so does this reader).
// Since the canvas starts transparent, blending the first frame onto it gives
// the frame's own pixels, so the frame is decoded straight into the picture.
//
// An EXIF orientation in the file is not applied, as browsers show WebP; the
// colour profile is not applied either, as for every other format here.
#include <webp/decode.h>
#include <webp/demux.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "codecs/decoders.h"
#include "codecs/image_error.h"
#include "codecs/picture_decoder.h"

namespace {

constexpr const char* kFormat = "WebP";

[[noreturn]] void Fail(const char* reason) { FailImage(kFormat, reason); }

const char* StatusText(VP8StatusCode status) {
  switch (status) {
    case VP8_STATUS_OUT_OF_MEMORY: return "out of memory";
    case VP8_STATUS_UNSUPPORTED_FEATURE: return "unsupported feature";
    case VP8_STATUS_NOT_ENOUGH_DATA: return "the file is cut short";
    default: return "damaged data";
  }
}

struct DemuxerDeleter {
  void operator()(WebPDemuxer* demuxer) const { WebPDemuxDelete(demuxer); }
};

// What the file claims, read before any pixel is made.
struct Header {
  std::unique_ptr<WebPDemuxer, DemuxerDeleter> demuxer;
  WebPIterator frame{};       // the first frame; its fragment is its coded data
  int width = 0, height = 0;  // the canvas
  bool covers_canvas = true;
  bool alpha = false;  // the picture has transparent pixels: the frame's alpha or bare canvas

  ~Header() { WebPDemuxReleaseIterator(&frame); }
};

// The fewest bytes that can code a frame. Every 16 x 16 macroblock of a lossy
// frame takes its prediction modes from fixed probabilities, over a bit at
// least. A lossless frame can code a flat picture of any size in a few bytes
// (one-symbol codes take no bits), yet every pixel costs decoding work.
uint64_t LeastFrameBytes(int format, uint64_t width, uint64_t height) {
  if (format == 1) return LeastCodedBytes(((width + 15) / 16) * ((height + 15) / 16), 8);
  const uint64_t pixels = width * height;
  return pixels > kDatalessPixels ? LeastFlatCodedBytes(pixels * 4) : 0;
}

ImageClaim ReadFileHeader(const uint8_t* data, size_t size, Header& h) {
  if (size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WEBP", 4) != 0) Fail("not a WebP file");
  const WebPData whole = {data, size};
  WebPDemuxState state = WEBP_DEMUX_PARSING_HEADER;
  h.demuxer.reset(WebPDemuxPartial(&whole, &state));
  if (!h.demuxer || state == WEBP_DEMUX_PARSE_ERROR) Fail("damaged file");
  if (state == WEBP_DEMUX_PARSING_HEADER) Fail("the file is cut short");
  // The demuxer refuses an extended file without frames; a frame is missing
  // or incomplete only where the file breaks off.
  if (!WebPDemuxGetFrame(h.demuxer.get(), 1, &h.frame) || !h.frame.complete) Fail("the file is cut short");
  h.width = static_cast<int>(WebPDemuxGetI(h.demuxer.get(), WEBP_FF_CANVAS_WIDTH));
  h.height = static_cast<int>(WebPDemuxGetI(h.demuxer.get(), WEBP_FF_CANVAS_HEIGHT));
  const ImageClaim claim(kFormat, h.width, h.height);
  // The demuxer keeps frames within the canvas; the picture relies on it.
  if (h.frame.width <= 0 || h.frame.height <= 0 || h.frame.x_offset < 0 || h.frame.y_offset < 0 ||
      h.frame.x_offset + h.frame.width > h.width || h.frame.y_offset + h.frame.height > h.height)
    Fail("a frame lies outside the canvas");

  WebPBitstreamFeatures features;
  const VP8StatusCode status = WebPGetFeatures(h.frame.fragment.bytes, h.frame.fragment.size, &features);
  if (status != VP8_STATUS_OK) Fail(StatusText(status));
  if (features.width != h.frame.width || features.height != h.frame.height) Fail("damaged data");
  h.covers_canvas = h.frame.width == h.width && h.frame.height == h.height;
  h.alpha = features.has_alpha || !h.covers_canvas;
  // The canvas around a smaller frame is transparent without data, but a
  // canvas of more than kDatalessPixels must be one the frame's coding could fill.
  const uint64_t canvas = uint64_t(h.width) * uint64_t(h.height);
  claim.Data(std::max(LeastFrameBytes(features.format, h.frame.width, h.frame.height),
                      canvas > kDatalessPixels ? LeastFrameBytes(features.format, h.width, h.height) : 0),
             h.frame.fragment.size);
  return claim;
}

void ClearOutsideFrame(TBitmap& bitmap, const Header& h) {
  const size_t left = size_t(h.frame.x_offset) * 4, right = size_t(h.frame.x_offset + h.frame.width) * 4;
  for (int y = 0; y < h.height; ++y) {
    uint8_t* row = bitmap.ScanLine(y);
    if (y < h.frame.y_offset || y >= h.frame.y_offset + h.frame.height) {
      std::memset(row, 0, size_t(h.width) * 4);
      continue;
    }
    std::memset(row, 0, left);
    std::memset(row + right, 0, size_t(h.width) * 4 - right);
  }
}

void DecodeFrame(const Header& h, TBitmap& bitmap) {
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) Fail("unsupported library version");
  const int pixel_bytes = h.alpha ? 4 : 3;
  const size_t stride = bitmap.RowBytes();  // rows follow each other in one block
  config.options.use_threads = 1;
  config.output.colorspace = h.alpha ? MODE_BGRA : MODE_BGR;
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = bitmap.ScanLine(h.frame.y_offset) + size_t(h.frame.x_offset) * pixel_bytes;
  config.output.u.RGBA.stride = static_cast<int>(stride);
  config.output.u.RGBA.size = stride * size_t(h.frame.height - 1) + size_t(h.frame.width) * pixel_bytes;
  const VP8StatusCode status = WebPDecode(h.frame.fragment.bytes, h.frame.fragment.size, &config);
  WebPFreeDecBuffer(&config.output);  // external memory: frees only what the decoder kept
  if (status != VP8_STATUS_OK) Fail(StatusText(status));
}

class WebpDecoder final : public PictureDecoder {
 public:
  WebpDecoder(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  ImageClaim ReadHeader() override { return ReadFileHeader(data_, size_, h_); }

  DecodedImage ReadPixels() override {
    DecodedImage result;
    result.alpha = h_.alpha;
    result.bitmap.SetPixelFormat(h_.alpha ? TPixelFormat::pf32bit : TPixelFormat::pf24bit);
    result.bitmap.SetSizeForOverwrite(h_.width, h_.height);
    if (!h_.covers_canvas) ClearOutsideFrame(result.bitmap, h_);
    DecodeFrame(h_, result.bitmap);
    return result;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  Header h_;
};

}  // namespace

DecodedImage DecodeWebp(const uint8_t* data, size_t size, const std::string&) {
  return DecodePicture(WebpDecoder(data, size));
}
