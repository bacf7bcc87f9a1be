#include "platform/memory_blocks.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>
#include <vector>

namespace {

std::atomic<size_t> g_in_use{0};
std::atomic<size_t> g_limit{SIZE_MAX};

struct THandlers {
  std::mutex lock;
  std::vector<TLowMemoryHandler*> list;  // oldest first
};
THandlers& Handlers() {
  static THandlers handlers;
  return handlers;
}

}  // namespace

TMemoryBlock::TMemoryBlock(TMemoryBlock&& other) noexcept : data_(other.data_), size_(other.size_) {
  other.data_ = nullptr;
  other.size_ = 0;
}

TMemoryBlock& TMemoryBlock::operator=(TMemoryBlock&& other) noexcept {
  if (this != &other) {
    Free();
    data_ = other.data_;
    size_ = other.size_;
    other.data_ = nullptr;
    other.size_ = 0;
  }
  return *this;
}

TMemoryBlock::~TMemoryBlock() { Free(); }

void TMemoryBlock::Free() {
  if (!data_) return;
  std::free(data_);
  g_in_use -= size_;
  data_ = nullptr;
  size_ = 0;
}

void TMemoryBlock::Shrink(size_t bytes) {
  if (!data_ || bytes == 0 || bytes >= size_) return;
  if (void* kept = std::realloc(data_, bytes)) {
    data_ = static_cast<uint8_t*>(kept);
    g_in_use -= size_ - bytes;
    size_ = bytes;
  }
}

TMemoryBlock TryAllocateBlock(size_t bytes) {
  TMemoryBlock block;
  const size_t before = g_in_use.fetch_add(bytes);
  if (before + bytes < before || before + bytes > g_limit) {
    g_in_use -= bytes;
    return block;
  }
  block.data_ = static_cast<uint8_t*>(std::malloc(bytes ? bytes : 1));  // malloc, so that Shrink can realloc
  if (!block.data_) {
    g_in_use -= bytes;
    return block;
  }
  block.size_ = bytes;
  return block;
}

TMemoryBlock AllocateBlock(size_t bytes) {
  for (;;) {
    TMemoryBlock block = TryAllocateBlock(bytes);
    if (block) return block;
    // Past the limit, exactly what is over it is missing; when the C library
    // refused, the whole request.
    const size_t in_use = g_in_use, limit = g_limit;
    const bool over_limit = in_use <= SIZE_MAX - bytes && in_use + bytes > limit;
    if (!ReleaseMemory(std::max<size_t>(1, over_limit ? in_use + bytes - limit : bytes))) throw std::bad_alloc();
  }
}

bool ReleaseMemory(size_t bytes) {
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
  if (releasable < bytes) return false;
  size_t freed = 0;
  for (auto it = handlers.rbegin(); it != handlers.rend() && freed < bytes; ++it)
    freed += (*it)->release_(bytes - freed);
  return freed > 0;
}

TLowMemoryHandler::TLowMemoryHandler(std::function<size_t()> releasable, std::function<size_t(size_t)> release)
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

size_t BlockMemoryInUse() { return g_in_use; }
