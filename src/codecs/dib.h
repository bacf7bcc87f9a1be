// Device-independent bitmaps as BMP files, the clipboard and icons hold them:
// an info header of any version (OS/2 core to V5), colour masks, a colour
// table and the pixel bits, plain or compressed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "codecs/picture_decoder.h"

enum class DibSource {
  kBitmap,  // a BMP file or a packed DIB
  kIcon,    // an icon image: twice the height in the header, an AND mask after the bits
};

// Reads the DIB whose info header starts at header_pos of the file. bits_pos
// is the file offset of the pixel bits, or 0 when they follow the colour
// table. Paletted images keep their palette; 16- and 32-bit images with the
// usual masks keep their format; other masks give 24 bits, or 32 bits with
// straight alpha when an alpha mask is in use; JPEG and PNG images stored as
// the pixel bits are read by their own decoders. Errors name format_name.
class DibDecoder : public PictureDecoder {
 public:
  // The file offset just after the pixel bits, once they are read.
  virtual size_t BitsEnd() const = 0;
};

std::unique_ptr<DibDecoder> NewDibDecoder(const uint8_t* data, size_t size, size_t header_pos, size_t bits_pos,
                                          DibSource source, const char* format_name);
