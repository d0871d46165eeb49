#include "common/ap/threads/ap_atomic.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

TEST(ApAtomic, CountsFromManyThreadsAndCompareExchangeReportsSeenValue) {
  volatile int32_t counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 10000; ++i) apAtomicIncrement(&counter);
    });
  for (auto &t : threads) t.join();
  EXPECT_EQ(counter, 80000);
  EXPECT_EQ(apAtomicDecrement(&counter), 79999);
  EXPECT_EQ(apAtomicCompareExchange(&counter, 5, 1), 79999);  // no swap
  EXPECT_EQ(counter, 79999);
  EXPECT_EQ(apAtomicCompareExchange(&counter, 5, 79999), 79999);
  EXPECT_EQ(counter, 5);
}
