#include "codecs/raw_fax.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "codecs/byte_writer.h"
#include "codecs/image_error.h"
#include "codecs/picture_decoder.h"
#include "codecs/tiff_io.h"
#include "platform/sysutils.h"

namespace {

enum class Coding { kGroup3_1D, kGroup3_2D, kGroup4 };

// A little-endian TIFF with one strip holding the data, made once per coding;
// the width and the row count are set in place for every trial.
class WrappedFax {
 public:
  WrappedFax(const uint8_t* data, size_t size, Coding coding) {
    constexpr uint16_t kShort = 3, kLong = 4;
    const uint32_t entries = coding == Coding::kGroup4 ? 9 : 10;
    const uint32_t data_offset = 8 + 2 + entries * 12 + 4;
    const struct {
      uint16_t tag, type;
      uint32_t value;
    } list[] = {
        {256, kLong, 0},  // width, set later
        {257, kLong, 0},  // rows, set later
        {258, kShort, 1},
        {259, kShort, coding == Coding::kGroup4 ? 4u : 3u},
        {262, kShort, 0},  // min-is-white: fax runs start white
        {273, kLong, data_offset},
        {277, kShort, 1},
        {278, kLong, 0},  // rows per strip, set later
        {279, kLong, static_cast<uint32_t>(size)},
        {292, kLong, coding == Coding::kGroup3_2D ? 1u : 0u},  // T4Options
    };
    file_.reserve(data_offset + size);
    file_.insert(file_.end(), {'I', 'I', 42, 0});
    PutLE32(file_, 8);
    PutLE16(file_, entries);
    for (uint32_t i = 0; i < entries; ++i) {
      PutLE16(file_, list[i].tag);
      PutLE16(file_, list[i].type);
      PutLE32(file_, 1);
      if (list[i].type == kShort) {
        PutLE16(file_, list[i].value);
        PutLE16(file_, 0);
      } else {
        PutLE32(file_, list[i].value);
      }
    }
    PutLE32(file_, 0);
    file_.insert(file_.end(), data, data + size);
  }

  const std::vector<uint8_t>& Set(uint32_t width, uint32_t rows) {
    StoreLE32(&file_[kFirstValue], width);
    StoreLE32(&file_[kFirstValue + 12], rows);
    StoreLE32(&file_[kFirstValue + 7 * 12], rows);
    return file_;
  }

 private:
  static constexpr size_t kFirstValue = 8 + 2 + 8;  // the value of the first entry

  std::vector<uint8_t> file_;
};

struct Rows {
  std::vector<uint8_t> bits;
  int count = 0;
  int faults = 0;          // lines with bad codes or of the wrong length
  std::vector<int> ended;  // per line: where it ended early as libtiff reports it, or -1
  int width = 0;
};

// libtiff's warning for a line that does not fill the width: "... (got N, expected W)".
int ReportedLength(const std::string& warning) {
  const size_t at = warning.find("(got ");
  if (at == std::string::npos) return -1;
  unsigned value = 0;
  return std::sscanf(warning.c_str() + at, "(got %u,", &value) == 1 && value <= kMaxImageSide ? int(value) : -1;
}

enum class Faults { kStopAtFirst, kTolerateSome };

// Decodes rows until max_rows or the end of the data. Empty lines at the end
// are the end-of-page codes (RTC in Group 3, EOFB in Group 4) and are dropped.
// Decoding stops early at the first fault, or once faults outnumber what a
// damaged page could have (data of another kind), or when the budget of
// lines to decode runs out (the search for a Group 4 width shares one).
Rows DecodeRows(WrappedFax& fax, int width, int max_rows, Faults faults, const char* format_name,
                int64_t* budget = nullptr) {
  const std::vector<uint8_t>& file = fax.Set(static_cast<uint32_t>(width), static_cast<uint32_t>(max_rows));
  MemoryTiff tiff(file.data(), file.size(), format_name);
  const size_t row_bytes = (size_t(width) + 7) / 8;
  Rows rows;
  rows.width = width;
  std::vector<uint8_t> row(row_bytes);
  std::vector<bool> faulty;
  int seen = 0;
  for (int y = 0; y < max_rows; ++y) {
    tiff.Reset();
    if (TIFFReadScanline(tiff.Handle(), row.data(), static_cast<uint32_t>(y), 0) < 0) break;
    const int ended = tiff.Warnings() ? ReportedLength(tiff.LastWarning()) : -1;
    const bool fault = !tiff.Error().empty() || tiff.Warnings();
    rows.ended.push_back(ended);
    faulty.push_back(fault);
    rows.bits.insert(rows.bits.end(), row.begin(), row.end());
    // An empty line may be the end of the page; anything else wrong counts.
    if (fault && ended != 0) ++seen;
    if (budget && --*budget <= 0) ++seen;
    if (faults == Faults::kStopAtFirst ? seen > 0 : seen > 64 + y / 4) break;
  }
  size_t count = rows.ended.size();
  while (count > 0 && rows.ended[count - 1] == 0) --count;
  rows.ended.resize(count);
  rows.bits.resize(count * row_bytes);
  rows.count = static_cast<int>(count);
  for (size_t i = 0; i < count; ++i) rows.faults += faulty[i];
  return rows;
}

// Group 3 lines start with an end-of-line code: eleven zero bits and a one,
// after any fill bits.
bool StartsWithEol(const uint8_t* data, size_t size) {
  int zeros = 0;
  for (size_t i = 0; i < size; ++i)
    for (int bit = 7; bit >= 0; --bit) {
      if ((data[i] >> bit) & 1) return zeros >= 11;
      ++zeros;
    }
  return false;
}

int MaxRows(size_t size, int width, Coding coding) {
  // Every Group 3 line has its 12-bit end of line; a Group 4 line takes a bit at least.
  const uint64_t by_data = coding == Coding::kGroup4 ? uint64_t(size) * 8 : uint64_t(size) * 8 / 12 + 1;
  const uint64_t by_area = uint64_t(kMaxImagePixels) / uint64_t(width);
  uint64_t rows = by_data < by_area ? by_data : by_area;
  if (rows > uint64_t(kMaxImageSide)) rows = kMaxImageSide;
  return static_cast<int>(rows);
}

// A page with more damaged lines than this is taken for data of another kind.
bool Acceptable(const Rows& rows) { return rows.count > 1 && rows.faults * 4 <= rows.count; }

// Group 3: lines decoded against a width no line reaches tell their own
// lengths; the most common of the first ones is the page width. 1D and 2D
// are both tried; the one with more good lines wins.
Rows DecodeGroup3(const uint8_t* data, size_t size, int width, int height, const char* format_name) {
  constexpr int kProbeRows = 32;
  Rows best;
  for (Coding coding : {Coding::kGroup3_1D, Coding::kGroup3_2D}) {
    WrappedFax fax(data, size, coding);
    int w = width;
    if (w == 0) {
      const Rows probe = DecodeRows(fax, int(kMaxImageSide), kProbeRows, Faults::kTolerateSome, format_name);
      int votes = 0;
      for (int length : probe.ended) {
        if (length <= 0) continue;
        const int n = static_cast<int>(std::count(probe.ended.begin(), probe.ended.end(), length));
        if (n > votes) votes = n, w = length;
      }
    }
    if (w <= 0) continue;
    Rows rows = DecodeRows(fax, w, height ? height : MaxRows(size, w, coding), Faults::kTolerateSome, format_name);
    auto score = [](const Rows& r) { return r.count - 4 * r.faults; };
    if (best.width == 0 || score(rows) > score(best)) best = std::move(rows);
    if (best.faults == 0 && best.count > 0) break;
  }
  return best;
}

// Group 4 lines carry no length, but a wrong width throws the codes of the
// following lines off and shows as faults within a few lines: the first
// width that decodes the whole page cleanly is taken. Blank lines decode at
// any width, so a page's top margin is decoded again for every width tried:
// a budget of lines bounds the search on data that is no fax page.
Rows DecodeGroup4(const uint8_t* data, size_t size, int width, int height, const char* format_name) {
  constexpr int kWidestGuess = 4096;
  constexpr int64_t kLineBudget = int64_t(1) << 18;
  WrappedFax fax(data, size, Coding::kGroup4);
  const int max_rows = height ? height : MaxRows(size, kWidestGuess, Coding::kGroup4);
  if (width) return DecodeRows(fax, width, max_rows, Faults::kTolerateSome, format_name);
  int64_t budget = kLineBudget;
  for (int w = 1; w <= kWidestGuess && budget > 0; ++w) {
    Rows rows = DecodeRows(fax, w, max_rows, Faults::kStopAtFirst, format_name, &budget);
    if (rows.faults == 0 && rows.count > 1) return rows;
  }
  return Rows();
}

}  // namespace

TBitmap DecodeRawFax(const uint8_t* data, size_t size, int width, int height, const char* format_name) {
  if (size == 0) FailImage(format_name, "no data");
  const Rows rows = StartsWithEol(data, size) ? DecodeGroup3(data, size, width, height, format_name)
                                              : DecodeGroup4(data, size, width, height, format_name);
  if (!Acceptable(rows) && !(height && rows.count > 0)) FailImage(format_name, "no CCITT fax page found");
  TBitmap bitmap;
  TRGBQuad white, black;
  white.Red = white.Green = white.Blue = 255;
  bitmap.SetPalette({white, black});
  bitmap.SetPixelFormat(TPixelFormat::pf1bit);
  bitmap.SetSize(rows.width, height ? height : rows.count);
  const size_t row_bytes = (size_t(rows.width) + 7) / 8;
  for (int y = 0; y < bitmap.Height(); ++y) {
    uint8_t* row = bitmap.ScanLine(y);
    if (y < rows.count)
      std::memcpy(row, rows.bits.data() + size_t(y) * row_bytes, row_bytes);
    else
      std::memset(row, 0, bitmap.RowBytes());  // lines the data lacks stay white
  }
  return bitmap;
}
