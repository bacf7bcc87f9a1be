// JPEG through libjpeg(-turbo). libjpeg reports fatal errors by longjmp; the
// functions that set the jump target hold no object with a destructor, and
// what they fill lives outside their frames, in the decoder. Warnings (corrupt or truncated
// data) do not stop decoding: libjpeg fills what is missing in a defined way.
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <vector>

// jpeglib.h needs size_t and FILE declared first.
#include <jerror.h>
#include <jpeglib.h>

#include "codecs/decoders.h"
#include "codecs/exif_orientation.h"
#include "codecs/image_error.h"
#include "codecs/picture_decoder.h"
#include "pixels/orientation.h"
#include "platform/sysutils.h"

namespace {

constexpr char kFormat[] = "JPEG";

// More scans than any encoder writes make a progressive file slow to decode
// for no gain: a file of this many is treated as damaged.
constexpr int kMaxScans = 1000;
// Each scan passes over every block of its components, whatever few bytes
// code it (a run of empty blocks takes two bytes for 32767): 999 scans over
// 134 megapixels made 13 s of work out of 424 KB. Encoders pass over the
// blocks some five times in all (libjpeg's progressive scans, mozjpeg's); a
// file that passes over them more than this many times is treated as
// damaged.
constexpr uint64_t kMaxScanPasses = 32;
// Memory libjpeg may take (progressive files keep every coefficient).
constexpr long kMaxDecoderMemory = 512L << 20;

struct JpegReader {
  jpeg_decompress_struct info{};
  jpeg_error_mgr errors{};
  jpeg_progress_mgr progress{};
  jmp_buf jump;
  char message[JMSG_LENGTH_MAX] = "";
  bool created = false;
  // The blocks the scans pass over, counted as each scan starts, and their
  // bound (set once the header is read).
  int counted_scans = 0;
  uint64_t scanned_blocks = 0, scanned_blocks_limit = UINT64_MAX;

  JpegReader();
  ~JpegReader() {
    if (created) jpeg_destroy_decompress(&info);
  }
};

JpegReader& ReaderOf(j_common_ptr info) { return *reinterpret_cast<JpegReader*>(info->client_data); }

void OnError(j_common_ptr info) {
  JpegReader& r = ReaderOf(info);
  if (info->err->msg_code == JERR_NO_BACKING_STORE)
    std::snprintf(r.message, sizeof r.message, "image too large");
  else
    info->err->format_message(info, r.message);
  longjmp(r.jump, 1);
}

void OnMessage(j_common_ptr, int) {}
void OnOutput(j_common_ptr) {}

// The blocks of every component of the image.
uint64_t Blocks(const jpeg_decompress_struct& info) {
  uint64_t blocks = 0;
  for (int i = 0; i < info.num_components; ++i)
    blocks += uint64_t(info.comp_info[i].width_in_blocks) * info.comp_info[i].height_in_blocks;
  return blocks;
}

// Called before each piece of input is decoded, the first time of a scan
// after its header is read.
void OnProgress(j_common_ptr info) {
  auto* d = reinterpret_cast<j_decompress_ptr>(info);
  JpegReader& r = ReaderOf(info);
  if (d->input_scan_number != r.counted_scans) {
    r.counted_scans = d->input_scan_number;
    for (int i = 0; i < d->comps_in_scan; ++i)
      r.scanned_blocks += uint64_t(d->cur_comp_info[i]->width_in_blocks) * d->cur_comp_info[i]->height_in_blocks;
  }
  if (d->input_scan_number > kMaxScans || r.scanned_blocks > r.scanned_blocks_limit) {
    std::snprintf(r.message, sizeof r.message, "too many scans");
    longjmp(r.jump, 1);
  }
}

JpegReader::JpegReader() {
  info.err = jpeg_std_error(&errors);
  errors.error_exit = OnError;
  errors.emit_message = OnMessage;
  errors.output_message = OnOutput;
  info.client_data = this;
  progress.progress_monitor = OnProgress;
}

enum class Output { kBgr, kGrey, kCmyk };

// Reads the header and starts decompression with the output colour space that
// fills the result's rows directly.
bool Start(JpegReader& r, const uint8_t* data, size_t size, Output& output) {
  if (setjmp(r.jump)) return false;
  r.created = true;  // destroying a half-made decompressor is safe
  jpeg_create_decompress(&r.info);
  r.info.progress = &r.progress;  // creating clears it
  r.info.mem->max_memory_to_use = kMaxDecoderMemory;
  jpeg_mem_src(&r.info, data, static_cast<unsigned long>(size));
  jpeg_read_header(&r.info, TRUE);
  switch (r.info.jpeg_color_space) {
    case JCS_GRAYSCALE:
      r.info.out_color_space = JCS_GRAYSCALE;
      output = Output::kGrey;
      break;
    case JCS_CMYK:
    case JCS_YCCK:
      r.info.out_color_space = JCS_CMYK;
      output = Output::kCmyk;
      break;
    default:
      r.info.out_color_space = JCS_EXT_BGR;
      output = Output::kBgr;
      break;
  }
  jpeg_calc_output_dimensions(&r.info);
  r.scanned_blocks_limit = kMaxScanPasses * Blocks(r.info);
  return true;
}

bool Decompress(JpegReader& r) {
  if (setjmp(r.jump)) return false;
  jpeg_start_decompress(&r.info);
  return true;
}

// Reads rows into the bitmap; CMYK rows go through cmyk_row and are turned
// into blue, green, red. rows_read counts the rows done when an error stops it.
bool ReadRows(JpegReader& r, TBitmap& bitmap, Output output, uint8_t* cmyk_row, int& rows_read) {
  if (setjmp(r.jump)) return false;
  // Photoshop stores CMYK inverted and says so in its Adobe marker.
  const bool inverted = r.info.saw_Adobe_marker;
  while (r.info.output_scanline < r.info.output_height) {
    const int y = static_cast<int>(r.info.output_scanline);
    uint8_t* row = bitmap.ScanLine(y);
    JSAMPROW target = output == Output::kCmyk ? cmyk_row : row;
    jpeg_read_scanlines(&r.info, &target, 1);
    if (output == Output::kCmyk) {
      for (JDIMENSION x = 0; x < r.info.output_width; ++x) {
        const uint8_t* p = cmyk_row + 4 * x;
        const unsigned k = inverted ? p[3] : 255 - p[3];
        for (int c = 0; c < 3; ++c) {
          const unsigned ink = inverted ? p[2 - c] : 255 - p[2 - c];
          row[3 * x + c] = static_cast<uint8_t>((ink * k + 127) / 255);
        }
      }
    }
    rows_read = y + 1;
  }
  jpeg_finish_decompress(&r.info);
  return true;
}

// The fewest bytes that can code the image. Every 8 x 8 block of every
// component takes a Huffman code for its DC value, of a bit at least, and in
// sequential files another bit at least for its AC values (an end of block);
// progressive files can leave the AC values out. Arithmetic coding codes a
// flat block in a tiny fraction of a bit.
uint64_t LeastEntropyCodedBytes(const jpeg_decompress_struct& info) {
  const uint64_t blocks = Blocks(info);
  if (info.arith_code) return LeastFlatCodedBytes(blocks * 64);
  return (blocks * (info.progressive_mode ? 1 : 2) + 7) / 8;
}

TPalette GreyPalette() {
  TPalette palette(256);
  for (int i = 0; i < 256; ++i) palette[i].Red = palette[i].Green = palette[i].Blue = static_cast<uint8_t>(i);
  return palette;
}

class JpegDecoder final : public PictureDecoder {
 public:
  JpegDecoder(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  ImageClaim ReadHeader() override;
  DecodedImage ReadPixels() override;

 private:
  const uint8_t* data_;
  size_t size_;
  JpegReader r_;
  Output output_ = Output::kBgr;
};

ImageClaim JpegDecoder::ReadHeader() {
  if (size_ < 3 || data_[0] != 0xFF || data_[1] != 0xD8) FailImage(kFormat, "not a JPEG file");
  if (!Start(r_, data_, size_, output_)) FailImage(kFormat, r_.message);
  const ImageClaim claim(kFormat, r_.info.output_width, r_.info.output_height);
  claim.Data(LeastEntropyCodedBytes(r_.info), size_);
  return claim;
}

DecodedImage JpegDecoder::ReadPixels() {
  DecodedImage result;
  TBitmap& bitmap = result.bitmap;
  if (output_ == Output::kGrey) {
    bitmap.SetPalette(GreyPalette());
    bitmap.SetPixelFormat(TPixelFormat::pf8bit);
  } else {
    bitmap.SetPixelFormat(TPixelFormat::pf24bit);
  }
  bitmap.SetSizeForOverwrite(static_cast<int>(r_.info.output_width), static_cast<int>(r_.info.output_height));
  std::vector<uint8_t> cmyk_row(output_ == Output::kCmyk ? size_t(r_.info.output_width) * 4 : 0);
  if (!Decompress(r_)) FailImage(kFormat, r_.message);
  int rows_read = 0;
  // A damaged file shows the rows decoded before the damage; the rest is white.
  if (!ReadRows(r_, bitmap, output_, cmyk_row.data(), rows_read)) {
    if (rows_read == 0) FailImage(kFormat, r_.message);
    for (int y = rows_read; y < bitmap.Height(); ++y) std::memset(bitmap.ScanLine(y), 0xFF, bitmap.RowBytes());
  }
  ApplyOrientation(bitmap, OrientationOfTag(JpegOrientation(data_, size_)));
  return result;
}

}  // namespace

std::unique_ptr<PictureDecoder> NewJpegDecoder(const uint8_t* data, size_t size) {
  return std::make_unique<JpegDecoder>(data, size);
}

DecodedImage DecodeJpeg(const uint8_t* data, size_t size, const std::string&) {
  return DecodePicture(JpegDecoder(data, size));
}
