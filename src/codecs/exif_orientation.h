// The Orientation a photo's EXIF block records (see pixels/orientation.h).
#pragma once

#include <cstddef>
#include <cstdint>

// The Orientation of a JPEG file: that of its first APP1 segment holding an
// EXIF block (later ones are not read), taken from the block's first image
// directory, the main picture's (a thumbnail's own is not read). 1, the
// picture as stored, when there is none or when the segments, the block or
// the value are damaged or out of range.
int JpegOrientation(const uint8_t* data, size_t size);

// The same from an EXIF block's TIFF structure, the bytes after "Exif\0\0".
int ExifOrientation(const uint8_t* tiff, size_t size);
