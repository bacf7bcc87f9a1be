// GIF's LZW coding of palette indices, code for code as giflib's line writer
// codes them: a clear code first, each code one bit wider as soon as the next
// free code needs it, a clear code (and a fresh table) when the table reaches
// 4095 codes, the end code last, the bytes in sub-blocks of up to 255.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class GifLzw {
 public:
  // For indices of `bits` bits (codes start at max(bits, 2) + 1 bits).
  explicit GifLzw(int bits);

  void Add(const uint8_t* indices, size_t count);
  // Codes the last string and the end code and closes the last sub-block.
  void Finish();

  // The sub-blocks, each a length byte and its bytes (complete after Finish).
  const std::vector<uint8_t>& Blocks() const { return blocks_; }

 private:
  void Put(uint32_t code);
  void Clear();

  static constexpr int kHashBits = 13;
  static constexpr uint32_t kEmpty = 0xFFFFFFFF;

  int code_size_;
  uint32_t clear_code_, end_code_, next_code_;
  int width_;
  uint32_t width_limit_;  // the first code the width cannot hold
  int32_t current_ = -1;  // the string so far, -1 before the first index
  uint64_t bits_ = 0;
  int bit_count_ = 0;
  // (prefix code << 8 | index) << 12 | code, open addressing.
  std::vector<uint32_t> table_;
  std::vector<uint8_t> bytes_;  // the coded bytes before they are cut into sub-blocks
  std::vector<uint8_t> blocks_;
};
