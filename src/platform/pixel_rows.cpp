#include "platform/pixel_rows.h"

#include <cstring>

namespace {

uint8_t Expand5(unsigned v) { return static_cast<uint8_t>((v << 3) | (v >> 2)); }
uint8_t Expand6(unsigned v) { return static_cast<uint8_t>((v << 2) | (v >> 4)); }

}  // namespace

TPalette DefaultPalette(TPixelFormat format) {
  TPalette palette;
  switch (format) {
    case TPixelFormat::pf1bit: palette = {RGBQuad(0, 0, 0), RGBQuad(255, 255, 255)}; break;
    case TPixelFormat::pf4bit: {
      static const uint8_t vga[16][3] = {{0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
                                         {0, 0, 128},     {128, 0, 128}, {0, 128, 128}, {192, 192, 192},
                                         {128, 128, 128}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
                                         {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
      for (const auto& c : vga) palette.push_back(RGBQuad(c[0], c[1], c[2]));
      break;
    }
    case TPixelFormat::pf8bit:
      for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
          for (int b = 0; b < 6; ++b)
            palette.push_back(
                RGBQuad(static_cast<uint8_t>(r * 51), static_cast<uint8_t>(g * 51), static_cast<uint8_t>(b * 51)));
      for (int i = 0; palette.size() < 256; ++i) {
        const auto v = static_cast<uint8_t>(i * 255 / 39);
        palette.push_back(RGBQuad(v, v, v));
      }
      break;
    default: break;
  }
  return palette;
}

void ReadRowBGR(const TBitmap& bitmap, int y, uint8_t* out) {
  const int width = bitmap.Width();
  const uint8_t* row = bitmap.ScanLine(y);
  const int bits = bitmap.BitsPerPixel();
  if (bits <= 8) {
    const TPalette fallback = bitmap.PaletteEntries().empty() ? DefaultPalette(bitmap.PixelFormat()) : TPalette();
    const TPalette& pal = fallback.empty() ? bitmap.PaletteEntries() : fallback;
    // The colours of every index the row can hold, looked up once; entries
    // beyond the palette are black.
    const unsigned mask = (1u << bits) - 1;
    uint8_t colours[256][4] = {};
    for (size_t i = 0; i <= mask && i < pal.size(); ++i) {
      colours[i][0] = pal[i].Blue;
      colours[i][1] = pal[i].Green;
      colours[i][2] = pal[i].Red;
    }
    int x = 0;
    if (bits == 8) {
      // Four bytes a pixel: the fourth lands on the next pixel, written right after.
      for (; x + 1 < width; ++x) std::memcpy(out + 3 * x, colours[row[x]], 4);
      if (x < width) std::memcpy(out + 3 * x, colours[row[x]], 3);
      return;
    }
    // Pixels are packed from the high bits of each byte down.
    for (const uint8_t* byte = row; x < width; ++byte)
      for (int shift = 8 - bits; shift >= 0 && x < width; shift -= bits, ++x)
        std::memcpy(out + 3 * x, colours[(*byte >> shift) & mask], 3);
    return;
  }
  switch (bitmap.PixelFormat()) {
    case TPixelFormat::pf15bit:
      for (int x = 0; x < width; ++x) {
        const unsigned v = row[2 * x] | (row[2 * x + 1] << 8);
        out[3 * x] = Expand5(v & 31);
        out[3 * x + 1] = Expand5((v >> 5) & 31);
        out[3 * x + 2] = Expand5((v >> 10) & 31);
      }
      break;
    case TPixelFormat::pf16bit:
      for (int x = 0; x < width; ++x) {
        const unsigned v = row[2 * x] | (row[2 * x + 1] << 8);
        out[3 * x] = Expand5(v & 31);
        out[3 * x + 1] = Expand6((v >> 5) & 63);
        out[3 * x + 2] = Expand5((v >> 11) & 31);
      }
      break;
    case TPixelFormat::pf24bit: std::memcpy(out, row, static_cast<size_t>(width) * 3); break;
    default:  // 32 bits and the device format
      for (int x = 0; x < width; ++x) {
        out[3 * x] = row[4 * x];
        out[3 * x + 1] = row[4 * x + 1];
        out[3 * x + 2] = row[4 * x + 2];
      }
      break;
  }
}

const uint8_t* RowBGR(const TBitmap& bitmap, int y, uint8_t* scratch) {
  if (bitmap.PixelFormat() == TPixelFormat::pf24bit) return bitmap.ScanLine(y);
  ReadRowBGR(bitmap, y, scratch);
  return scratch;
}

BgrRowWriter::BgrRowWriter(TBitmap& bitmap) : bitmap_(bitmap) {
  if (bitmap.BitsPerPixel() > 8) return;
  const TPalette& own = bitmap.PaletteEntries();
  lookup_.emplace(own.empty() ? DefaultPalette(bitmap.PixelFormat()) : own);
}

void BgrRowWriter::Write(int y, const uint8_t* in) {
  const int width = bitmap_.Width();
  uint8_t* row = bitmap_.ScanLine(y);
  const int bits = bitmap_.BitsPerPixel();
  if (bits <= 8) {
    const int per_byte = 8 / bits;
    const unsigned mask = (1u << bits) - 1;
    for (int x = 0; x < width; ++x) {
      const unsigned index = static_cast<unsigned>(lookup_->Nearest(in[3 * x + 2], in[3 * x + 1], in[3 * x])) & mask;
      const int shift = (per_byte - 1 - x % per_byte) * bits;
      uint8_t& byte = row[x / per_byte];
      byte = static_cast<uint8_t>((byte & ~(mask << shift)) | (index << shift));
    }
    return;
  }
  switch (bitmap_.PixelFormat()) {
    case TPixelFormat::pf15bit:
      for (int x = 0; x < width; ++x) {
        const unsigned v = (in[3 * x] >> 3) | ((in[3 * x + 1] >> 3) << 5) | ((in[3 * x + 2] >> 3) << 10);
        row[2 * x] = static_cast<uint8_t>(v);
        row[2 * x + 1] = static_cast<uint8_t>(v >> 8);
      }
      break;
    case TPixelFormat::pf16bit:
      for (int x = 0; x < width; ++x) {
        const unsigned v = (in[3 * x] >> 3) | ((in[3 * x + 1] >> 2) << 5) | ((in[3 * x + 2] >> 3) << 11);
        row[2 * x] = static_cast<uint8_t>(v);
        row[2 * x + 1] = static_cast<uint8_t>(v >> 8);
      }
      break;
    case TPixelFormat::pf24bit: std::memcpy(row, in, static_cast<size_t>(width) * 3); break;
    default:
      for (int x = 0; x < width; ++x) {
        row[4 * x] = in[3 * x];
        row[4 * x + 1] = in[3 * x + 1];
        row[4 * x + 2] = in[3 * x + 2];
        row[4 * x + 3] = 0;
      }
      break;
  }
}
