#include "codecs/gif_lzw.h"

#include <algorithm>

namespace {

constexpr uint32_t kMaxCode = 4095;  // the table is full, and cleared, at this code

uint32_t Slot(uint32_t key, int bits) { return (key * 0x9E3779B1u) >> (32 - bits); }

}  // namespace

GifLzw::GifLzw(int bits)
    : code_size_(std::max(bits, 2)),
      clear_code_(1u << code_size_),
      end_code_(clear_code_ + 1),
      table_(size_t(1) << kHashBits, kEmpty) {
  blocks_.push_back(0);
  Clear();
  Put(clear_code_);
}

void GifLzw::Clear() {
  next_code_ = end_code_ + 1;
  width_ = code_size_ + 1;
  width_limit_ = 1u << width_;
  std::fill(table_.begin(), table_.end(), kEmpty);
}

void GifLzw::Put(uint32_t code) {
  bits_ |= uint64_t(code) << bit_count_;
  bit_count_ += width_;
  while (bit_count_ >= 8) {
    PutByte(static_cast<uint8_t>(bits_));
    bits_ >>= 8;
    bit_count_ -= 8;
  }
  if (next_code_ >= width_limit_) width_limit_ = 1u << ++width_;
}

// A sub-block is closed when a byte comes that it has no room for.
void GifLzw::PutByte(uint8_t byte) {
  if (blocks_[block_start_] == 255) {
    block_start_ = blocks_.size();
    blocks_.push_back(0);
  }
  blocks_.push_back(byte);
  ++blocks_[block_start_];
}

void GifLzw::Add(const uint8_t* indices, size_t count) {
  size_t i = 0;
  if (current_ < 0 && count > 0) current_ = indices[i++];
  uint32_t current = uint32_t(current_);
  for (; i < count; ++i) {
    const uint32_t index = indices[i];
    const uint32_t key = current << 8 | index;
    uint32_t slot = Slot(key, kHashBits);
    const uint32_t mask = (1u << kHashBits) - 1;
    for (;; slot = (slot + 1) & mask) {
      const uint32_t entry = table_[slot];
      if (entry == kEmpty) break;
      if (entry >> 12 == key) break;
    }
    if (table_[slot] != kEmpty) {
      current = table_[slot] & 0xFFF;
      continue;
    }
    Put(current);
    current = index;
    if (next_code_ >= kMaxCode) {
      Put(clear_code_);
      Clear();
    } else {
      table_[slot] = key << 12 | next_code_++;
    }
  }
  if (current_ >= 0) current_ = int32_t(current);
}

void GifLzw::Finish() {
  if (current_ >= 0) Put(uint32_t(current_));
  Put(end_code_);
  for (; bit_count_ > 0; bit_count_ -= 8, bits_ >>= 8) PutByte(static_cast<uint8_t>(bits_));
  bit_count_ = 0;
  // The last sub-block is complete now; an empty one is none.
  if (blocks_[block_start_] == 0) blocks_.resize(block_start_);
}
