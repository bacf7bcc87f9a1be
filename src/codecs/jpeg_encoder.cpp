// JPEG writer on libjpeg-turbo: its default compression parameters with
// quality 80 (baseline tables), which give a JFIF file in YCbCr with 2 x 2
// luminance and 1 x 1 chroma sampling and the standard Huffman tables.
#include <csetjmp>
#include <cstdio>
#include <memory>
#include <new>

// After <cstdio>: jpeglib.h uses FILE and size_t without including their headers.
#include <jerror.h>
#include <jpeglib.h>

#include "codecs/encoders.h"
#include "platform/pixel_rows.h"
#include "platform/sysutils.h"

#ifndef JCS_EXTENSIONS
#error "libjpeg-turbo is needed: the rows are handed over in blue, green, red order"
#endif

namespace {

constexpr int kQuality = 80;
constexpr int kMaxSide = 65500;  // the format's limit
constexpr size_t kBufferSize = 1 << 16;

struct ErrorManager {
  jpeg_error_mgr pub;
  jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void OnError(j_common_ptr cinfo) {
  auto* errors = reinterpret_cast<ErrorManager*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, errors->message);
  std::longjmp(errors->jump, 1);
}

void IgnoreMessage(j_common_ptr, int) {}

// Collects the compressed bytes in a vector through a fixed buffer.
struct Destination {
  jpeg_destination_mgr pub;
  std::vector<uint8_t>* out;
  JOCTET buffer[kBufferSize];
};

void InitDestination(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<Destination*>(cinfo->dest);
  dest->pub.next_output_byte = dest->buffer;
  dest->pub.free_in_buffer = kBufferSize;
}

// Appends the buffer's first size bytes; out of memory becomes a libjpeg error.
void Flush(j_compress_ptr cinfo, size_t size) {
  auto* dest = reinterpret_cast<Destination*>(cinfo->dest);
  try {
    dest->out->insert(dest->out->end(), dest->buffer, dest->buffer + size);
  } catch (const std::bad_alloc&) {
    ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 0);
  }
}

boolean EmptyBuffer(j_compress_ptr cinfo) {
  Flush(cinfo, kBufferSize);
  InitDestination(cinfo);
  return TRUE;
}

void TermDestination(j_compress_ptr cinfo) { Flush(cinfo, kBufferSize - cinfo->dest->free_in_buffer); }

// Everything with a destructor lives in the caller, so the jump back from an
// error skips none.
bool Compress(const TBitmap& bitmap, Destination& dest, uint8_t* row_buffer, ErrorManager& errors) {
  jpeg_compress_struct cinfo;
  cinfo.err = jpeg_std_error(&errors.pub);
  errors.pub.error_exit = OnError;
  errors.pub.emit_message = IgnoreMessage;
  if (setjmp(errors.jump)) {
    jpeg_destroy_compress(&cinfo);
    return false;
  }
  jpeg_create_compress(&cinfo);
  dest.pub.init_destination = InitDestination;
  dest.pub.empty_output_buffer = EmptyBuffer;
  dest.pub.term_destination = TermDestination;
  cinfo.dest = &dest.pub;

  cinfo.image_width = static_cast<JDIMENSION>(bitmap.Width());
  cinfo.image_height = static_cast<JDIMENSION>(bitmap.Height());
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_EXT_BGR;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, kQuality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  const bool direct = bitmap.PixelFormat() == TPixelFormat::pf24bit;
  while (cinfo.next_scanline < cinfo.image_height) {
    const int y = static_cast<int>(cinfo.next_scanline);
    JSAMPROW row = row_buffer;
    if (direct) {
      row = const_cast<JSAMPROW>(bitmap.ScanLine(y));
    } else {
      ReadRowBGR(bitmap, y, row_buffer);
    }
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return true;
}

}  // namespace

std::vector<uint8_t> EncodeJpeg(const TBitmap& bitmap) {
  if (bitmap.Empty()) throw Exception("JPEG: the image is empty");
  if (bitmap.Width() > kMaxSide || bitmap.Height() > kMaxSide)
    throw Exception(Format("JPEG: an image of %d x %d is larger than the format allows (%d x %d)", bitmap.Width(),
                           bitmap.Height(), kMaxSide, kMaxSide));
  std::vector<uint8_t> out;
  auto dest = std::make_unique<Destination>();
  dest->out = &out;
  std::vector<uint8_t> row(static_cast<size_t>(bitmap.Width()) * 3);
  ErrorManager errors{};
  if (!Compress(bitmap, *dest, row.data(), errors)) throw Exception(Format("JPEG error: %s", errors.message));
  return out;
}
