// Weak references: shared proxies from the shared pool, death of the object
// before and after its observers, arrays of weak pointers.
#include <gtest/gtest.h>

#include "common/ds/ds_pool_allocator.h"
#include "common/ds/ds_weak_ref.h"

namespace {

struct Thing : dsWEAK_TARGET {
  int value = 7;
};

// Proxies in use in the shared pool's 16-byte class.
int32_t ProxiesInUse() {
  int32_t size = dsPOOL_ALLOCATOR::BlockSize(16, 8);
  for (const dsPOOL_ALLOCATOR::SIZE_CLASS &c : dsSharedPool().Classes())
    if (c.blockSize == size) return c.usedBlocks;
  return 0;
}

TEST(DsWeakRef, PointersShareOneProxyAndSetIsIdempotent) {
  int32_t before = ProxiesInUse();
  Thing *t = new Thing;
  {
    dsWEAK_PTR<Thing> a(t), b;
    b.Set(t);
    ASSERT_EQ(a.Proxy(), b.Proxy());
    EXPECT_EQ(a.Proxy()->count, 3);
    b.Set(t);
    EXPECT_EQ(a.Proxy()->count, 3);
    EXPECT_EQ(b.Get()->value, 7);
    EXPECT_EQ(ProxiesInUse(), before + 1);

    b.Set(nullptr);
    EXPECT_EQ(b.Get(), nullptr);
    EXPECT_EQ(a.Proxy()->count, 2);
  }
  // Every observer gone: the proxy waits with the object's share for reuse.
  EXPECT_EQ(ProxiesInUse(), before + 1);
  dsWEAK_PTR<Thing> again(t);
  EXPECT_EQ(again.Proxy()->count, 2);
  again.Reset();
  delete t;
  EXPECT_EQ(ProxiesInUse(), before);
}

TEST(DsWeakRef, ObjectDyingFirstLeavesNullPointersUntilTheLastGoes) {
  int32_t before = ProxiesInUse();
  Thing *t = new Thing;
  dsWEAK_PTR<Thing> a(t);
  dsWEAK_PTR<Thing> b = a;
  delete t;
  EXPECT_EQ(a.Get(), nullptr);
  EXPECT_EQ(b.Get(), nullptr);
  EXPECT_EQ(ProxiesInUse(), before + 1);
  a.Reset();
  EXPECT_EQ(ProxiesInUse(), before + 1);
  b.Reset();
  EXPECT_EQ(ProxiesInUse(), before);

  Thing *unobserved = new Thing;
  delete unobserved;
  EXPECT_EQ(ProxiesInUse(), before);
}

TEST(DsWeakRef, ArraysReleaseTheirShares) {
  Thing t;
  dsWEAK_PTR<Thing> p(&t);
  dsWEAK_PTR_ARRAY<Thing> arr;
  arr.Add(p);
  arr.Add(p);
  EXPECT_EQ(p.Proxy()->count, 4);
  arr.Clear();
  EXPECT_EQ(p.Proxy()->count, 2);
  EXPECT_GT(arr.Capacity(), 0);
  arr.Add(p);
  arr.Free();
  EXPECT_EQ(p.Proxy()->count, 2);
  EXPECT_EQ(arr.Capacity(), 0);

  // A copied object starts without observers.
  Thing copy = t;
  EXPECT_EQ(copy.WeakSlot(), nullptr);
}

}  // namespace
