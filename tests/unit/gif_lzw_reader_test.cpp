#include "codecs/gif_lzw_reader.h"

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

#include "codecs/gif_lzw.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Indices of `bits` bits: runs of one index (the codes that name the string
// being defined) between stretches of noise.
Bytes Indices(size_t count, int bits) {
  Bytes indices(count);
  uint32_t state = 7;
  for (size_t i = 0; i < count; ++i) {
    state = state * 1664525u + 1013904223u;
    indices[i] = (i / 300) % 2 ? uint8_t(((i / 300) * 5) & ((1u << bits) - 1)) : uint8_t((state >> 24) >> (8 - bits));
  }
  return indices;
}

Bytes Coded(const Bytes& indices, int bits) {
  GifLzw coder(bits);
  coder.Add(indices.data(), indices.size());
  coder.Finish();
  return coder.Blocks();
}

// Lines of `width` as the reader gives them, until it fails or `lines` are read.
std::vector<Bytes> ReadLines(const Bytes& blocks, int code_size, size_t width, size_t lines) {
  GifLzwReader reader(blocks.data(), blocks.size(), code_size);
  std::vector<Bytes> result;
  Bytes line(width);
  while (result.size() < lines && reader.ReadLine(line.data(), width)) result.push_back(line);
  return result;
}

// The same lines through giflib's line reader, from a GIF file around the blocks.
std::vector<Bytes> GiflibLines(const Bytes& blocks, int code_size, size_t width, size_t lines) {
  Bytes file = {'G', 'I', 'F', '8', '9', 'a'};
  const auto put16 = [&](size_t v) { file.insert(file.end(), {uint8_t(v), uint8_t(v >> 8)}); };
  put16(width), put16(lines);
  file.insert(file.end(), {0xF7, 0, 0});  // a global table of 256 colours
  file.resize(file.size() + 3 * 256);
  file.push_back(0x2C);
  put16(0), put16(0), put16(width), put16(lines);
  file.insert(file.end(), {0, uint8_t(code_size)});
  file.insert(file.end(), blocks.begin(), blocks.end());
  struct Source {
    const Bytes* file;
    size_t pos;
  } source{&file, 0};
  const auto read = [](GifFileType* gif, GifByteType* out, int n) {
    auto* s = static_cast<Source*>(gif->UserData);
    const size_t count = std::min(size_t(n), s->file->size() - s->pos);
    std::memcpy(out, s->file->data() + s->pos, count);
    s->pos += count;
    return int(count);
  };
  int error = 0;
  GifFileType* gif = DGifOpen(&source, read, &error);
  std::vector<Bytes> result;
  GifRecordType type;
  if (gif && DGifGetRecordType(gif, &type) != GIF_ERROR && DGifGetImageDesc(gif) != GIF_ERROR) {
    Bytes line(width);
    while (result.size() < lines && DGifGetLine(gif, line.data(), int(width)) != GIF_ERROR) result.push_back(line);
  }
  DGifCloseFile(gif, &error);
  return result;
}

TEST(GifLzwReader, GivesBackWhatTheCoderCoded) {
  struct Case {
    int bits;
    size_t count, width;
  };
  // Tables filled and cleared many times; strings that run past a line's end
  // into the next, lines of one pixel; indices of 1 to 8 bits.
  for (const Case& c :
       std::vector<Case>{{8, 200000, 1000}, {8, 5000, 1}, {4, 60000, 7}, {1, 30000, 64}, {2, 999, 333}}) {
    const Bytes indices = Indices(c.count, c.bits);
    const Bytes blocks = Coded(indices, c.bits);
    const int code_size = std::max(c.bits, 2);
    const std::vector<Bytes> lines = ReadLines(blocks, code_size, c.width, c.count / c.width);
    ASSERT_EQ(lines.size(), c.count / c.width) << c.bits << " " << c.width;
    for (size_t y = 0; y < lines.size(); ++y)
      ASSERT_TRUE(std::equal(lines[y].begin(), lines[y].end(), indices.begin() + y * c.width)) << c.bits << " " << y;
  }
}

// Data cut short anywhere, or ending in a zero-length block, keeps the lines
// giflib keeps: a sub-block the file cuts short is not read at all.
TEST(GifLzwReader, KeepsTheLinesGiflibKeepsFromDataCutShort) {
  const size_t width = 100, lines = 120;
  const Bytes indices = Indices(width * lines, 8);
  const Bytes blocks = Coded(indices, 8);
  for (size_t cut : {size_t(0), size_t(1), size_t(2), size_t(255), size_t(256), size_t(257), blocks.size() / 3,
                     blocks.size() / 2 + 1, blocks.size() - 2}) {
    Bytes damaged(blocks.begin(), blocks.begin() + std::ptrdiff_t(cut));
    EXPECT_EQ(ReadLines(damaged, 8, width, lines), GiflibLines(damaged, 8, width, lines)) << cut;
    damaged.push_back(0);
    EXPECT_EQ(ReadLines(damaged, 8, width, lines), GiflibLines(damaged, 8, width, lines)) << cut << " and a 0";
  }
}

// A code beyond the next free one, the end code before the lines are full, or
// a minimum code size no index can have: what was read before stays.
TEST(GifLzwReader, StopsAtCodesThatCannotBeRead) {
  struct Case {
    Bytes blocks;
    int code_size;
    size_t lines;  // lines of 2 read
  };
  // Codes of 3 bits, least significant first: clear (4), then the pixels.
  const auto blocks = [](std::vector<uint32_t> codes) {
    uint32_t bits = 0, count = 0;
    Bytes data;
    for (uint32_t c : codes) {
      bits |= c << count, count += 3;
      for (; count >= 8; count -= 8, bits >>= 8) data.push_back(uint8_t(bits));
    }
    if (count) data.push_back(uint8_t(bits));
    data.insert(data.begin(), uint8_t(data.size()));
    return data;
  };
  const Case cases[] = {
      {blocks({4, 1, 2, 3, 0}), 2, 2},  // both lines
      {blocks({4, 1, 2, 5, 0}), 2, 1},  // the end code in the second line
      {blocks({4, 1, 7, 0}), 2, 0},     // 7 where 6 is the next free code
      {blocks({4, 1, 6, 0}), 2, 2},     // 6, the string being defined: 1 and its own first index
      {blocks({4, 6, 1, 2}), 2, 0},     // the first code after a clear code names no string
      {blocks({4, 1, 2, 3, 0}), 9, 0},  // no index has 9 bits
  };
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(ReadLines(cases[i].blocks, cases[i].code_size, 2, 2).size(), cases[i].lines) << i;
}

}  // namespace
