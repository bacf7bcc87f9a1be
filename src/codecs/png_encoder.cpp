// PNG writer: zlib at level 8, rows filtered by Average or Paeth, whichever
// repeats more bytes, and IDAT chunks of at most 65535 bytes.
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "codecs/byte_writer.h"
#include "codecs/encoders.h"
#include "platform/pixel_rows.h"
#include "platform/sysutils.h"

namespace {

constexpr int kLevel = 8;
constexpr size_t kMaxIdat = 65535;
enum Filter : uint8_t { kNone = 0, kAverage = 3, kPaeth = 4 };

void PutChunk(std::vector<uint8_t>& out, const char type[4], const uint8_t* data, size_t size) {
  PutBE32(out, static_cast<uint32_t>(size));
  const size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  if (size) out.insert(out.end(), data, data + size);
  PutBE32(out, static_cast<uint32_t>(crc32(0, out.data() + start, static_cast<uInt>(size + 4))));
}

inline uint8_t PaethPredictor(int a, int b, int c) {
  const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
  if (pa <= pb && pa <= pc) return static_cast<uint8_t>(a);
  return static_cast<uint8_t>(pb <= pc ? b : c);
}

// Positions from the third byte on where a byte repeats one of the two before it.
int RepeatScore(const uint8_t* row, size_t size) {
  int score = 0;
  for (size_t i = 2; i < size; ++i) score += (row[i] == row[i - 1]) | (row[i] == row[i - 2]);
  return score;
}

// Filters raw (prior is the raw row above, all zero for the first row) into
// out[1..size] and sets out[0] to the filter type chosen.
void FilterRow(const uint8_t* raw, const uint8_t* prior, size_t size, size_t bpp, uint8_t* average, uint8_t* paeth,
               uint8_t* out) {
  for (size_t i = 0; i < std::min(bpp, size); ++i) {
    average[i] = static_cast<uint8_t>(raw[i] - (prior[i] >> 1));
    paeth[i] = static_cast<uint8_t>(raw[i] - prior[i]);  // the predictor is b when a and c are 0
  }
  for (size_t i = bpp; i < size; ++i) {
    const int a = raw[i - bpp], b = prior[i], c = prior[i - bpp];
    average[i] = static_cast<uint8_t>(raw[i] - ((a + b) >> 1));
    paeth[i] = static_cast<uint8_t>(raw[i] - PaethPredictor(a, b, c));
  }
  const int average_score = RepeatScore(average, size), paeth_score = RepeatScore(paeth, size);
  if (average_score == 0 && paeth_score == 0) {
    out[0] = kNone;
    std::memcpy(out + 1, raw, size);
  } else if (paeth_score > average_score) {
    out[0] = kPaeth;
    std::memcpy(out + 1, paeth, size);
  } else {
    out[0] = kAverage;
    std::memcpy(out + 1, average, size);
  }
}

// One zlib stream cut into IDAT chunks as the compressed bytes arrive.
class IdatWriter {
 public:
  explicit IdatWriter(std::vector<uint8_t>& out) : out_(out), buffer_(kMaxIdat) {
    // zlib's own window and hash sizes: on screenshots the largest hash table
    // (memLevel 9) was both slower and a per cent larger.
    if (deflateInit(&stream_, kLevel) != Z_OK) throw Exception("PNG: cannot start the compressor");
    Reset();
  }
  ~IdatWriter() { deflateEnd(&stream_); }
  IdatWriter(const IdatWriter&) = delete;
  IdatWriter& operator=(const IdatWriter&) = delete;

  void Write(const uint8_t* data, size_t size, bool last) {
    stream_.next_in = const_cast<Bytef*>(data);
    stream_.avail_in = static_cast<uInt>(size);
    const int flush = last ? Z_FINISH : Z_NO_FLUSH;
    for (;;) {
      const int result = deflate(&stream_, flush);
      if (result == Z_STREAM_ERROR) throw Exception("PNG: compression failed");
      if (stream_.avail_out == 0) {
        PutChunk(out_, "IDAT", buffer_.data(), buffer_.size());
        Reset();
        continue;
      }
      if (last ? result == Z_STREAM_END : stream_.avail_in == 0) break;
    }
    if (last && stream_.avail_out < buffer_.size())
      PutChunk(out_, "IDAT", buffer_.data(), buffer_.size() - stream_.avail_out);
  }

 private:
  void Reset() {
    stream_.next_out = buffer_.data();
    stream_.avail_out = static_cast<uInt>(buffer_.size());
  }

  std::vector<uint8_t>& out_;
  std::vector<uint8_t> buffer_;
  z_stream stream_{};
};

}  // namespace

std::vector<uint8_t> EncodePng(const TBitmap& bitmap) {
  const int width = bitmap.Width(), height = bitmap.Height();
  if (width <= 0 || height <= 0) throw Exception("PNG: the image is empty");
  const int bits = bitmap.BitsPerPixel();
  const bool indexed = bits <= 8;
  const size_t row_size = indexed ? (size_t(width) * bits + 7) / 8 : size_t(width) * 3;
  const size_t bpp = indexed ? 1 : 3;

  std::vector<uint8_t> out;
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  out.insert(out.end(), kSignature, kSignature + 8);
  std::vector<uint8_t> header;
  PutBE32(header, static_cast<uint32_t>(width));
  PutBE32(header, static_cast<uint32_t>(height));
  const uint8_t rest[5] = {static_cast<uint8_t>(indexed ? bits : 8), static_cast<uint8_t>(indexed ? 3 : 2), 0, 0, 0};
  header.insert(header.end(), rest, rest + 5);
  PutChunk(out, "IHDR", header.data(), header.size());
  if (indexed) {
    TPalette palette = bitmap.PaletteEntries();
    if (palette.empty()) palette = DefaultPalette(bitmap.PixelFormat());
    palette.resize(size_t(1) << bits);
    std::vector<uint8_t> plte;
    for (const TRGBQuad& q : palette) {
      const uint8_t rgb[3] = {q.Red, q.Green, q.Blue};
      plte.insert(plte.end(), rgb, rgb + 3);
    }
    PutChunk(out, "PLTE", plte.data(), plte.size());
  }

  // Rows are filtered into a batch that is handed to zlib in one piece.
  const size_t batch_rows = std::max<size_t>(1, (size_t(1) << 18) / (row_size + 1));
  std::vector<uint8_t> raw(row_size), prior(row_size, 0), average(row_size), paeth(row_size);
  std::vector<uint8_t> batch(batch_rows * (row_size + 1));
  IdatWriter idat(out);
  size_t filled = 0;
  for (int y = 0; y < height; ++y) {
    if (indexed) {
      std::memcpy(raw.data(), bitmap.ScanLine(y), row_size);
    } else {
      ReadRowBGR(bitmap, y, raw.data());
      for (size_t i = 0; i < row_size; i += 3) std::swap(raw[i], raw[i + 2]);
    }
    FilterRow(raw.data(), prior.data(), row_size, bpp, average.data(), paeth.data(),
              batch.data() + filled * (row_size + 1));
    raw.swap(prior);
    if (++filled == batch_rows || y == height - 1) {
      idat.Write(batch.data(), filled * (row_size + 1), y == height - 1);
      filled = 0;
    }
  }
  PutChunk(out, "IEND", nullptr, 0);
  return out;
}
