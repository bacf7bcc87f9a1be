// PNG through libpng. libpng reports errors by longjmp; the two functions that
// set the jump target hold no object with a destructor, and everything they
// fill lives outside their frames, in the decoder, so a jump skips no C++
// clean-up.
//
// Gamma: the samples are shown as stored, gAMA, cHRM, sRGB and iCCP ignored,
// like every other format here and like the screen pixels this program
// captures; a screenshot saved and read back keeps its exact colours.
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include "codecs/byte_reader.h"
#include "codecs/decoders.h"
#include "codecs/image_error.h"
#include "codecs/picture_decoder.h"
#include "platform/sysutils.h"

namespace {

constexpr char kFormat[] = "PNG";

struct PngReader {
  const uint8_t* data = nullptr;
  size_t size = 0;
  size_t pos = 0;
  char error[200] = "";
  png_structp png = nullptr;
  png_infop info = nullptr;

  ~PngReader() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

void ReadData(png_structp png, png_bytep out, size_t n) {
  auto* reader = static_cast<PngReader*>(png_get_io_ptr(png));
  if (n > reader->size - reader->pos) png_error(png, "truncated file");
  std::memcpy(out, reader->data + reader->pos, n);
  reader->pos += n;
}

void OnError(png_structp png, png_const_charp message) {
  auto* reader = static_cast<PngReader*>(png_get_error_ptr(png));
  std::snprintf(reader->error, sizeof reader->error, "%s", message);
  png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

// The length of all IDAT chunks, as far as the file holds them.
uint64_t ImageDataBytes(const uint8_t* data, size_t size) {
  uint64_t total = 0;
  for (size_t pos = 8; size - pos >= 8;) {
    const uint64_t length = LoadBE32(data + pos);
    const uint8_t* type = data + pos + 4;
    pos += 8;
    if (std::memcmp(type, "IDAT", 4) == 0) total += std::min<uint64_t>(length, size - pos);
    if (std::memcmp(type, "IEND", 4) == 0 || length + 4 > size - pos) break;
    pos += size_t(length) + 4;
  }
  return total;
}

enum class Layout { kIndexed, kBgr, kBgra };

struct Shape {
  png_uint_32 width = 0, height = 0;
  int bit_depth = 0, colour_type = 0;
  Layout layout = Layout::kBgr;
  int index_bits = 0;  // bits per index of kIndexed rows after the transforms
};

// Reads the header and sets up the transforms that give rows in the layout of the result.
bool ReadInfo(PngReader& r, Shape& s) {
  if (setjmp(png_jmpbuf(r.png))) return false;
  png_set_user_limits(r.png, kMaxImageSide, kMaxImageSide);
  png_read_info(r.png, r.info);
  png_get_IHDR(r.png, r.info, &s.width, &s.height, &s.bit_depth, &s.colour_type, nullptr, nullptr, nullptr);
  const bool transparency = png_get_valid(r.png, r.info, PNG_INFO_tRNS) != 0;
  const bool indexed = !(s.colour_type & PNG_COLOR_MASK_COLOR) || s.colour_type == PNG_COLOR_TYPE_PALETTE;
  if (s.bit_depth == 16) png_set_scale_16(r.png);
  if ((s.colour_type & PNG_COLOR_MASK_ALPHA) || transparency) {
    s.layout = Layout::kBgra;
    png_set_expand(r.png);
    png_set_gray_to_rgb(r.png);
    png_set_bgr(r.png);
  } else if (indexed) {
    // Palette and grey images keep 1, 4 and 8 bits per index; 2 bits widen to 8.
    s.layout = Layout::kIndexed;
    s.index_bits = s.bit_depth == 16 ? 8 : s.bit_depth;
    if (s.index_bits == 2) {
      png_set_packing(r.png);
      s.index_bits = 8;
    }
  } else {
    s.layout = Layout::kBgr;
    png_set_bgr(r.png);
  }
  png_set_interlace_handling(r.png);
  png_read_update_info(r.png, r.info);
  return true;
}

bool ReadRows(PngReader& r, png_bytepp rows) {
  if (setjmp(png_jmpbuf(r.png))) return false;
  png_read_image(r.png, rows);
  return true;
}

TPalette IndexedPalette(PngReader& r, const Shape& s) {
  TPalette palette;
  if (s.colour_type == PNG_COLOR_TYPE_PALETTE) {
    png_colorp entries = nullptr;
    int count = 0;
    png_get_PLTE(r.png, r.info, &entries, &count);
    for (int i = 0; i < count; ++i) {
      TRGBQuad q;
      q.Red = entries[i].red;
      q.Green = entries[i].green;
      q.Blue = entries[i].blue;
      palette.push_back(q);
    }
  } else {
    const int levels = 1 << (s.bit_depth == 16 ? 8 : s.bit_depth);
    for (int i = 0; i < levels; ++i) {
      TRGBQuad q;
      q.Red = q.Green = q.Blue = static_cast<uint8_t>(i * 255 / (levels - 1));
      palette.push_back(q);
    }
  }
  palette.resize(size_t(1) << s.index_bits);  // indices past the palette show black
  return palette;
}

class PngDecoder final : public PictureDecoder {
 public:
  PngDecoder(const uint8_t* data, size_t size) {
    r_.data = data;
    r_.size = size;
  }
  ImageClaim ReadHeader() override;
  DecodedImage ReadPixels() override;

 private:
  PngReader r_;
  Shape s_;
};

ImageClaim PngDecoder::ReadHeader() {
  if (r_.size < 8 || png_sig_cmp(r_.data, 0, 8) != 0) FailImage(kFormat, "not a PNG file");
  r_.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &r_, OnError, OnWarning);
  if (r_.png) r_.info = png_create_info_struct(r_.png);
  if (!r_.png || !r_.info) FailImage(kFormat, "out of memory");
  png_set_read_fn(r_.png, &r_, ReadData);
  // libpng allocates the claimed length of a text, profile or similar chunk
  // before reading it; none of them is used here, so they are skipped as
  // they are read.
  static const png_byte kUnused[] = "iCCP\0iTXt\0tEXt\0zTXt\0sPLT\0pCAL\0sCAL\0eXIf";
  png_set_keep_unknown_chunks(r_.png, PNG_HANDLE_CHUNK_NEVER, kUnused, sizeof kUnused / 5);

  if (!ReadInfo(r_, s_)) FailImage(kFormat, r_.error);
  const ImageClaim claim(kFormat, s_.width, s_.height);
  // Deflate gives at most 1032 bytes from one: the image data must be able to
  // hold the pixels.
  static const int kChannels[7] = {1, 0, 3, 1, 2, 0, 4};  // by colour type
  const uint64_t pixel_bits = uint64_t(s_.width) * uint64_t(kChannels[s_.colour_type & 7]) * uint64_t(s_.bit_depth);
  claim.Data(LeastCodedBytes((pixel_bits + 7) / 8 * s_.height, 1032), ImageDataBytes(r_.data, r_.size));
  return claim;
}

DecodedImage PngDecoder::ReadPixels() {
  DecodedImage result;
  TBitmap& bitmap = result.bitmap;
  switch (s_.layout) {
    case Layout::kIndexed:
      bitmap.SetPalette(IndexedPalette(r_, s_));
      bitmap.SetPixelFormat(s_.index_bits == 1   ? TPixelFormat::pf1bit
                            : s_.index_bits == 4 ? TPixelFormat::pf4bit
                                                 : TPixelFormat::pf8bit);
      break;
    case Layout::kBgr: bitmap.SetPixelFormat(TPixelFormat::pf24bit); break;
    case Layout::kBgra:
      bitmap.SetPixelFormat(TPixelFormat::pf32bit);
      result.alpha = true;
      break;
  }
  bitmap.SetSizeForOverwrite(static_cast<int>(s_.width), static_cast<int>(s_.height));  // libpng writes every pixel
  if (png_get_rowbytes(r_.png, r_.info) > bitmap.RowBytes()) FailImage(kFormat, "unexpected row size");
  std::vector<png_bytep> rows(s_.height);
  for (png_uint_32 y = 0; y < s_.height; ++y) rows[y] = bitmap.ScanLine(static_cast<int>(y));
  if (!ReadRows(r_, rows.data())) FailImage(kFormat, r_.error);
  return result;
}

}  // namespace

std::unique_ptr<PictureDecoder> NewPngDecoder(const uint8_t* data, size_t size) {
  return std::make_unique<PngDecoder>(data, size);
}

DecodedImage DecodePng(const uint8_t* data, size_t size, const std::string&) {
  return DecodePicture(PngDecoder(data, size));
}
