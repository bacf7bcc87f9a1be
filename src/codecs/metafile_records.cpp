#include "codecs/metafile_records.h"

#include "codecs/image_error.h"
#include "platform/graphics.h"
#include "platform/sysutils.h"

namespace {

constexpr char kFormat[] = "Metafile";

uint32_t U32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// One record: its bytes, and the position in the file for the message.
class Record {
 public:
  Record(const uint8_t* data, size_t size, size_t at) : data_(data), size_(size), at_(at) {}

  [[noreturn]] void Fail() const {
    FailImage(kFormat, Format("damaged record at byte %llu", static_cast<unsigned long long>(at_)));
  }
  // The record holds the bytes [offset, offset + length).
  void Need(uint64_t offset, uint64_t length = 0) const {
    if (offset > size_ || length > size_ - offset) Fail();
  }
  uint32_t U32At(size_t offset) const {
    Need(offset, 4);
    return U32(data_ + offset);
  }
  uint16_t U16At(size_t offset) const {
    Need(offset, 2);
    return U16(data_ + offset);
  }

  // A packed DIB at offset (header and colour table: header_bytes, or all
  // that is left when 0) with its pixels at bits_offset (bits_bytes, or
  // right after the colour table when bits_bytes is 0). Records that draw
  // some scan lines only hold fewer rows than the header gives (all_rows false).
  void CheckDib(uint64_t offset, uint64_t header_bytes, uint64_t bits_offset, uint64_t bits_bytes,
                bool all_rows = true) const {
    const uint32_t header = U32At(size_t(offset));
    if (header_bytes == 0) header_bytes = size_ - offset;
    Need(offset, header_bytes);
    if (header < 12 || header > header_bytes) Fail();
    const uint8_t* h = data_ + offset;
    int64_t width, height;
    uint32_t bits, compression = 0, used = 0;
    if (header == 12) {
      width = U16(h + 4), height = U16(h + 6), bits = U16(h + 10);
    } else {
      Need(offset, 40);
      width = int32_t(U32(h + 4)), height = int32_t(U32(h + 8)), bits = U16(h + 14);
      compression = U32(h + 16), used = U32(h + 32);
    }
    if (width < 0 || width > (1 << 16) || height < -(1 << 16) || height > (1 << 16) || bits > 32) Fail();
    // The colour table GDI reads: the used colours, else all of the bit depth;
    // bit fields put three masks after a plain header.
    const uint64_t entries = bits <= 8 ? (used ? used : 1u << bits) : used;
    const uint64_t table = entries * (header == 12 ? 3 : 4) + (header == 40 && compression == 3 ? 12 : 0);
    if (header + table > header_bytes) Fail();
    if (compression == 0 || compression == 3) {  // uncompressed pixels have a size to check
      const uint64_t pixels = uint64_t(DibRowBytes(int(width), int(bits))) * uint64_t(height < 0 ? -height : height);
      if (bits_bytes == 0) bits_offset = offset + header + table, bits_bytes = all_rows ? pixels : 0;
      Need(bits_offset, bits_bytes);
      if (all_rows && pixels > bits_bytes) Fail();
    }
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_;
};

// EMR_* record types whose contents GDI reads by count or offset.
enum class Emr : uint32_t {
  kPolyBezier = 2,
  kPolygon,
  kPolyline,
  kPolyBezierTo,
  kPolylineTo,
  kPolyPolyline,
  kPolyPolygon,
  kEof = 14,
  kPolyDraw = 56,
  kBitBlt = 76,
  kStretchBlt,
  kMaskBlt,
  kPlgBlt,
  kSetDIBitsToDevice,
  kStretchDIBits,
  kExtTextOutA = 83,
  kExtTextOutW,
  kPolyBezier16 = 85,
  kPolygon16,
  kPolyline16,
  kPolyBezierTo16,
  kPolylineTo16,
  kPolyPolyline16,
  kPolyPolygon16,
  kPolyDraw16 = 92,
  kCreateMonoBrush = 93,
  kCreateDibPatternBrushPt,
  kAlphaBlend = 114,
  kTransparentBlt = 116,
};

// A bitmap given by four fields (offset and size of its header, offset and
// size of its pixels) starting at field.
void CheckEmfBitmap(const Record& r, size_t field, bool all_rows = true) {
  const uint32_t header_offset = r.U32At(field), header_bytes = r.U32At(field + 4);
  const uint32_t bits_offset = r.U32At(field + 8), bits_bytes = r.U32At(field + 12);
  if (header_bytes == 0) return;  // no bitmap: a plain raster operation
  r.CheckDib(header_offset, header_bytes, bits_offset, bits_bytes, all_rows);
}

void CheckEmfText(const Record& r, size_t text, bool wide) {
  const uint32_t chars = r.U32At(text + 8), string = r.U32At(text + 12), options = r.U32At(text + 16);
  const uint32_t spacing = r.U32At(text + ((options & 0x0100) ? 20 : 36));  // ETO_NO_RECT leaves out the rectangle
  if (chars == 0) return;
  r.Need(string, uint64_t(chars) * (wide ? 2 : 1));
  if (spacing) r.Need(spacing, uint64_t(chars) * ((options & 0x2000) ? 8 : 4));  // ETO_PDY: x and y
}

// Point lists: count at count_field, points of point_bytes after it (and
// after per-polygon counts for the poly-poly records).
void CheckEmfPoints(const Record& r, bool poly_poly, uint64_t point_bytes, uint64_t extra_per_point = 0) {
  if (!poly_poly) {
    const uint32_t points = r.U32At(24);
    r.Need(28, uint64_t(points) * (point_bytes + extra_per_point));
    return;
  }
  const uint32_t polygons = r.U32At(24), points = r.U32At(28);
  r.Need(32, uint64_t(polygons) * 4 + uint64_t(points) * point_bytes);
  uint64_t total = 0;
  for (uint32_t i = 0; i < polygons; ++i) total += r.U32At(32 + 4 * size_t(i));
  if (total > points) r.Fail();
}

void CheckEmfRecord(const Record& r, Emr type) {
  switch (type) {
    case Emr::kPolyBezier:
    case Emr::kPolygon:
    case Emr::kPolyline:
    case Emr::kPolyBezierTo:
    case Emr::kPolylineTo: return CheckEmfPoints(r, false, 8);
    case Emr::kPolyPolyline:
    case Emr::kPolyPolygon: return CheckEmfPoints(r, true, 8);
    case Emr::kPolyBezier16:
    case Emr::kPolygon16:
    case Emr::kPolyline16:
    case Emr::kPolyBezierTo16:
    case Emr::kPolylineTo16: return CheckEmfPoints(r, false, 4);
    case Emr::kPolyPolyline16:
    case Emr::kPolyPolygon16: return CheckEmfPoints(r, true, 4);
    case Emr::kPolyDraw: return CheckEmfPoints(r, false, 8, 1);  // and a type byte per point
    case Emr::kPolyDraw16: return CheckEmfPoints(r, false, 4, 1);
    case Emr::kExtTextOutA:
    case Emr::kExtTextOutW: return CheckEmfText(r, 36, type == Emr::kExtTextOutW);
    case Emr::kBitBlt:
    case Emr::kStretchBlt:
    case Emr::kAlphaBlend:
    case Emr::kTransparentBlt: return CheckEmfBitmap(r, 84);
    case Emr::kMaskBlt: CheckEmfBitmap(r, 84); return CheckEmfBitmap(r, 112);
    case Emr::kPlgBlt: CheckEmfBitmap(r, 96); return CheckEmfBitmap(r, 124);
    case Emr::kSetDIBitsToDevice: return CheckEmfBitmap(r, 48, false);
    case Emr::kStretchDIBits: return CheckEmfBitmap(r, 48);
    case Emr::kCreateMonoBrush:
    case Emr::kCreateDibPatternBrushPt: return CheckEmfBitmap(r, 16);
    default: return;
  }
}

// META_* functions whose contents GDI reads by count.
enum class Meta : uint16_t {
  kEof = 0x0000,
  kPolygon = 0x0324,
  kPolyline = 0x0325,
  kPolyPolygon = 0x0538,
  kTextOut = 0x0521,
  kExtTextOut = 0x0A32,
  kDibBitBlt = 0x0940,
  kDibStretchBlt = 0x0B41,
  kStretchDib = 0x0F43,
  kSetDibToDev = 0x0D33,
  kDibCreatePatternBrush = 0x0142,
};

void CheckWmfRecord(const Record& r, uint16_t function, uint32_t words) {
  switch (static_cast<Meta>(function)) {
    case Meta::kPolygon:
    case Meta::kPolyline: return r.Need(8, uint64_t(r.U16At(6)) * 4);
    case Meta::kPolyPolygon: {
      const uint16_t polygons = r.U16At(6);
      uint64_t points = 0;
      for (uint16_t i = 0; i < polygons; ++i) points += r.U16At(8 + 2 * size_t(i));
      return r.Need(8 + 2 * uint64_t(polygons), points * 4);
    }
    case Meta::kTextOut: {
      const uint16_t chars = r.U16At(6);
      return r.Need(8, uint64_t(chars + (chars & 1)) + 4);  // the string, padded, then y and x
    }
    case Meta::kExtTextOut: {
      const uint16_t chars = r.U16At(10), options = r.U16At(12);
      const size_t string = 14 + ((options & 0x0006) ? 8 : 0);  // ETO_OPAQUE or ETO_CLIPPED add a rectangle
      return r.Need(string, chars);
    }
    // Bitmap records carry a DIB after their fields; the blits carry one when
    // their size is not that of the fields alone (a plain raster operation).
    case Meta::kStretchDib: return r.CheckDib(28, 0, 0, 0);
    case Meta::kDibStretchBlt:
      if (words != (function >> 8) + 3u) r.CheckDib(26, 0, 0, 0);
      return;
    case Meta::kDibBitBlt:
      if (words != (function >> 8) + 3u) r.CheckDib(22, 0, 0, 0);
      return;
    case Meta::kSetDibToDev: return r.CheckDib(24, 0, 0, 0, false);
    case Meta::kDibCreatePatternBrush: return r.CheckDib(10, 0, 0, 0);
    default: return;
  }
}

}  // namespace

void CheckEmfRecords(const uint8_t* data, size_t size) {
  size_t pos = 0;
  while (size - pos >= 8) {
    const uint32_t type = U32(data + pos), bytes = U32(data + pos + 4);
    const Record record(data + pos, bytes, pos);
    if (bytes < 8 || bytes % 4 || bytes > size - pos) record.Fail();
    CheckEmfRecord(record, static_cast<Emr>(type));
    if (type == static_cast<uint32_t>(Emr::kEof)) return;
    pos += bytes;
  }
}

void CheckWmfRecords(const uint8_t* data, size_t size) {
  if (size < 18) FailImage(kFormat, "truncated file");
  size_t pos = size_t(U16(data + 2)) * 2;  // the header's size in words
  if (pos < 18 || pos > size) FailImage(kFormat, "invalid header");
  while (size - pos >= 6) {
    const uint32_t words = U32(data + pos);
    const uint16_t function = U16(data + pos + 4);
    const Record record(data + pos, size_t(words) * 2, pos);
    if (words < 3 || words > (size - pos) / 2) record.Fail();
    if (function == static_cast<uint16_t>(Meta::kEof)) return;
    CheckWmfRecord(record, function, words);
    pos += size_t(words) * 2;
  }
}
