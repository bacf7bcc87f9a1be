// GIF's LZW data read back into palette indices, a line at a time, as
// giflib's line reader gives them: each code one bit wider as soon as the
// next free code needs it, a clear code (or none at the start) begins a fresh
// table, a full table of 4096 codes stays until the next clear code, pixels
// past the end of a line go to the next one. A sub-block the file cuts short
// is not read at all.
#pragma once

#include <cstddef>
#include <cstdint>

class GifLzwReader {
 public:
  // data: the sub-blocks that follow the minimum code size byte, to the end
  // of the file.
  GifLzwReader(const uint8_t* data, size_t size, int min_code_size);

  // Fills `count` indices; false when the data ends, or holds the end code or
  // a code the table does not have yet, before they are all filled.
  bool ReadLine(uint8_t* line, size_t count);

 private:
  bool NextCode(uint32_t& code);
  void Clear();

  static constexpr uint32_t kCodes = 4096;

  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
  size_t block_left_ = 0;  // bytes of the current sub-block not yet read
  bool ended_ = false;
  uint64_t bits_ = 0;
  int bit_count_ = 0;
  uint32_t clear_code_, min_width_;
  uint32_t width_ = 0, width_limit_ = 0;
  uint32_t running_ = 0;   // two past the entry the code being read adds
  uint32_t defined_ = 0;   // the first entry not defined
  int32_t previous_ = -1;  // the last code, -1 after a clear code
  uint16_t prefix_[kCodes];
  uint16_t length_[kCodes];
  uint8_t suffix_[kCodes];
  // The part of a string that went past the end of the last line.
  uint8_t pending_[kCodes + 1];
  size_t pending_from_ = 0, pending_to_ = 0;
};
