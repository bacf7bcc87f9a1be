// Splitting a pixel loop over the machine's two cores.
#pragma once

#include <exception>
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

// Pixel work below this many bytes is not worth a thread.
constexpr size_t kTwoThreadBytes = size_t(1) << 20;
