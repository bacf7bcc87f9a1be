// A temporary file that memory is moved to for a while and read back from.
// The system removes it when it closes, also when the process dies: deleted on
// close in the temporary folder on Windows, tmpfile() elsewhere.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/file_handle.h"

class TSpillFile {
 public:
  TSpillFile();
  // False when no such file could be made.
  bool Ok() const { return bool(file_); }
  // Appends the bytes; false when the file refuses them.
  bool Append(const void* bytes, size_t count);
  // Where the next bytes appended go.
  uint64_t Size() const { return size_; }
  // The bytes at `at`; false when they cannot be read.
  bool Read(uint64_t at, void* bytes, size_t count) const;

 private:
  FileHandle file_;
  uint64_t size_ = 0;
};
