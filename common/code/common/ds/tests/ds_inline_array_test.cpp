// Inline arrays and the pool helpers: growth numbers, wrap-around of the slot
// ring, page addressing and the sort of order indices by key.
#include "common/ds/ds_inline_array.h"
#include "common/ds/ds_pool_helpers.h"

#include <gtest/gtest.h>

namespace {

TEST(DsInlineArray, GrowthFromInlineToHeap) {
  dsINLINE_ARRAY<int32_t, 8> a;
  a.Resize(8);
  for (int32_t i = 0; i < 8; ++i) a[i] = i * 10;
  EXPECT_TRUE(a.IsInline());
  a.Resize(9);
  EXPECT_FALSE(a.IsInline());
  EXPECT_EQ(a.Capacity(), 12);
  for (int32_t i = 0; i < 8; ++i) EXPECT_EQ(a[i], i * 10);  // carried over
  a.Resize(13);
  EXPECT_EQ(a.Capacity(), 18);
  a.Resize(2);
  EXPECT_EQ(a.Capacity(), 18);  // never shrinks
  EXPECT_FALSE(a.IsInline());
  a.Resize(100);
  EXPECT_EQ(a.Capacity(), 100);

  dsINLINE_ARRAY<int32_t, 256> big;
  big.SetCount(257);
  EXPECT_EQ(big.Capacity(), 384);
  dsINLINE_ARRAY<int32_t, 20> mid;
  mid.SetCount(21);
  EXPECT_EQ(mid.Capacity(), 30);
}

// The byte buffer of presence masks: 1,024 bytes in place, then at least
// 1,536 on the heap; Free goes back to the inline bytes.
TEST(DsInlineArray, ByteBufferStaysInlineUpTo1024AndResets) {
  dsINLINE_BUFFER b;
  b.Resize(1024);
  EXPECT_TRUE(b.IsInline());
  b[1023] = 7;
  b.Resize(1025);
  EXPECT_FALSE(b.IsInline());
  EXPECT_EQ(b.Capacity(), 1536);
  EXPECT_EQ(b[1023], 7);
  b.Free();
  EXPECT_TRUE(b.IsInline());
  EXPECT_EQ(b.Count(), 0);
  EXPECT_EQ(b.Capacity(), 1024);
}

TEST(DsPoolHelpers, ArenaRingAndPages) {
  dsBYTE_ARENA arena;
  EXPECT_EQ(arena.Alloc(10), 0);
  EXPECT_EQ(arena.capacity, 10);
  EXPECT_EQ(arena.Alloc(4), 10);
  EXPECT_EQ(arena.capacity, 20);
  EXPECT_EQ(arena.Alloc(30), 14);
  EXPECT_EQ(arena.capacity, 44);

  dsRING_ALLOCATOR ring;
  ring.Init(10);
  ring.head = 8;
  EXPECT_EQ(ring.Alloc(4), 8);
  EXPECT_EQ(ring.head, 2);
  EXPECT_EQ(ring.freeSlots, 6);
  EXPECT_EQ(ring.Alloc(7), -1);
  EXPECT_EQ(ring.head, 2);

  dsPAGED_ARRAY paged;
  paged.Reserve(2000);
  EXPECT_EQ(paged.pageCount, 2);
  EXPECT_EQ(paged.At(1024), paged.pages[1]);
  EXPECT_EQ(paged.At(1023), paged.pages[0] + 1023);
  *paged.At(1500) = 42;
  paged.Reserve(5000);  // pages already handed out stay where they are
  EXPECT_EQ(*paged.At(1500), 42u);
}

TEST(DsInlineArray, SortOrderByKey) {
  struct ENTRY {
    uint64_t id;
    char payload[44];
    int32_t order;
  };
  static_assert(sizeof(ENTRY) == 56);
  ENTRY entries[5] = {};
  uint64_t ids[5] = {50, 10, 0xFFFFFFFF00000000ull, 30, 20};
  for (int32_t i = 0; i < 5; ++i) {
    entries[i].id = ids[i];
    entries[i].order = i;
  }
  ENTRY *view = entries;
  int32_t count = 5;
  dsSortOrderByKey(view, count, &ENTRY::id, &ENTRY::order);
  EXPECT_EQ(view, nullptr);
  EXPECT_EQ(count, 0);
  int32_t expect[5] = {1, 4, 3, 0, 2};  // ids 10, 20, 30, 50, then the large unsigned id
  for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(entries[i].order, expect[i]) << i;
}

}  // namespace
