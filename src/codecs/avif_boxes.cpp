#include "codecs/avif_boxes.h"

#include "codecs/image_error.h"

std::string FourccText(uint32_t code) {
  std::string text;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const char c = char((code >> shift) & 0xFF);
    text += c >= 0x20 && c < 0x7F ? c : '?';
  }
  return text;
}

void FailAvif(const std::string& what) { FailImage("AVIF", what); }

const uint8_t* BoxFields::Take(size_t n) {
  if (n > Remaining()) FailAvif("the '" + FourccText(box_.type) + "' box is cut short");
  const uint8_t* p = box_.payload + pos_;
  pos_ += n;
  return p;
}

uint16_t BoxFields::U16() {
  const uint8_t* p = Take(2);
  return uint16_t((p[0] << 8) | p[1]);
}

uint32_t BoxFields::U32() {
  const uint8_t* p = Take(4);
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

uint64_t BoxFields::U64() {
  const uint64_t high = U32();
  return (high << 32) | U32();
}

uint64_t BoxFields::Sized(unsigned bytes) {
  switch (bytes) {
    case 0: return 0;
    case 1: return U8();
    case 2: return U16();
    case 4: return U32();
    case 8: return U64();
    default: FailAvif("a field of " + std::to_string(bytes) + " bytes in the '" + FourccText(box_.type) + "' box");
  }
}

uint8_t BoxFields::FullBoxVersion(uint32_t* flags) {
  const uint32_t word = U32();
  if (flags) *flags = word & 0xFFFFFF;
  return uint8_t(word >> 24);
}

std::string BoxFields::String(size_t longest) {
  std::string text;
  while (Remaining() > 0 && text.size() < longest) {
    const char c = char(U8());
    if (c == 0) break;
    text += c;
  }
  return text;
}

Av1Config ReadAv1Config(const Box& box) {
  BoxFields f(box);
  if (f.U8() != 0x81) FailAvif("an AV1 codec configuration of an unknown version");
  f.U8();  // profile and level
  const uint8_t bits = f.U8();
  Av1Config config;
  config.depth = bits & 0x40 ? (bits & 0x20 ? 12 : 10) : 8;
  config.monochrome = (bits & 0x10) != 0;
  config.subsampling_x = (bits >> 3) & 1;
  config.subsampling_y = (bits >> 2) & 1;
  return config;
}

bool ReadNclx(const Box& box, Nclx& nclx) {
  BoxFields f(box);
  if (f.U32() != Fourcc("nclx")) return false;
  nclx.primaries = f.U16();
  nclx.transfer = f.U16();
  nclx.matrix = f.U16();
  nclx.full_range = (f.U8() & 0x80) != 0;
  return true;
}

namespace {

constexpr char kAlphaUrn[] = "urn:mpeg:mpegB:cicp:systems:auxiliary:alpha";
constexpr char kHevcAlphaUrn[] = "urn:mpeg:hevc:2015:auxid:1";

}  // namespace

std::string ReadAuxType(const Box& box) {
  BoxFields f(box);
  f.FullBoxVersion();
  return f.String(sizeof kAlphaUrn);  // one character more than the longest known: a longer name stays longer
}

bool IsAlphaUrn(const std::string& urn) { return urn == kAlphaUrn || urn == kHevcAlphaUrn; }
