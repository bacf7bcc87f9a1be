// PNG files made byte by byte, for the tests of damaged and hostile pictures.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <vector>

#include "codecs/byte_writer.h"

inline void PutPngChunk(std::vector<uint8_t>& png, const char* type, const std::vector<uint8_t>& data) {
  PutBE32(png, uint32_t(data.size()));
  const size_t start = png.size();
  png.insert(png.end(), type, type + 4);
  png.insert(png.end(), data.begin(), data.end());
  PutBE32(png, uint32_t(crc32(0, &png[start], uInt(png.size() - start))));
}

// An RGB PNG of the given size whose image data are ten bytes.
inline std::vector<uint8_t> TenBytePng(uint32_t width, uint32_t height) {
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> header;
  PutBE32(header, width);
  PutBE32(header, height);
  header.insert(header.end(), {8, 2, 0, 0, 0});
  PutPngChunk(png, "IHDR", header);
  PutPngChunk(png, "IDAT", std::vector<uint8_t>(10, 0x55));
  PutPngChunk(png, "IEND", {});
  return png;
}
