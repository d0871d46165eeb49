// Objects reachable only through engine-heap blocks are not leaks: in
// sanitizer builds the leak checker, which runs when this program exits,
// must look into the heap spaces' regions (ordinary builds have no checker,
// and the test then only shows that the block keeps its contents).
#include "common/ap/memory/allocator/ap_dlalloc.h"

#include <gtest/gtest.h>

namespace {
// Held for the whole process in an apMalloc block only.
void **g_holder;
}  // namespace

TEST(ApLeakRoots, ObjectsHeldOnlyThroughHeapBlocksAreReachable) {
  g_holder = static_cast<void **>(apMalloc(5 * sizeof(void *)));
  for (int i = 0; i < 4; ++i) g_holder[i] = new int(i);
  // A large block lives in a region of its own.
  void **big = static_cast<void **>(apMalloc(1 << 20));
  big[1000] = new int(42);
  g_holder[4] = big;
  EXPECT_EQ(*static_cast<int *>(static_cast<void **>(g_holder[4])[1000]), 42);
  EXPECT_EQ(*static_cast<int *>(g_holder[2]), 2);
}
