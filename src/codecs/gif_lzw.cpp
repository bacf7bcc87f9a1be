/*
 * Codes palette indices into GIF's LZW stream: Add carries the unfinished string over between
 * calls, Put packs each code into a 64-bit accumulator, and Finish writes the rest and cuts the
 * bytes into sub-blocks. Add may be called any number of times, then Finish once.
 */
#include "codecs/gif_lzw.h"

#include <algorithm>

namespace {

constexpr uint32_t kMaxCode = 4095;  // the table is full, and cleared, at this code

// Keeps the product's top `bits` bits, a slot in the table.
uint32_t Slot(uint32_t key, int bits) { return (key * 0x9E3779B1u) >> (32 - bits); }

}  // namespace

GifLzw::GifLzw(int bits)
    : code_size_(std::max(bits, 2)),
      clear_code_(1u << code_size_),
      end_code_(clear_code_ + 1),
      table_(size_t(1) << kHashBits, kEmpty) {
  // With bits = 8: clear code 256, end code 257, first free code 258, 9-bit codes below 512.
  Clear();
  Put(clear_code_);
}

void GifLzw::Clear() {
  next_code_ = end_code_ + 1;
  width_ = code_size_ + 1;
  width_limit_ = 1u << width_;
  std::fill(table_.begin(), table_.end(), kEmpty);
}

// Whole bytes go out four at a time.
inline void GifLzw::Put(uint32_t code) {
  bits_ |= uint64_t(code) << bit_count_;
  bit_count_ += width_;
  if (bit_count_ >= 32) {
    const uint8_t four[4] = {uint8_t(bits_), uint8_t(bits_ >> 8), uint8_t(bits_ >> 16), uint8_t(bits_ >> 24)};
    bytes_.insert(bytes_.end(), four, four + 4);
    bits_ >>= 32;
    bit_count_ -= 32;
  }
  // Checked after writing, so the first code put once next_code_ reaches the limit still goes out
  // at the old width.
  if (next_code_ >= width_limit_) width_limit_ = 1u << ++width_;
}

void GifLzw::Add(const uint8_t* indices, size_t count) {
  size_t i = 0;
  if (current_ < 0 && count > 0) current_ = indices[i++];
  uint32_t current = uint32_t(current_);
  const uint32_t mask = (1u << kHashBits) - 1;
  uint32_t* table = table_.data();
  for (; i < count; ++i) {
    const uint32_t index = indices[i];
    // current has at most 12 bits, so the key fits 20 and key << 12 | code fills 32.
    const uint32_t key = current << 8 | index;
    uint32_t slot = Slot(key, kHashBits);
    uint32_t entry;
    while ((entry = table[slot]) != kEmpty && entry >> 12 != key) slot = (slot + 1) & mask;
    if (entry != kEmpty) {
      current = entry & 0xFFF;
      continue;
    }
    Put(current);
    current = index;
    if (next_code_ >= kMaxCode) {
      Put(clear_code_);
      Clear();
    } else {
      table[slot] = key << 12 | next_code_++;
    }
  }
  // An empty first call leaves the string unstarted.
  if (current_ >= 0) current_ = int32_t(current);
}

void GifLzw::Finish() {
  if (current_ >= 0) Put(uint32_t(current_));
  Put(end_code_);
  // Writes a partial last byte too, which can leave bit_count_ below zero.
  for (; bit_count_ > 0; bit_count_ -= 8, bits_ >>= 8) bytes_.push_back(static_cast<uint8_t>(bits_));
  bit_count_ = 0;
  // Sub-blocks of 255 bytes, the last one shorter.
  blocks_.clear();
  blocks_.reserve(bytes_.size() + bytes_.size() / 255 + 1);
  for (size_t at = 0; at < bytes_.size(); at += 255) {
    const size_t n = std::min<size_t>(255, bytes_.size() - at);
    blocks_.push_back(static_cast<uint8_t>(n));
    blocks_.insert(blocks_.end(), bytes_.begin() + ptrdiff_t(at), bytes_.begin() + ptrdiff_t(at + n));
  }
  std::vector<uint8_t>().swap(bytes_);
}
