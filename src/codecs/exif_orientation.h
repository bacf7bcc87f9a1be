// The Orientation a photo's EXIF block records, and the placement
// (pixels/orientation.h) that each of its values names.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pixels/orientation.h"

// The placement of an Orientation value as TIFF numbers them, in its own tag
// and in EXIF blocks: 1 as stored, 2 mirrored left to right, 3 turned half
// round, 4 mirrored top to bottom, 5 mirrored about the diagonal from the top
// left, 6 turned a quarter clockwise, 7 mirrored about the other diagonal, 8
// turned a quarter counter-clockwise. Any other value: as stored.
Orientation OrientationOfTag(int value);

// The Orientation of a JPEG file: that of its first APP1 segment holding an
// EXIF block (later ones are not read), taken from the block's first image
// directory, the main picture's (a thumbnail's own is not read). 1, the
// picture as stored, when there is none or when the segments, the block or
// the value are damaged or out of range.
int JpegOrientation(const uint8_t* data, size_t size);

// The same from an EXIF block's TIFF structure, the bytes after "Exif\0\0".
int ExifOrientation(const uint8_t* tiff, size_t size);
