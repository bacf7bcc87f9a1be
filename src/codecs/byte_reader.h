// Bounds-checked little- and big-endian reads from a file held in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "codecs/image_error.h"

// A big-endian 32-bit number at p, for scans that check their bounds themselves.
inline uint32_t LoadBE32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

class ByteReader {
 public:
  ByteReader(const uint8_t* data, size_t size, std::string format_name)
      : data_(data), size_(size), format_(std::move(format_name)) {}

  size_t Size() const { return size_; }
  size_t Position() const { return pos_; }
  size_t Remaining() const { return size_ - pos_; }
  const uint8_t* Data() const { return data_; }

  void Seek(size_t pos) {
    if (pos > size_) Fail("truncated file");
    pos_ = pos;
  }
  void Skip(size_t n) {
    if (n > Remaining()) Fail("truncated file");
    pos_ += n;
  }
  const uint8_t* Take(size_t n) {
    if (n > Remaining()) Fail("truncated file");
    const uint8_t* p = data_ + pos_;
    pos_ += n;
    return p;
  }
  uint8_t U8() { return *Take(1); }
  uint16_t U16LE() {
    const uint8_t* p = Take(2);
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
  }
  uint32_t U32LE() {
    const uint8_t* p = Take(4);
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
  }
  uint16_t U16BE() {
    const uint8_t* p = Take(2);
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
  }
  uint32_t U32BE() { return LoadBE32(Take(4)); }
  int32_t S32LE() { return static_cast<int32_t>(U32LE()); }

  // Raises the decoder's error: "<FORMAT> image: <what>".
  [[noreturn]] void Fail(const std::string& what) const { FailImage(format_, what); }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
  std::string format_;
};
