#include "codecs/gif_lzw_reader.h"

#include <algorithm>
#include <cstring>

GifLzwReader::GifLzwReader(const uint8_t* data, size_t size, int min_code_size)
    : data_(data),
      size_(size),
      ended_(min_code_size > 8),  // indices have at most 8 bits: no data can be read
      clear_code_(1u << std::min(min_code_size, 8)),
      min_width_(uint32_t(std::min(min_code_size, 8)) + 1) {
  for (uint32_t c = 0; c < clear_code_; ++c) length_[c] = 1;
  Clear();
}

void GifLzwReader::Clear() {
  width_ = min_width_;
  width_limit_ = 1u << width_;
  running_ = clear_code_ + 2;
  defined_ = clear_code_ + 2;
  previous_ = -1;
}

bool GifLzwReader::NextCode(uint32_t& code) {
  while (bit_count_ < int(width_)) {
    if (block_left_ == 0) {
      // A sub-block: its length, then as many bytes, all of them in the file.
      if (ended_ || pos_ >= size_ || data_[pos_] == 0 || data_[pos_] > size_ - pos_ - 1) {
        ended_ = true;
        return false;
      }
      block_left_ = data_[pos_++];
    }
    bits_ |= uint64_t(data_[pos_++]) << bit_count_;
    bit_count_ += 8;
    --block_left_;
  }
  code = uint32_t(bits_ & ((1u << width_) - 1));
  bits_ >>= width_;
  bit_count_ -= int(width_);
  // Every code read moves the counter, and the width with it, before its
  // meaning is known: as the encoder widened its codes.
  if (running_ < kCodes + 1 && ++running_ > width_limit_ && width_ < 12) {
    width_limit_ <<= 1;
    ++width_;
  }
  return true;
}

bool GifLzwReader::ReadLine(uint8_t* line, size_t count) {
  size_t filled = std::min(count, pending_to_ - pending_from_);
  std::memcpy(line, pending_ + pending_from_, filled);
  pending_from_ += filled;
  while (filled < count) {
    uint32_t code;
    if (!NextCode(code)) return false;
    if (code == clear_code_) {
      Clear();
      continue;
    }
    const uint32_t entry = running_ - 2;  // the entry this code adds
    uint32_t length;
    if (code < clear_code_ || (code > clear_code_ + 1 && code < defined_))
      length = length_[code];
    else if (code == entry && previous_ >= 0 && entry >= defined_)
      length = length_[previous_] + 1u;  // the last string and its own first index
    else
      return false;  // the end code, or one not defined yet
    // Written backwards from the prefix chain: into the line where it fits.
    uint8_t* out = length <= count - filled ? line + filled : pending_;
    if (code == entry && code >= defined_) {
      uint32_t c = uint32_t(previous_);
      uint8_t* p = out + length - 2;
      for (; c >= clear_code_; c = prefix_[c]) *p-- = suffix_[c];
      *p = uint8_t(c);
      out[length - 1] = uint8_t(c);
    } else {
      uint32_t c = code;
      uint8_t* p = out + length - 1;
      for (; c >= clear_code_; c = prefix_[c]) *p-- = suffix_[c];
      *p = uint8_t(c);
    }
    if (previous_ >= 0 && entry < kCodes && entry >= defined_) {
      prefix_[entry] = uint16_t(previous_);
      suffix_[entry] = out[0];
      length_[entry] = uint16_t(length_[previous_] + 1);
      defined_ = entry + 1;
    }
    previous_ = int32_t(code);
    if (out == pending_) {
      const size_t room = count - filled;
      std::memcpy(line + filled, pending_, room);
      pending_from_ = room;
      pending_to_ = length;
      filled = count;
    } else {
      filled += length;
    }
  }
  return true;
}
