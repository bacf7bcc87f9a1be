// The boxes of an ISO base media file (ISO/IEC 14496-12) as the AVIF reader
// walks them: a box's type and payload, the boxes within a payload, and the
// fields of a payload, each read checked against its box's end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "codecs/avif_container.h"

// A four-character code as the boxes store it, big-endian.
constexpr uint32_t Fourcc(const char (&code)[5]) {
  return (uint32_t(uint8_t(code[0])) << 24) | (uint32_t(uint8_t(code[1])) << 16) | (uint32_t(uint8_t(code[2])) << 8) |
         uint32_t(uint8_t(code[3]));
}

// The code as text, for messages: 'av01'.
std::string FourccText(uint32_t code);

// More items or tracks than any picture needs would only cost time.
constexpr size_t kMaxItems = 4096;

// Raises "AVIF image: <what>".
[[noreturn]] void FailAvif(const std::string& what);

struct Box {
  uint32_t type = 0;
  const uint8_t* payload = nullptr;
  size_t size = 0;
};

// The boxes one after another in [data, data + size), handed to visit(box)
// until it returns false. A box that reaches past the range fails, unless
// the range is the whole file: there the walk ends at it, as at the end of a
// file cut short. A size of 0 means the box reaches to the range's end.
template <typename Visit>
void ForEachBox(const uint8_t* data, size_t size, bool whole_file, Visit visit);

// The fields of a box's payload, read in order: "AVIF image: the 'xxxx' box
// is cut short" when one reaches past its end.
class BoxFields {
 public:
  explicit BoxFields(const Box& box) : box_(box) {}

  size_t Remaining() const { return box_.size - pos_; }
  const uint8_t* Take(size_t n);
  void Skip(size_t n) { Take(n); }
  uint8_t U8() { return *Take(1); }
  uint16_t U16();
  uint32_t U32();
  uint64_t U64();
  // An unsigned number of 0, 1, 2, 4 or 8 bytes; 0 bytes read as 0.
  uint64_t Sized(unsigned bytes);
  // The version byte of a full box; its flags go to *flags.
  uint8_t FullBoxVersion(uint32_t* flags = nullptr);
  // A string up to its terminating zero (or the payload's end), of at most
  // `longest` characters: the rest of a longer one is left unread.
  std::string String(size_t longest);
  // The boxes in the rest of the payload.
  Box Rest() const { return {box_.type, box_.payload + pos_, box_.size - pos_}; }

 private:
  Box box_;
  size_t pos_ = 0;
};

// The AV1 codec configuration ('av1C'): how the pictures are coded.
struct Av1Config {
  int depth = 8;
  bool monochrome = false;
  int subsampling_x = 0, subsampling_y = 0;
};

Av1Config ReadAv1Config(const Box& box);
// The code points of a colour box ('colr') of type 'nclx'; false for a
// colour profile.
bool ReadNclx(const Box& box, Nclx& nclx);
// The kind of auxiliary image an 'auxC' or 'auxi' box names, as far as it
// tells the kinds this reader knows apart: a name longer than any of them is
// cut short, since many items may name one long box.
std::string ReadAuxType(const Box& box);
bool IsAlphaUrn(const std::string& urn);

template <typename Visit>
void ForEachBox(const uint8_t* data, size_t size, bool whole_file, Visit visit) {
  size_t pos = 0;
  while (size - pos >= 8) {
    Box header{0, data + pos, size - pos};
    BoxFields fields(header);
    uint64_t length = fields.U32();
    const uint32_t type = fields.U32();
    if (length == 1 && fields.Remaining() >= 8) {
      length = fields.U64();
    } else if (length == 0) {
      length = size - pos;
    }
    const size_t header_size = size - pos - fields.Remaining();
    if (length < header_size || length > size - pos) {
      if (whole_file) return;
      FailAvif("the '" + FourccText(type) + "' box reaches past its container");
    }
    if (!visit(Box{type, data + pos + header_size, size_t(length) - header_size})) return;
    pos += size_t(length);
  }
}
