#include "platform/memory_blocks.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>
#include <vector>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace {

std::atomic<size_t> g_in_use{0};
std::atomic<size_t> g_limit{SIZE_MAX};
std::atomic<size_t> g_largest{SIZE_MAX};
// A release round is open on this thread.
thread_local bool t_round_open = false;

struct THandlers {
  std::mutex lock;
  std::vector<TLowMemoryHandler*> list;  // oldest first
};
THandlers& Handlers() {
  static THandlers handlers;
  return handlers;
}

// Large blocks (a picture's pixels, a file read whole) are written through
// at once after they are made. On Linux their first touch costs a page fault
// every 4 KB, which takes longer than writing the page; in pages of 2 MB the
// same block faults a few times. The block starts on such a page, inside a
// larger malloc block (the C library keeps that one for the next block of the
// size, as it keeps any other); its last large page, only partly used, is
// asked for when it holds at most an eighth of the block more than the block
// needs. Returns the offset of the block in what malloc gave.
size_t AllocateLarge(size_t bytes, uint8_t*& base) {
#ifdef __linux__
  constexpr size_t kLargePage = size_t(2) << 20;
  size_t large = bytes / kLargePage * kLargePage;
  if (large < bytes && bytes <= SIZE_MAX - kLargePage && large + kLargePage - bytes <= bytes / 8) large += kLargePage;
  if (large > 0 && std::max(bytes, large) <= SIZE_MAX - kLargePage) {
    base = static_cast<uint8_t*>(std::malloc(std::max(bytes, large) + kLargePage));
    if (!base) return 0;
    const auto start = reinterpret_cast<uintptr_t>(base);
    const size_t offset = ((start + kLargePage - 1) & ~uintptr_t(kLargePage - 1)) - start;
    madvise(base + offset, large, MADV_HUGEPAGE);  // only advice: refused, the block has pages of 4 KB
    return offset;
  }
#endif
  base = static_cast<uint8_t*>(std::malloc(bytes ? bytes : 1));  // malloc, so that Shrink can realloc
  return 0;
}

}  // namespace

TMemoryBlock::TMemoryBlock(TMemoryBlock&& other) noexcept
    : data_(other.data_), size_(other.size_), offset_(other.offset_) {
  other.data_ = nullptr;
  other.size_ = 0;
  other.offset_ = 0;
}

TMemoryBlock& TMemoryBlock::operator=(TMemoryBlock&& other) noexcept {
  if (this != &other) {
    Free();
    data_ = other.data_;
    size_ = other.size_;
    offset_ = other.offset_;
    other.data_ = nullptr;
    other.size_ = 0;
    other.offset_ = 0;
  }
  return *this;
}

TMemoryBlock::~TMemoryBlock() { Free(); }

void TMemoryBlock::Free() {
  if (!data_) return;
  std::free(data_ - offset_);
  g_in_use -= size_;
  data_ = nullptr;
  size_ = 0;
  offset_ = 0;
}

void TMemoryBlock::Shrink(size_t bytes) {
  if (!data_ || bytes == 0 || bytes >= size_) return;
  if (void* kept = std::realloc(data_ - offset_, offset_ + bytes)) {
    data_ = static_cast<uint8_t*>(kept) + offset_;
    g_in_use -= size_ - bytes;
    size_ = bytes;
  }
}

TMemoryBlock TryAllocateBlock(size_t bytes) {
  TMemoryBlock block;
  const size_t before = g_in_use.fetch_add(bytes);
  if (before + bytes < before || before + bytes > g_limit || bytes > g_largest) {
    g_in_use -= bytes;
    return block;
  }
  uint8_t* base = nullptr;
  block.offset_ = AllocateLarge(bytes, base);
  block.data_ = base ? base + block.offset_ : nullptr;
  if (!block.data_) {
    g_in_use -= bytes;
    return block;
  }
  block.size_ = bytes;
  return block;
}

TMemoryBlock AllocateBlock(size_t bytes) {
  TMemoryBlock block = TryAllocateBlock(bytes);
  if (block) return block;
  // Past the limit, exactly what is over it is missing; when the C library
  // refused, the whole request.
  const size_t in_use = g_in_use, limit = g_limit;
  const bool over_limit = in_use <= SIZE_MAX - bytes && in_use + bytes > limit;
  TReleaseRound round(std::max<size_t>(1, over_limit ? in_use + bytes - limit : bytes));
  if (round.Released()) block = TryAllocateBlock(bytes);
  if (!block) throw std::bad_alloc();
  round.Keep();
  return block;
}

namespace {
// What malloc promises on every build we make (32-bit Windows gives 8).
constexpr size_t kMallocAlignment = 8;
}  // namespace

TMemoryBlock AllocateElements(size_t count, size_t size, size_t alignment) {
  const size_t slack = alignment > kMallocAlignment ? alignment - 1 : 0;
  if (size != 0 && count > (SIZE_MAX - slack) / size) throw std::bad_alloc();
  return AllocateBlock(count * size + slack);
}

void* AlignedStart(const TMemoryBlock& block, size_t alignment) {
  const uintptr_t start = reinterpret_cast<uintptr_t>(block.Data());
  return reinterpret_cast<void*>((start + alignment - 1) & ~uintptr_t(alignment - 1));
}

TReleaseRound::TReleaseRound(size_t bytes) {
  if (t_round_open) return;
  std::vector<TLowMemoryHandler*> handlers;
  {
    std::lock_guard<std::mutex> guard(Handlers().lock);
    handlers = Handlers().list;
  }
  const std::thread::id self = std::this_thread::get_id();
  handlers.erase(std::remove_if(handlers.begin(), handlers.end(), [&](auto* h) { return h->thread_ != self; }),
                 handlers.end());
  // Nothing goes unless all of it together covers the request: a history
  // given up for an allocation that fails anyway would be lost for nothing.
  size_t releasable = 0;
  for (TLowMemoryHandler* h : handlers) releasable += std::min(h->releasable_(), SIZE_MAX - releasable);
  if (releasable < bytes) return;
  released_.reserve(handlers.size());
  open_ = t_round_open = true;
  for (auto it = handlers.rbegin(); it != handlers.rend() && freed_ < bytes; ++it) {
    released_.push_back((*it)->release_(bytes - freed_));
    freed_ += released_.back().freed;
  }
}

TReleaseRound::~TReleaseRound() {
  if (!kept_)
    for (auto it = released_.rbegin(); it != released_.rend(); ++it)
      if (it->restore) it->restore();
  released_.clear();
  if (open_) t_round_open = false;
}

TLowMemoryHandler::TLowMemoryHandler(std::function<size_t()> releasable, std::function<TReleased(size_t)> release)
    : releasable_(std::move(releasable)), release_(std::move(release)), thread_(std::this_thread::get_id()) {
  std::lock_guard<std::mutex> guard(Handlers().lock);
  Handlers().list.push_back(this);
}

TLowMemoryHandler::~TLowMemoryHandler() {
  std::lock_guard<std::mutex> guard(Handlers().lock);
  auto& list = Handlers().list;
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

void SetBlockMemoryLimit(size_t bytes) { g_limit = bytes; }

void SetLargestBlock(size_t bytes) { g_largest = bytes; }

size_t BlockMemoryInUse() { return g_in_use; }
