// Large blocks of memory (bitmap pixels, packed undo copies) and what happens
// when they run out: an allocation that fails asks the low-memory handlers
// whether they could release enough to cover what is missing (the undo list's
// oldest copies); only then do they release it, in one round that can be taken
// back, and it is tried once more. When that fails too, everything released
// is put back: a failure that releasing cannot cure (a handle quota, an
// address space too fragmented for one block) costs no undo copy.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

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
  size_t offset_ = 0;  // of data_ in what malloc gave
};

// Allocates a block. When memory is short and the low-memory handlers
// together could release what is missing, one release round makes the room
// and the allocation is tried once more; std::bad_alloc when it still fails,
// with everything released put back, or at once when the handlers could not
// cover it.
TMemoryBlock AllocateBlock(size_t bytes);
// Allocates a block without releasing anything: an empty block when memory is
// short.
TMemoryBlock TryAllocateBlock(size_t bytes);

// A block for `count` elements of `size` bytes at `alignment`, allocated as
// AllocateBlock does; std::bad_alloc when the bytes cannot be counted. The
// elements start at AlignedStart(block, alignment).
TMemoryBlock AllocateElements(size_t count, size_t size, size_t alignment);
void* AlignedStart(const TMemoryBlock& block, size_t alignment);

// Elements of a plain type in a block, not initialised: the large work
// buffers of decoders and the resampler, for which old undo copies make room
// as they do for pixels.
template <typename T>
class TBlockArray {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

 public:
  TBlockArray() = default;
  explicit TBlockArray(size_t count)
      : block_(AllocateElements(count, sizeof(T), alignof(T))),
        data_(static_cast<T*>(AlignedStart(block_, alignof(T)))),
        count_(count),
        capacity_(count) {}
  TBlockArray(TBlockArray&& other) noexcept { *this = std::move(other); }
  TBlockArray& operator=(TBlockArray&& other) noexcept {
    block_ = std::move(other.block_);
    data_ = std::exchange(other.data_, nullptr);
    count_ = std::exchange(other.count_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
    return *this;
  }

  T* data() const { return data_; }
  size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  T& operator[](size_t i) const { return data_[i]; }
  T* begin() const { return data_; }
  T* end() const { return data_ + count_; }

  // Keeps the first elements; added ones are not initialised. Growing past
  // the block moves them to one of at least twice the size.
  void Resize(size_t count) {
    if (count > capacity_) {
      TBlockArray larger(std::max(count, capacity_ <= SIZE_MAX / 2 ? 2 * capacity_ : count));
      if (count_) std::memcpy(static_cast<void*>(larger.data_), data_, count_ * sizeof(T));
      *this = std::move(larger);
    }
    count_ = count;
  }

 private:
  TMemoryBlock block_;
  T* data_ = nullptr;
  size_t count_ = 0;
  size_t capacity_ = 0;
};

// What a low-memory handler released in one round. Until the round ends it is
// set aside, not gone: the round calls `restore` to put all of it back when
// the allocation fails again (restore must not throw), and otherwise lets it
// go with this object.
struct TReleased {
  size_t freed = 0;
  std::function<void()> restore;
};

// One round of releasing, for an allocation of `bytes` that failed (blocks,
// and allocators of their own: the window system's bitmaps). When this
// thread's low-memory handlers could together release that much, they
// release it, newest handler first. The caller then tries once more and
// calls Keep() when that worked; otherwise the round puts everything back as
// it ends. While a round is open, allocations on its thread only try: putting
// things back never releases others.
class TReleaseRound {
 public:
  explicit TReleaseRound(size_t bytes);
  ~TReleaseRound();
  TReleaseRound(const TReleaseRound&) = delete;
  TReleaseRound& operator=(const TReleaseRound&) = delete;

  // Something was freed: trying again is worth it.
  bool Released() const { return freed_ > 0; }
  void Keep() { kept_ = true; }

 private:
  bool open_ = false, kept_ = false;
  size_t freed_ = 0;
  std::vector<TReleased> released_;
};

// A handler for as long as the object lives. `releasable` says how many bytes
// releasing everything it can would free; `release(bytes)` releases things
// until at least that many bytes are freed or nothing is left, and says what
// it freed and how to put it back; neither throws. Handlers run only on the thread that
// registered them: other threads' allocations just fail.
class TLowMemoryHandler {
 public:
  TLowMemoryHandler(std::function<size_t()> releasable, std::function<TReleased(size_t)> release);
  ~TLowMemoryHandler();
  TLowMemoryHandler(const TLowMemoryHandler&) = delete;
  TLowMemoryHandler& operator=(const TLowMemoryHandler&) = delete;

 private:
  friend class TReleaseRound;
  std::function<size_t()> releasable_;
  std::function<TReleased(size_t)> release_;
  std::thread::id thread_;
};

// For tests: the most bytes all blocks together may hold; an allocation past
// it fails as if memory had run out. SIZE_MAX (the default) means no limit.
void SetBlockMemoryLimit(size_t bytes);
// For tests: the largest block an allocation can get, as in an address space
// too fragmented for more, however much is released. SIZE_MAX: no limit.
void SetLargestBlock(size_t bytes);
// Bytes held in blocks now.
size_t BlockMemoryInUse();
