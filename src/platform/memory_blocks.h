// Large blocks of memory (bitmap pixels, packed undo copies) and what happens
// when they run out: an allocation that fails asks the low-memory handlers
// whether they could release enough to cover what is missing (the undo list's
// oldest copies); only then do they release it, and it is tried again.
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

// Allocates a block. While memory is short and the low-memory handlers
// together could release what is missing, they release it and the allocation
// is tried again; when they could not, std::bad_alloc is thrown at once and
// nothing has been released.
TMemoryBlock AllocateBlock(size_t bytes);
// Allocates a block without releasing anything: an empty block when memory is
// short.
TMemoryBlock TryAllocateBlock(size_t bytes);

// For allocators of their own (the window system's bitmaps), after an
// allocation of `bytes` failed: when this thread's low-memory handlers could
// together release that much, they release it (newest handler first) and the
// result is true, so the caller tries again; otherwise false, with nothing
// released.
bool ReleaseMemory(size_t bytes);

// A handler for as long as the object lives. `releasable` says how many bytes
// releasing everything it can would free; `release(bytes)` releases things
// until at least that many bytes are freed or nothing is left, and returns the
// bytes it freed. Handlers run only on the thread that registered them: other
// threads' allocations just fail.
class TLowMemoryHandler {
 public:
  TLowMemoryHandler(std::function<size_t()> releasable, std::function<size_t(size_t)> release);
  ~TLowMemoryHandler();
  TLowMemoryHandler(const TLowMemoryHandler&) = delete;
  TLowMemoryHandler& operator=(const TLowMemoryHandler&) = delete;

 private:
  friend bool ReleaseMemory(size_t bytes);
  std::function<size_t()> releasable_;
  std::function<size_t(size_t)> release_;
  std::thread::id thread_;
};

// For tests: the most bytes all blocks together may hold; an allocation past
// it fails as if memory had run out. SIZE_MAX (the default) means no limit.
void SetBlockMemoryLimit(size_t bytes);
// Bytes held in blocks now.
size_t BlockMemoryInUse();
