#include "platform/spill_file.h"

TSpillFile::TSpillFile() : file_(CreateTemporaryFile()) {}

bool TSpillFile::Append(const void* bytes, size_t count) {
  if (!Ok() || !SeekTo(file_, size_) || !WriteWhole(file_, static_cast<const uint8_t*>(bytes), count)) return false;
  size_ += count;
  return true;
}

bool TSpillFile::Read(uint64_t at, void* bytes, size_t count) const {
  return Ok() && SeekTo(file_, at) && ReadWhole(file_, static_cast<uint8_t*>(bytes), count);
}
