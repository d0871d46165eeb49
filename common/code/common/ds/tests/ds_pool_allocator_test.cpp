// The small-block pool: block sizes, page order, the fullest-page rule, the
// release check and the shared instance under several threads.
#include "common/ds/ds_pool_allocator.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

TEST(DsPool, BlockSizesRoundUpToTheAlignment) {
  const struct {
    int32_t size, alignment, block;
  } cases[] = {{12, 8, 16}, {12, 4, 12}, {5, 8, 8}, {1, 1, 8}, {16, 16, 16}, {17, 16, 32}, {24, 8, 24}};
  for (const auto &c : cases) EXPECT_EQ(dsPOOL_ALLOCATOR::BlockSize(c.size, c.alignment), c.block) << c.size;

  dsPOOL_ALLOCATOR pool;
  void *a = pool.Alloc(12, 8);
  void *b = pool.Alloc(16, 8);  // same class
  EXPECT_EQ(pool.Classes().Length(), 1);
  EXPECT_EQ(static_cast<char *>(b) - static_cast<char *>(a), 16);
  void *c = pool.Alloc(12, 4);
  EXPECT_EQ(pool.Classes().Length(), 2);
  EXPECT_EQ(pool.Classes()[1].blockSize, 12);
  EXPECT_TRUE(pool.Owns(c, 12, 4));
  EXPECT_FALSE(pool.Owns(c, 16, 8));
  pool.Free(a, 12, 8);
  pool.Free(b, 16, 8);
  pool.Free(c, 12, 4);
}

TEST(DsPool, PagesFillInOrderAndMoveBetweenOpenAndFull) {
  dsPOOL_ALLOCATOR pool;
  EXPECT_EQ(pool.GetTotalBytes(), 0);
  std::vector<char *> blocks;
  for (int i = 0; i < 4096; ++i) blocks.push_back(static_cast<char *>(pool.Alloc(16, 8)));
  const auto &cls = pool.Classes()[0];
  EXPECT_EQ(cls.blocksPerPage, 4096);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(blocks[0]) % 16, 0u);
  for (int i = 1; i < 4096; ++i) ASSERT_EQ(blocks[i] - blocks[i - 1], 16);  // ascending in one page
  EXPECT_EQ(cls.openPages.Length(), 0);
  EXPECT_EQ(cls.fullPages.Length(), 1);
  EXPECT_EQ(pool.GetTotalBytes(), 65536);

  char *next = static_cast<char *>(pool.Alloc(16, 8));  // a second page
  EXPECT_EQ(pool.GetTotalBytes(), 2 * 65536);
  EXPECT_FALSE(next >= blocks[0] && next < blocks[0] + 65536);

  // One block back to the full page: it reopens, has fewer free blocks than
  // the second page, so it serves the next allocation with that very block.
  pool.Free(blocks[100], 16, 8);
  EXPECT_EQ(cls.fullPages.Length(), 0);
  EXPECT_EQ(cls.openPages.Length(), 2);
  EXPECT_EQ(pool.Alloc(16, 8), blocks[100]);
  EXPECT_EQ(cls.usedBlocks, 4097);

  for (char *b : blocks) pool.Free(b, 16, 8);
  pool.Free(next, 16, 8);
  EXPECT_EQ(cls.usedBlocks, 0);
}

TEST(DsPool, ReleaseCheckGivesBackAWhollyFreePage) {
  // One open page and no full page: freeing everything keeps the page.
  {
    dsPOOL_ALLOCATOR pool;
    std::vector<void *> blocks;
    for (int i = 0; i < 10; ++i) blocks.push_back(pool.Alloc(16, 8));
    for (void *b : blocks) pool.Free(b, 16, 8);
    EXPECT_EQ(pool.GetTotalBytes(), 65536);
  }
  // Two open pages with 100 blocks in use in one: the free that empties the
  // other releases it.
  dsPOOL_ALLOCATOR pool;
  std::vector<void *> first, second;
  for (int i = 0; i < 4096; ++i) first.push_back(pool.Alloc(16, 8));
  for (int i = 0; i < 10; ++i) second.push_back(pool.Alloc(16, 8));
  for (int i = 100; i < 4096; ++i) pool.Free(first[i], 16, 8);
  EXPECT_EQ(pool.GetTotalBytes(), 2 * 65536);
  for (size_t i = 0; i + 1 < second.size(); ++i) pool.Free(second[i], 16, 8);
  EXPECT_EQ(pool.GetTotalBytes(), 2 * 65536);
  pool.Free(second.back(), 16, 8);
  EXPECT_EQ(pool.GetTotalBytes(), 65536);
  EXPECT_EQ(pool.Classes()[0].freeBlocks, 4096 - 100);
  for (int i = 0; i < 100; ++i) pool.Free(first[i], 16, 8);
}

TEST(DsPool, ForeignAndOversizedBlocks) {
  dsPOOL_ALLOCATOR pool;
  void *a = pool.Alloc(32, 8);
  int local = 0;
  pool.Free(&local, 32, 8);  // held by no page: refused, nothing handed out twice
  pool.Free(&local, 48, 8);  // no such class
  std::set<void *> seen;
  for (int i = 0; i < 3000; ++i) EXPECT_TRUE(seen.insert(pool.Alloc(32, 8)).second);
  EXPECT_EQ(seen.count(&local), 0u);
  // Larger than a page: served by the heap, still aligned and freed through the pool.
  void *big = pool.Alloc(70000, 16);
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(big) % 16, 0u);
  EXPECT_FALSE(pool.Owns(big, 70000, 16));
  pool.Free(big, 70000, 16);
  pool.Free(a, 32, 8);
  for (void *b : seen) pool.Free(b, 32, 8);
}

TEST(DsPool, SharedPoolServesManyThreads) {
  dsPOOL_ALLOCATOR &pool = dsSharedPool();
  EXPECT_EQ(&pool, &dsSharedPool());
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&pool, t] {
      std::vector<uint64_t *> mine;
      for (int round = 0; round < 20; ++round) {
        for (int i = 0; i < 500; ++i) {
          auto *p = static_cast<uint64_t *>(pool.Alloc(16, 8));
          p[0] = uint64_t(t) << 32 | uint32_t(i);
          p[1] = ~p[0];
          mine.push_back(p);
        }
        for (uint64_t *p : mine) {
          ASSERT_EQ(p[1], ~p[0]);
          ASSERT_EQ(p[0] >> 32, uint64_t(t));
          pool.Free(p, 16, 8);
        }
        mine.clear();
      }
    });
  for (auto &t : threads) t.join();
}
