#include "codecs/dib_rle.h"

#include <cstring>

namespace {

// Writes pixels of one row, dropping those past its right edge.
class RowWriter {
 public:
  RowWriter(TBitmap& bitmap, int bits) : bitmap_(bitmap), bits_(bits), width_(bitmap.Width()) {}

  void Select(int line_from_bottom) {
    const int y = bitmap_.Height() - 1 - line_from_bottom;
    row_ = y >= 0 ? bitmap_.ScanLine(y) : nullptr;
  }
  bool Valid() const { return row_ != nullptr; }

  // value: a palette index, or blue | green << 8 | red << 16 for 24 bits
  void Put(int x, uint32_t value) {
    if (!row_ || x < 0 || x >= width_) return;
    switch (bits_) {
      case 4: {
        uint8_t& byte = row_[x / 2];
        byte = (x & 1) ? static_cast<uint8_t>((byte & 0xF0) | (value & 0x0F))
                       : static_cast<uint8_t>((byte & 0x0F) | ((value & 0x0F) << 4));
        break;
      }
      case 8: row_[x] = static_cast<uint8_t>(value); break;
      default:
        row_[3 * x] = static_cast<uint8_t>(value);
        row_[3 * x + 1] = static_cast<uint8_t>(value >> 8);
        row_[3 * x + 2] = static_cast<uint8_t>(value >> 16);
        break;
    }
  }

 private:
  TBitmap& bitmap_;
  int bits_;
  int width_;
  uint8_t* row_ = nullptr;
};

}  // namespace

void ExpandRle(const uint8_t* data, size_t size, int bits, TBitmap& bitmap) {
  const int width = bitmap.Width(), height = bitmap.Height();
  for (int y = 0; y < height; ++y) std::memset(bitmap.ScanLine(y), 0, bitmap.RowBytes());
  const size_t pixel_bytes = bits == 24 ? 3 : 1;
  auto read_pixel = [&](size_t at) {
    return pixel_bytes == 3 ? uint32_t(data[at]) | (uint32_t(data[at + 1]) << 8) | (uint32_t(data[at + 2]) << 16)
                            : uint32_t(data[at]);
  };

  RowWriter out(bitmap, bits);
  int x = 0;
  int64_t line = 0;
  out.Select(0);
  size_t i = 0;
  while (i + 2 <= size && line < height) {
    const unsigned count = data[i], code = data[i + 1];
    if (count > 0) {
      // Encoded run: count pixels of one value (for 4 bits, two alternating nibbles).
      if (i + 1 + pixel_bytes > size) break;
      const uint32_t value = read_pixel(i + 1);
      i += 1 + pixel_bytes;
      for (unsigned k = 0; k < count && x < width; ++k, ++x)
        out.Put(x, bits == 4 ? ((k & 1) ? value & 0x0F : value >> 4) : value);
      continue;
    }
    i += 2;
    if (code == 0) {  // end of line
      x = 0;
      out.Select(static_cast<int>(++line));
    } else if (code == 1) {  // end of bitmap
      break;
    } else if (code == 2) {  // delta: move right and up
      if (i + 2 > size) break;
      x = x + data[i] < width ? x + data[i] : width;
      line += data[i + 1];
      i += 2;
      if (line < height) out.Select(static_cast<int>(line));
    } else {  // absolute run of code pixels, padded to a 16-bit boundary
      const size_t bytes = bits == 4 ? (code + 1) / 2 : code * pixel_bytes;
      if (i + bytes > size) break;
      for (unsigned k = 0; k < code && x < width; ++k, ++x) {
        uint32_t value;
        if (bits == 4)
          value = (k & 1) ? data[i + k / 2] & 0x0F : data[i + k / 2] >> 4;
        else
          value = read_pixel(i + k * pixel_bytes);
        out.Put(x, value);
      }
      i += bytes + (bytes & 1);
    }
  }
}
