// Large blocks of memory (bitmap pixels, packed undo copies) and what happens
// when they run out: before giving up, an allocation asks the low-memory
// handlers to release something they can spare (the undo list's oldest
// copies) and tries again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <thread>

// An owned block of bytes, not initialised.
class TMemoryBlock {
 public:
  TMemoryBlock() = default;
  TMemoryBlock(TMemoryBlock&& other) noexcept;
  TMemoryBlock& operator=(TMemoryBlock&& other) noexcept;
  ~TMemoryBlock();
  TMemoryBlock(const TMemoryBlock&) = delete;
  TMemoryBlock& operator=(const TMemoryBlock&) = delete;

  uint8_t* Data() const { return data_; }
  size_t Size() const { return size_; }
  // Keeps the first bytes and gives the rest back; the C library shrinks a
  // large block where it lies, so Data() mostly stays the same.
  void Shrink(size_t bytes);
  // False for a block that could not be had (a block of 0 bytes is true).
  explicit operator bool() const { return data_ != nullptr; }

 private:
  friend TMemoryBlock TryAllocateBlock(size_t bytes);
  void Free();
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

// Allocates a block; while memory is short the low-memory handlers release
// what they can and the allocation is tried again. Throws std::bad_alloc when
// nothing is left to release.
TMemoryBlock AllocateBlock(size_t bytes);
// Allocates a block without releasing anything: an empty block when memory is
// short.
TMemoryBlock TryAllocateBlock(size_t bytes);

// Asks the low-memory handlers, newest first, to release something; false when
// none could. For allocators of their own (the window system's bitmaps) that
// retry after it.
bool ReleaseMemory();

// A handler for as long as the object lives. The function releases one thing
// and returns true, or returns false when it has nothing left. Handlers run
// only on the thread that registered them: other threads' allocations just fail.
class TLowMemoryHandler {
 public:
  explicit TLowMemoryHandler(std::function<bool()> release);
  ~TLowMemoryHandler();
  TLowMemoryHandler(const TLowMemoryHandler&) = delete;
  TLowMemoryHandler& operator=(const TLowMemoryHandler&) = delete;

 private:
  friend bool ReleaseMemory();
  std::function<bool()> release_;
  std::thread::id thread_;
};

// For tests: the most bytes all blocks together may hold; an allocation past
// it fails as if memory had run out. SIZE_MAX (the default) means no limit.
void SetBlockMemoryLimit(size_t bytes);
// Bytes held in blocks now.
size_t BlockMemoryInUse();
