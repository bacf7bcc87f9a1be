#include "codecs/av1_decoder.h"

#include <cstring>
#include <string>
#include <utility>

#include "codecs/avif_boxes.h"

namespace {

// dav1d's own switch for the processor features its assembly may use; its
// AVX-512 routines (1.0.0, the version built here) write outside the picture
// on some damaged frames, so they stay off and AVX2 does the work.
extern "C" void dav1d_set_cpu_flags_mask(unsigned mask);
constexpr unsigned kDav1dX86Avx512 = 1u << 4;

void IgnoreLog(void*, const char*, va_list) {}
void KeepData(const uint8_t*, void*) {}  // the file's own bytes, which outlive the decoder

struct DataGuard {
  Dav1dData data{};
  ~DataGuard() { dav1d_data_unref(&data); }
};

ChromaLayout LayoutOf(Dav1dPixelLayout layout) {
  switch (layout) {
    case DAV1D_PIXEL_LAYOUT_I400: return ChromaLayout::k400;
    case DAV1D_PIXEL_LAYOUT_I420: return ChromaLayout::k420;
    case DAV1D_PIXEL_LAYOUT_I422: return ChromaLayout::k422;
    default: return ChromaLayout::k444;
  }
}

ChromaLayout LayoutOf(const Av1Image& image) {
  if (image.monochrome) return ChromaLayout::k400;
  if (!image.subsampling_x) return ChromaLayout::k444;
  return image.subsampling_y ? ChromaLayout::k420 : ChromaLayout::k422;
}

}  // namespace

Av1Picture::Av1Picture(Av1Picture&& other) noexcept : picture_(other.picture_) { other.picture_ = {}; }

Av1Picture& Av1Picture::operator=(Av1Picture&& other) noexcept {
  if (this != &other) {
    dav1d_picture_unref(&picture_);
    picture_ = other.picture_;
    other.picture_ = {};
  }
  return *this;
}

Av1Picture::~Av1Picture() { dav1d_picture_unref(&picture_); }

YuvPlanes Av1Picture::Planes() const {
  YuvPlanes planes;
  for (int i = 0; i < 3; ++i) {
    planes.plane[i] = static_cast<const uint8_t*>(picture_.data[i]);
    planes.stride[i] = picture_.stride[i ? 1 : 0];
  }
  planes.width = picture_.p.w;
  planes.height = picture_.p.h;
  planes.depth = picture_.p.bpc;
  planes.layout = LayoutOf(picture_.p.layout);
  return planes;
}

Nclx Av1Picture::Coding() const {
  Nclx nclx;
  nclx.primaries = uint16_t(picture_.seq_hdr->pri);
  nclx.transfer = uint16_t(picture_.seq_hdr->trc);
  nclx.matrix = uint16_t(picture_.seq_hdr->mtrx);
  nclx.full_range = picture_.seq_hdr->color_range != 0;
  return nclx;
}

Av1Decoder::Av1Decoder(const Av1Image& kind, int threads) {
  if (kind.operating_point > 31) FailAvif("an AV1 operating point past the last");
  dav1d_set_cpu_flags_mask(~kDav1dX86Avx512);
  Dav1dSettings settings;
  dav1d_default_settings(&settings);
  settings.n_threads = threads;
  settings.max_frame_delay = 1;  // one picture wanted, at once
  settings.frame_size_limit = unsigned(kind.width) * unsigned(kind.height);
  settings.operating_point = kind.operating_point;
  settings.all_layers = 0;  // the best layer of a layered (progressive) picture
  settings.logger.callback = IgnoreLog;
  if (dav1d_open(&context_, &settings) != 0) FailAvif("out of memory");
}

Av1Decoder::~Av1Decoder() { dav1d_close(&context_); }

Av1Picture Av1Decoder::Decode(const Av1Image& image) {
  DataGuard input;
  if (image.pieces.size() == 1) {
    if (dav1d_data_wrap(&input.data, image.pieces[0].data, image.pieces[0].size, KeepData, nullptr) != 0)
      FailAvif("out of memory");
  } else {
    uint8_t* joined = dav1d_data_create(&input.data, size_t(image.bytes));
    if (!joined) FailAvif("out of memory");
    for (const ByteRange& piece : image.pieces) {
      std::memcpy(joined, piece.data, piece.size);
      joined += piece.size;
    }
  }
  // Send the data and take the picture. When the data is all sent and no
  // picture is out, asking twice drains what is still in work.
  Av1Picture result;
  for (bool asked_after_end = false;;) {
    const int sent = input.data.sz ? dav1d_send_data(context_, &input.data) : 0;
    if (sent < 0 && sent != DAV1D_ERR(EAGAIN)) FailAvif("damaged AV1 data");
    const int got = dav1d_get_picture(context_, &result.picture_);
    if (got == 0) break;
    if (got != DAV1D_ERR(EAGAIN) || asked_after_end) FailAvif("damaged AV1 data");
    asked_after_end = input.data.sz == 0;
  }
  dav1d_flush(context_);  // the next tile starts afresh

  const Dav1dPictureParameters& p = result.picture_.p;
  if (p.w != image.width || p.h != image.height)
    FailAvif("an AV1 frame of " + std::to_string(p.w) + "x" + std::to_string(p.h) + " in an image of " +
             std::to_string(image.width) + "x" + std::to_string(image.height));
  if (p.bpc != image.depth || LayoutOf(p.layout) != LayoutOf(image))
    FailAvif("an AV1 frame's bit depth or chroma layout is not its image's");
  return result;
}
