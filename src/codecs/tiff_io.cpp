#include "codecs/tiff_io.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "codecs/image_error.h"
#include "platform/graphics.h"
#include "platform/sysutils.h"

struct MemoryTiffProcs {
  static MemoryTiff& Self(thandle_t h) { return *static_cast<MemoryTiff*>(h); }

  static tmsize_t Read(thandle_t h, void* buffer, tmsize_t n) {
    MemoryTiff& m = Self(h);
    if (n <= 0 || m.pos_ >= m.size_) return 0;
    const uint64_t count = std::min<uint64_t>(uint64_t(n), m.size_ - m.pos_);
    std::memcpy(buffer, m.data_ + m.pos_, static_cast<size_t>(count));
    m.pos_ += count;
    return static_cast<tmsize_t>(count);
  }
  static tmsize_t Write(thandle_t, void*, tmsize_t) { return 0; }
  static toff_t Seek(thandle_t h, toff_t offset, int whence) {
    MemoryTiff& m = Self(h);
    uint64_t base = whence == SEEK_CUR ? m.pos_ : whence == SEEK_END ? m.size_ : 0;
    if (offset > UINT64_MAX - base) return static_cast<toff_t>(-1);
    m.pos_ = base + offset;  // reads past the end return nothing
    return m.pos_;
  }
  static int Close(thandle_t) { return 0; }
  static toff_t Size(thandle_t h) { return Self(h).size_; }
  // Strips are read straight from the caller's buffer; libtiff only writes
  // to mapped data when opened for writing.
  static int Map(thandle_t h, void** base, toff_t* size) {
    *base = const_cast<uint8_t*>(Self(h).data_);
    *size = Self(h).size_;
    return 1;
  }
  static void Unmap(thandle_t, void*, toff_t) {}
};

namespace {

std::string Message(const char* fmt, va_list args) {
  char text[512];
  std::vsnprintf(text, sizeof text, fmt, args);
  return text;
}

// libtiff files every tag it does not know into a sorted list, at a cost
// that grows with the square of their number: 4096 entries, its own limit,
// took a fifth of a second in a 48 KB file. Some 200 tags are defined across
// TIFF and its extensions, so a first directory of more entries than this is
// refused before libtiff reads it.
constexpr uint64_t kMaxDirectoryEntries = 1024;

// The number of entries of the first directory as the file states it, or 0
// where the file does not say (libtiff then gives the reason).
uint64_t FirstDirectoryEntries(const uint8_t* data, size_t size) {
  const bool intel = size >= 2 && data[0] == 'I';
  auto number = [&](uint64_t at, unsigned bytes) {
    uint64_t value = 0;
    if (at > size || bytes > size - at) return value;
    for (unsigned i = 0; i < bytes; ++i) value |= uint64_t(data[at + i]) << (8 * (intel ? i : bytes - 1 - i));
    return value;
  };
  switch (number(2, 2)) {
    case 42: return number(number(4, 4), 2);
    case 43: return number(number(8, 8), 8);  // BigTIFF
    default: return 0;
  }
}

// The library-wide handlers print to the console; each file has its own.
struct QuietLibrary {
  QuietLibrary() {
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
  }
};

}  // namespace

MemoryTiff::MemoryTiff(const uint8_t* data, size_t size, const char* format_name)
    : data_(data), size_(size), format_(format_name) {
  static QuietLibrary quiet;
  const uint64_t entries = FirstDirectoryEntries(data, size);
  if (entries > kMaxDirectoryEntries)
    FailImage(format_, Format("too many tags (%llu)", static_cast<unsigned long long>(entries)));
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  if (!options) FailImage(format_, "out of memory");
  TIFFOpenOptionsSetErrorHandlerExtR(options, OnError, this);
  TIFFOpenOptionsSetWarningHandlerExtR(options, OnWarning, this);
  TIFFOpenOptionsSetMaxSingleMemAlloc(options, static_cast<tmsize_t>(kMaxBitmapBytes / 2));
  tiff_ = TIFFClientOpenExt("memory", "r", this, MemoryTiffProcs::Read, MemoryTiffProcs::Write, MemoryTiffProcs::Seek,
                            MemoryTiffProcs::Close, MemoryTiffProcs::Size, MemoryTiffProcs::Map, MemoryTiffProcs::Unmap,
                            options);
  TIFFOpenOptionsFree(options);
  if (!tiff_) Fail("not a TIFF file");
}

MemoryTiff::~MemoryTiff() {
  if (tiff_) TIFFClose(tiff_);
}

void MemoryTiff::Reset() {
  error_.clear();
  warning_.clear();
  warnings_ = 0;
}

void MemoryTiff::Fail(const std::string& fallback) const { FailImage(format_, error_.empty() ? fallback : error_); }

int MemoryTiff::OnError(TIFF*, void* self, const char*, const char* fmt, va_list args) {
  auto* m = static_cast<MemoryTiff*>(self);
  if (m->error_.empty()) m->error_ = Message(fmt, args);
  return 1;
}

int MemoryTiff::OnWarning(TIFF*, void* self, const char*, const char* fmt, va_list args) {
  auto* m = static_cast<MemoryTiff*>(self);
  m->warning_ = Message(fmt, args);
  ++m->warnings_;
  return 1;
}
