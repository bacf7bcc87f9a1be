// Running a decoder on fixture files and on damaged copies of them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "codecs/decoded_graphic.h"
#include "platform/files.h"
#include "platform/sysutils.h"
#include "support/fixtures.h"

inline DecodedImage DecodeBytes(DecodeFunction decode, const std::vector<uint8_t>& bytes,
                                const std::string& file_name = "") {
  return decode(bytes.data(), bytes.size(), file_name);
}

inline DecodedImage DecodeFixture(DecodeFunction decode, const std::string& relative) {
  const std::string path = Fixture(relative);
  return DecodeBytes(decode, ReadFileBytes(path), path);
}

// The decoder's message for these bytes, or "" when it reads them.
inline std::string DecodeError(DecodeFunction decode, const std::vector<uint8_t>& bytes,
                               const std::string& file_name = "") {
  try {
    DecodeBytes(decode, bytes, file_name);
  } catch (const Exception& e) {
    return e.Message();
  }
  return "";
}

// Cuts of the file at about `points` places, and copies with single bytes
// changed there, either decode or fail with an Exception (the sanitizers catch
// anything worse).
inline void ExpectDamageHandled(DecodeFunction decode, const std::vector<uint8_t>& bytes, size_t points = 97) {
  const size_t step = bytes.size() / points + 1;
  for (size_t cut = 0; cut < bytes.size(); cut += step) {
    std::vector<uint8_t> part(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut));
    DecodeError(decode, part);
  }
  for (size_t at = 0; at < bytes.size(); at += step) {
    for (uint8_t value : {uint8_t(0x00), uint8_t(0x7F), uint8_t(0xFF)}) {
      std::vector<uint8_t> changed = bytes;
      changed[at] = value;
      DecodeError(decode, changed);
    }
  }
}
