// The two-thread helpers: every item done once, in order, and an error of
// either side stopping both without a hang.
#include "platform/two_threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

TEST(Pipelined, UsesEveryItemInOrderAfterItIsMadeThroughARing) {
  for (bool threads : {true, false}) {
    constexpr int kRing = 3, kCount = 5000;
    int ring[kRing] = {};
    std::vector<int> used;
    Pipelined(
        kCount, kRing, threads, [&](int i) { ring[i % kRing] = i * 7; },
        [&](int i) {
          used.push_back(ring[i % kRing] / 7);
          ring[i % kRing] = -1;  // a slot made again before it was used would show
        });
    ASSERT_EQ(used.size(), size_t(kCount));
    for (int i = 0; i < kCount; ++i) ASSERT_EQ(used[size_t(i)], i) << threads;
  }
}

TEST(Pipelined, AnErrorOnEitherSideStopsBothAndIsPassedOn) {
  for (bool in_make : {true, false}) {
    std::atomic<int> made{0};
    int used = 0;
    try {
      Pipelined(
          1000, 4, true,
          [&](int i) {
            if (in_make && i == 500) throw std::runtime_error("make");
            ++made;
          },
          [&](int i) {
            if (!in_make && i == 300) throw std::runtime_error("use");
            ++used;
          });
      FAIL() << "no error";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), in_make ? "make" : "use");
    }
    EXPECT_EQ(used, in_make ? 500 : 300);
    EXPECT_LE(made.load(), in_make ? 500 : 300 + 4);
  }
}
