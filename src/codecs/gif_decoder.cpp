// GIF through giflib: the first image, placed on the logical screen. Screen
// pixels the image does not cover, pixels of the transparent index and pixels
// the data lacks are transparent, so they show white.
#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "codecs/decoders.h"
#include "codecs/gif_lzw_reader.h"
#include "codecs/image_error.h"
#include "codecs/picture_decoder.h"
#include "platform/sysutils.h"

namespace {

constexpr char kFormat[] = "GIF";

struct Source {
  const uint8_t* data;
  size_t size;
  size_t pos;
};

int ReadData(GifFileType* gif, GifByteType* out, int n) {
  auto* s = static_cast<Source*>(gif->UserData);
  const size_t count = n <= 0 ? 0 : std::min(size_t(n), s->size - s->pos);
  if (count) std::memcpy(out, s->data + s->pos, count);
  s->pos += count;
  return static_cast<int>(count);
}

// Reads extensions up to the first image and its descriptor; false when the
// file has no image or breaks off before it. transparent gets the index its
// graphic control extension names, or -1.
bool ReadFirstImageDescriptor(GifFileType* gif, int& transparent) {
  transparent = -1;
  for (;;) {
    GifRecordType type;
    if (DGifGetRecordType(gif, &type) == GIF_ERROR || type == TERMINATE_RECORD_TYPE) return false;
    if (type == IMAGE_DESC_RECORD_TYPE) return DGifGetImageDesc(gif) != GIF_ERROR;
    if (type != EXTENSION_RECORD_TYPE) continue;
    int code = 0;
    GifByteType* block = nullptr;
    if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) return false;
    if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4) transparent = (block[1] & 1) ? block[4] : -1;
    while (block) {
      if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return false;
    }
  }
}

TPalette PaletteOf(const ColorMapObject* map) {
  TPalette palette(256);  // indices past the colour table show black
  if (!map) {
    // No table at all: black and white, as the first two entries of most readers' defaults.
    palette[1].Red = palette[1].Green = palette[1].Blue = 255;
    return palette;
  }
  for (int i = 0; i < map->ColorCount && i < 256; ++i) {
    palette[i].Red = map->Colors[i].Red;
    palette[i].Green = map->Colors[i].Green;
    palette[i].Blue = map->Colors[i].Blue;
  }
  return palette;
}

// The row of the image each successive line of data fills.
std::vector<int> RowOrder(int height, bool interlaced) {
  std::vector<int> order;
  order.reserve(size_t(height));
  if (!interlaced) {
    for (int y = 0; y < height; ++y) order.push_back(y);
    return order;
  }
  const int start[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2};
  for (int pass = 0; pass < 4; ++pass)
    for (int y = start[pass]; y < height; y += step[pass]) order.push_back(y);
  return order;
}

// An LZW code has at most 12 bits and gives at most 4096 pixels, so a byte
// of image data gives at most 2731: the part of the screen the image covers
// must be one the data that follows its descriptor could fill. The rest of
// the screen is transparent without any data, but a screen of more than
// kDatalessPixels must be one the data could fill whole.
uint64_t LeastScreenBytes(const GifFileType* gif, const GifImageDesc& frame) {
  constexpr uint64_t kPixelsPerByte = 2731;
  // How far the image reaches across the screen along one axis.
  auto covered = [](int64_t start, int64_t length, int64_t screen) {
    return uint64_t(std::max<int64_t>(0, std::min(start + length, screen) - std::max<int64_t>(start, 0)));
  };
  const uint64_t image = covered(frame.Left, frame.Width, gif->SWidth) * covered(frame.Top, frame.Height, gif->SHeight);
  const uint64_t screen = uint64_t(gif->SWidth) * uint64_t(gif->SHeight);
  return std::max(LeastCodedBytes(image, kPixelsPerByte),
                  screen > kDatalessPixels ? LeastCodedBytes(screen, kPixelsPerByte) : 0);
}

class GifDecoder final : public PictureDecoder {
 public:
  GifDecoder(const uint8_t* data, size_t size) : source_{data, size, 0} {}
  ~GifDecoder() override {
    int error = 0;
    if (gif_) DGifCloseFile(gif_, &error);
  }
  ImageClaim ReadHeader() override;
  DecodedImage ReadPixels() override;

 private:
  Source source_;
  GifFileType* gif_ = nullptr;
  GifImageDesc frame_{};  // the first image, or none
  int transparent_ = -1;
};

ImageClaim GifDecoder::ReadHeader() {
  int error = 0;
  gif_ = DGifOpen(&source_, ReadData, &error);
  if (!gif_) FailImage(kFormat, Format("%s", GifErrorString(error)));
  const ImageClaim claim(kFormat, gif_->SWidth, gif_->SHeight);
  // A file without a readable first image shows its screen, transparent.
  if (ReadFirstImageDescriptor(gif_, transparent_)) frame_ = gif_->Image;
  claim.Data(LeastScreenBytes(gif_, frame_), source_.size - source_.pos);
  return claim;
}

DecodedImage GifDecoder::ReadPixels() {
  DecodedImage result;
  TBitmap& bitmap = result.bitmap;
  bitmap.SetPalette(PaletteOf(frame_.ColorMap ? frame_.ColorMap : gif_->SColorMap));
  bitmap.SetPixelFormat(TPixelFormat::pf8bit);
  bitmap.SetSize(gif_->SWidth, gif_->SHeight);

  // Lines are read whole and clipped to the screen; covered marks the screen
  // rows that got a complete line.
  const int left = frame_.Left, top = frame_.Top;
  const int from = std::max(left, 0), to = std::min(left + frame_.Width, bitmap.Width());
  std::vector<uint8_t> line(size_t(std::max(frame_.Width, 1)));
  std::vector<bool> covered(size_t(bitmap.Height()), false);
  if (frame_.Width > 0) {
    // giflib has read the image's minimum code size, the last byte before its data.
    GifLzwReader reader(source_.data + source_.pos, source_.size - source_.pos, source_.data[source_.pos - 1]);
    for (int row : RowOrder(frame_.Height, frame_.Interlace)) {
      // Damaged or missing data ends the image; what was read stays.
      if (!reader.ReadLine(line.data(), line.size())) break;
      const int y = top + row;
      if (y < 0 || y >= bitmap.Height() || from >= to) continue;
      std::memcpy(bitmap.ScanLine(y) + from, line.data() + (from - left), size_t(to - from));
      covered[size_t(y)] = true;
    }
  }

  bool opaque = from == 0 && to == bitmap.Width();
  for (size_t y = 0; opaque && y < covered.size(); ++y) opaque = covered[y];
  for (int y = 0; opaque && transparent_ >= 0 && y < bitmap.Height(); ++y)
    opaque = std::memchr(bitmap.ScanLine(y), transparent_, size_t(bitmap.Width())) == nullptr;
  if (opaque) return result;

  // Some pixels are transparent: straight alpha over the palette's colours.
  TBitmap indexed(bitmap);
  const TPalette& palette = indexed.PaletteEntries();
  bitmap.Clear();
  bitmap.SetPixelFormat(TPixelFormat::pf32bit);
  bitmap.SetSize(indexed.Width(), indexed.Height());
  for (int y = 0; y < bitmap.Height(); ++y) {
    uint8_t* dst = bitmap.ScanLine(y);
    // A row the image did not reach is all transparent: a huge screen around
    // a small image costs one fill per row.
    if (!covered[size_t(y)]) {
      std::memset(dst, 0, size_t(bitmap.Width()) * 4);
      continue;
    }
    const uint8_t* src = indexed.ScanLine(y);
    for (int x = 0; x < bitmap.Width(); ++x, dst += 4) {
      const TRGBQuad& q = palette[src[x]];
      dst[0] = q.Blue;
      dst[1] = q.Green;
      dst[2] = q.Red;
      dst[3] = x >= from && x < to && src[x] != transparent_ ? 255 : 0;
    }
  }
  result.alpha = true;
  return result;
}

}  // namespace

DecodedImage DecodeGif(const uint8_t* data, size_t size, const std::string&) {
  return DecodePicture(GifDecoder(data, size));
}
