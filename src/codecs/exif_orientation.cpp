#include "codecs/exif_orientation.h"

#include <cstring>

namespace {

constexpr uint16_t kOrientationTag = 0x0112;
constexpr uint16_t kShortType = 3;

}  // namespace

Orientation OrientationOfTag(int value) {
  static constexpr Orientation kPlacements[] = {Orientation::kAsStored,
                                                Orientation::kMirroredLeftRight,
                                                Orientation::kHalfTurned,
                                                Orientation::kMirroredTopBottom,
                                                Orientation::kMirroredOnDiagonal,
                                                Orientation::kTurnedClockwise,
                                                Orientation::kMirroredOnAntiDiagonal,
                                                Orientation::kTurnedCounterClockwise};
  return value >= 1 && value <= 8 ? kPlacements[value - 1] : Orientation::kAsStored;
}

int ExifOrientation(const uint8_t* tiff, size_t size) {
  if (size < 8) return 1;
  const bool intel = tiff[0] == 'I' && tiff[1] == 'I';
  if (!intel && !(tiff[0] == 'M' && tiff[1] == 'M')) return 1;
  auto u16 = [&](size_t at) {
    return static_cast<uint16_t>(intel ? tiff[at] | tiff[at + 1] << 8 : tiff[at] << 8 | tiff[at + 1]);
  };
  auto u32 = [&](size_t at) {
    return intel ? uint32_t(u16(at)) | uint32_t(u16(at + 2)) << 16 : uint32_t(u16(at)) << 16 | uint32_t(u16(at + 2));
  };
  if (u16(2) != 42) return 1;
  const uint32_t directory = u32(4);
  if (directory > size - 2 || directory < 8) return 1;
  const size_t entries = u16(directory);
  // Only the entries the block holds are read: a directory cut short by the
  // block's end keeps those before the cut.
  for (size_t i = 0, at = directory + 2; i < entries && at + 12 <= size; ++i, at += 12) {
    if (u16(at) != kOrientationTag) continue;
    if (u16(at + 2) != kShortType || u32(at + 4) != 1) return 1;
    const int value = u16(at + 8);
    return value >= 1 && value <= 8 ? value : 1;
  }
  return 1;
}

int JpegOrientation(const uint8_t* data, size_t size) {
  static const uint8_t kExif[] = {'E', 'x', 'i', 'f', 0, 0};
  if (size < 4 || data[0] != 0xFF || data[1] != 0xD8) return 1;
  // Segments up to the first scan: FF, the marker (after any fill bytes FF),
  // a two-byte length that counts itself, the contents.
  size_t at = 2;
  while (at + 1 < size) {
    if (data[at] != 0xFF) return 1;
    const uint8_t marker = data[at + 1];
    if (marker == 0xFF) {
      ++at;
      continue;
    }
    if (marker == 0xDA || marker == 0xD9) return 1;              // the scan or the end: no EXIF block before it
    if ((marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {  // markers without contents
      at += 2;
      continue;
    }
    if (at + 4 > size) return 1;
    const size_t length = size_t(data[at + 2]) << 8 | data[at + 3];
    if (length < 2 || length > size - at - 2) return 1;
    const uint8_t* contents = data + at + 4;
    const size_t contents_size = length - 2;
    if (marker == 0xE1 && contents_size >= sizeof kExif && std::memcmp(contents, kExif, sizeof kExif) == 0)
      return ExifOrientation(contents + sizeof kExif, contents_size - sizeof kExif);
    at += 2 + length;
  }
  return 1;
}
