// Splitting a pixel loop over the machine's two cores.
#pragma once

#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

// Whether pixel loops may use a second thread: on unless a benchmark turns it
// off to time one thread's work.
inline bool& TwoThreadsAllowed() {
  static bool allowed = true;
  return allowed;
}

// Runs work(begin, end) over [0, count): as two halves on two threads when
// worth_it and the machine has a second core, else at once. The halves must
// write disjoint memory, so the result never depends on the split. A thread
// that cannot be started is no error: its half then runs here after the first.
template <typename Work>
void InTwoHalves(int count, bool worth_it, Work&& work) {
  if (!worth_it || !TwoThreadsAllowed() || count < 2 || std::thread::hardware_concurrency() < 2) {
    work(0, count);
    return;
  }
  const int half = count / 2;
  std::exception_ptr error;
  std::thread other;
  try {
    other = std::thread([&] {
      try {
        work(half, count);
      } catch (...) {
        error = std::current_exception();
      }
    });
  } catch (const std::system_error&) {
    work(0, half);
    work(half, count);
    return;
  }
  try {
    work(0, half);
  } catch (...) {
    other.join();
    throw;
  }
  other.join();
  if (error) std::rethrow_exception(error);
}

// Runs make(i) for i from 0 to count - 1 on a second thread and, on this one,
// use(i) for each i once make(i) is done, in order: two stages of work on a
// stream of rows. make runs at most `ahead` items before use, so the two may
// share a ring of that many buffers. Without a second thread (worth_it false,
// one core, or no thread to be had) each item is made and used in turn. An
// error of either stage stops both and is passed on.
template <typename Make, typename Use>
void Pipelined(int count, int ahead, bool worth_it, Make&& make, Use&& use) {
  auto one_by_one = [&] {
    for (int i = 0; i < count; ++i) {
      make(i);
      use(i);
    }
  };
  if (!worth_it || !TwoThreadsAllowed() || count < 2 || std::thread::hardware_concurrency() < 2) return one_by_one();
  std::mutex mutex;
  std::condition_variable changed;
  int made = 0, used = 0;
  bool stop = false;
  std::exception_ptr error;
  std::thread maker;
  try {
    maker = std::thread([&] {
      try {
        for (int i = 0; i < count; ++i) {
          {
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait(lock, [&] { return stop || i - used < ahead; });
            if (stop) return;
          }
          make(i);
          std::lock_guard<std::mutex> lock(mutex);
          made = i + 1;
          changed.notify_all();
        }
      } catch (...) {
        std::lock_guard<std::mutex> lock(mutex);
        error = std::current_exception();
        changed.notify_all();
      }
    });
  } catch (const std::system_error&) {
    return one_by_one();
  }
  auto finish = [&] {
    {
      std::lock_guard<std::mutex> lock(mutex);
      stop = true;
      changed.notify_all();
    }
    maker.join();
  };
  try {
    for (int i = 0; i < count; ++i) {
      {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return made > i || error; });
        if (made <= i) break;  // the maker failed before this item
      }
      use(i);
      std::lock_guard<std::mutex> lock(mutex);
      used = i + 1;
      changed.notify_all();
    }
  } catch (...) {
    finish();
    throw;
  }
  finish();
  if (error) std::rethrow_exception(error);
}

// Pixel work below this many bytes is not worth a thread.
constexpr size_t kTwoThreadBytes = size_t(1) << 20;
