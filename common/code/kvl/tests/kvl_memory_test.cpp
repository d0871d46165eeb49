// Script memory: the bucketed allocator (size classes by key, header words,
// pages, statistics, over-aligned and refused requests, threads), the choice
// of the default allocator at the script system's start, and object pools
// (growth, the size bound and its overflow report, attaching to classes).
#include <algorithm>
#include <cstring>
#include <thread>
#include <vector>

#include "common/ap/config/ap_config.h"
#include "common/ds/ds_json.h"
#include "kvl/runtime/config/kvl_cfg_vars.h"
#include "kvl/runtime/memory/kvl_bucketed_allocator.h"
#include "kvl/runtime/memory/kvl_object_pool.h"
#include "kvl_test_util.h"

namespace {

using BUCKETED = kvlBUCKETED_ALLOCATOR;

uint64_t BucketInUse(const BUCKETED &a, int32_t i) { return a.GetBucket(i).bytesInUse; }

// ---------------------------------------------------------------------------
// Bucketed allocator
// ---------------------------------------------------------------------------

TEST(KvlBucketedAllocator, StartsWithOnePagePerBucketAndNothingInUse) {
  BUCKETED a;
  EXPECT_EQ(a.ComputeReserved(), 327680u);
  EXPECT_EQ(a.ComputeInUse(), 0u);
  EXPECT_EQ(a.GetTotalReserved(), 0u);  // refreshed by the first Alloc only
  const int32_t alignments[] = {128, 256, 256, 512, 512};
  for (int32_t i = 0; i < BUCKETED::kBucketCount; ++i) {
    ASSERT_EQ(a.GetBucket(i).pages.Length(), 1);
    EXPECT_EQ(a.GetBucket(i).pages[0].alignment, alignments[i]);
    EXPECT_EQ(a.GetBucket(i).pages[0].size, 65536);
  }
  void *p = a.Alloc(8, 8);
  EXPECT_EQ(a.GetTotalReserved(), 327680u);
  EXPECT_EQ(a.GetTotalInUse(), 0u);  // the state before the request
  a.Free(p);
}

TEST(KvlBucketedAllocator, KeyChoosesTheBucketAndTheHeaderRecordsSizeAndAlignment) {
  struct CASE {
    int32_t size, alignment;
    int32_t bucket;  // -1: the engine heap
    uint32_t headerSize, headerAlign;
  };
  const CASE cases[] = {
      {120, 4, 0, 30, 0},   // key 128
      {121, 4, 1, 31, 0},   // rounded to 124: key 132
      {100, 16, 0, 25, 3},  // key 120
      {120, 8, 1, 30, 1},   // key 132
      {116, 8, 0, 29, 1},   // key 128
      {180, 8, 1, 45, 1},   // key 192
      {184, 8, 2, 46, 1},   // key 196
      {244, 8, 2, 61, 1},   // key 256
      {248, 8, 3, 62, 1},   // key 260
      {308, 8, 3, 77, 1},   // key 320
      {312, 8, 4, 78, 1},   // key 324
      {500, 8, 4, 125, 1},  // key 512
      {504, 8, -1, 126, 1}, // key 516
      {400, 64, 4, 100, 15},
      {448, 64, -1, 112, 15},
  };
  for (const CASE &c : cases) {
    BUCKETED a;
    char *p = static_cast<char *>(a.Alloc(c.size, c.alignment));
    ASSERT_NE(p, nullptr);
    const uint32_t header = BUCKETED::ReadHeader(p);
    EXPECT_EQ(header & 0xFFFFFFu, c.headerSize) << c.size << "/" << c.alignment;
    EXPECT_EQ(header >> 24, c.headerAlign) << c.size << "/" << c.alignment;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % uint32_t(c.alignment), 0u);
    std::memset(p, 0xAB, size_t(c.size));  // the whole request is usable
    for (int32_t i = 0; i < BUCKETED::kBucketCount; ++i)
      EXPECT_EQ(BucketInUse(a, i), i == c.bucket ? uint64_t(BUCKETED::kBlockSizes[i]) : 0u) << c.size;
    const uint64_t room = uint64_t(c.alignment < 4 ? 4 : c.alignment);
    EXPECT_EQ(a.GetLargeBytes(), c.bucket < 0 ? uint64_t(c.headerSize) * 4u + room : 0u) << c.size;
    if (c.bucket >= 0) {
      // The block starts `room` bytes before the pointer, on a 64-byte boundary.
      EXPECT_EQ((reinterpret_cast<uintptr_t>(p) - room) % 64u, 0u);
    }
    a.Free(p);
    EXPECT_EQ(a.ComputeInUse(), 0u) << c.size;
  }
  EXPECT_EQ(BUCKETED::BucketForKey(128), 0);
  EXPECT_EQ(BUCKETED::BucketForKey(129), 1);
  EXPECT_EQ(BUCKETED::BucketForKey(192), 1);
  EXPECT_EQ(BUCKETED::BucketForKey(193), 2);
  EXPECT_EQ(BUCKETED::BucketForKey(257), 3);
  EXPECT_EQ(BUCKETED::BucketForKey(320), 3);
  EXPECT_EQ(BUCKETED::BucketForKey(321), 4);
  EXPECT_EQ(BUCKETED::BucketForKey(512), 4);
  EXPECT_EQ(BUCKETED::BucketForKey(513), -1);
}

TEST(KvlBucketedAllocator, A100ByteRequestAt16TakesA128ByteBlockAndReturnsItsStartPlus16) {
  BUCKETED a;
  void *head = a.GetBucket(0).freeList;
  char *p = static_cast<char *>(a.Alloc(100, 16));
  EXPECT_EQ(p, static_cast<char *>(head) + 16);
  EXPECT_EQ(BUCKETED::ReadHeader(p), (3u << 24) | 25u);
  a.Free(p);
}

TEST(KvlBucketedAllocator, FreedBlockComesBackFirstAndNullIsIgnored) {
  BUCKETED a;
  void *first = a.Alloc(40, 8);
  void *second = a.Alloc(40, 8);
  EXPECT_NE(first, second);
  a.Free(first);
  EXPECT_EQ(a.Alloc(36, 8), first);  // same key range, same bucket: last in, first out
  const uint64_t before = a.ComputeInUse();
  a.Free(nullptr);
  EXPECT_EQ(a.ComputeInUse(), before);
  a.Free(first);
  a.Free(second);
  EXPECT_EQ(a.ComputeInUse(), 0u);
}

TEST(KvlBucketedAllocator, The513thBlockOfTheSmallestBucketTakesASecondPage) {
  BUCKETED a;
  std::vector<void *> blocks;
  for (int i = 0; i < 512; ++i) blocks.push_back(a.Alloc(64, 8));
  EXPECT_EQ(a.GetBucket(0).pages.Length(), 1);
  EXPECT_EQ(a.GetBucket(0).freeList, nullptr);
  blocks.push_back(a.Alloc(64, 8));
  EXPECT_EQ(a.GetBucket(0).pages.Length(), 2);
  EXPECT_EQ(a.ComputeReserved(), 327680u + 65536u);
  EXPECT_EQ(a.ComputeInUse(), 513u * 128u);
  // Every block distinct and inside one of the two pages.
  std::sort(blocks.begin(), blocks.end());
  EXPECT_EQ(std::unique(blocks.begin(), blocks.end()), blocks.end());
  for (void *b : blocks) a.Free(b);
  EXPECT_EQ(a.ComputeInUse(), 0u);
  // The 192 bucket carves 341 blocks per page.
  blocks.clear();
  for (int i = 0; i < 342; ++i) blocks.push_back(a.Alloc(150, 8));
  EXPECT_EQ(a.GetBucket(1).pages.Length(), 2);
  for (void *b : blocks) a.Free(b);
}

class KvlBucketedLogged : public LogFixture {
protected:
  void SetUp() override { Start(); }
};

TEST_F(KvlBucketedLogged, OverAlignedBlocksNeverEnterABucketAndBadRequestsAreRefused) {
  BUCKETED a;
  // Alignments above what the bucket header can hold: heap blocks marked in bit 28.
  for (int32_t align : {128, 256, 4096}) {
    char *p = static_cast<char *>(a.Alloc(40, align));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % uint32_t(align), 0u);
    EXPECT_NE(BUCKETED::ReadHeader(p) & (1u << 28), 0u);
    EXPECT_EQ(a.GetLargeBytes(), 40u + uint32_t(align));
    for (int32_t i = 0; i < BUCKETED::kBucketCount; ++i) EXPECT_EQ(BucketInUse(a, i), 0u);
    void *headBefore = a.GetBucket(0).freeList;
    a.Free(p);
    EXPECT_EQ(a.GetBucket(0).freeList, headBefore);  // not pushed into a bucket
    EXPECT_EQ(a.GetLargeBytes(), 0u);
  }
  // Alignments below 4 are raised to 4.
  void *small = a.Alloc(10, 1);
  EXPECT_EQ(BUCKETED::ReadHeader(small), 3u);  // 12 bytes, alignment 4
  a.Free(small);
  EXPECT_EQ(a.Alloc(40, 48), nullptr);    // not a power of two
  EXPECT_EQ(a.Alloc(40, 8192), nullptr);  // above the largest alignment served
  EXPECT_EQ(a.Alloc(-4, 8), nullptr);
  EXPECT_EQ(a.Alloc(BUCKETED::kMaxSize + 1, 8), nullptr);
  EXPECT_EQ(a.ComputeInUse(), 0u);
}

TEST(KvlBucketedAllocator, FourThreadsShareOneAllocatorWithoutLosingBlocks) {
  BUCKETED a;
  auto work = [&a](uint32_t seed) {
    std::vector<std::pair<unsigned char *, int32_t>> live;
    uint32_t x = seed;
    for (int i = 0; i < 20000; ++i) {
      x = x * 1664525u + 1013904223u;
      if (live.size() < 64 && (x >> 28) < 10) {
        const int32_t size = 4 + int32_t((x >> 8) % 700);
        auto *p = static_cast<unsigned char *>(a.Alloc(size, 8 << ((x >> 4) % 4)));
        std::memset(p, int(seed), size_t(size));
        live.emplace_back(p, size);
      } else if (!live.empty()) {
        auto [p, size] = live.back();
        live.pop_back();
        for (int32_t k = 0; k < size; ++k)
          if (p[k] != (unsigned char)seed) ADD_FAILURE() << "block overwritten";
        a.Free(p);
      }
    }
    for (auto [p, size] : live) a.Free(p);
  };
  std::vector<std::thread> threads;
  for (uint32_t t = 1; t <= 4; ++t) threads.emplace_back(work, t);
  for (auto &t : threads) t.join();
  EXPECT_EQ(a.ComputeInUse(), 0u);
  EXPECT_EQ(a.GetLargeBytes(), 0u);
}

// ---------------------------------------------------------------------------
// The default allocator and the script system
// ---------------------------------------------------------------------------

class KvlMemorySystem : public LogFixture {
protected:
  void SetUp() override {
    Start();
    kvlRegisterCfgVars();
  }
  void TearDown() override {
    kvlSystemDone();
    UseBucketed(false);
    kvlMemoryDone();
    LogFixture::TearDown();
  }
  static void UseBucketed(bool on) {
    kvlCfgVars::KVL_Memory_UseDefaultBucketedAllocator.SetFromJson(dsJSON::MakeBool(on));
  }
  std::vector<std::string> Logged(const char *category) {
    apLogUpdateIfReady();
    std::vector<std::string> out;
    for (const CapturedRecord &r : capture->records)
      if (r.category == category) out.push_back(r.text);
    return out;
  }
  kvlOBJ_REF MakeObject(const char *className) {
    kvlSYSTEM *sys = kvlGetSystem();
    kvlCLASS *cls = new kvlCLASS(sys, sys->GetObjectClass());
    cls->SetName(className);
    cls->Finalize();
    sys->AddPendingClass(cls, sys->GetPendingModule("test"));
    cls->Release();
    sys->CommitLinked();
    kvlOBJ_REF obj;
    EXPECT_FALSE(sys->MakeObj(nullptr, cls, obj));
    return obj;
  }
};

TEST_F(KvlMemorySystem, WithoutTheSwitchObjectsComeFromTheEngineHeapWithoutAHeader) {
  ASSERT_TRUE(kvlSystemInit(64));
  EXPECT_FALSE(kvlMemoryIsBucketed());
  auto *heap = dynamic_cast<kvlHEAP_ALLOCATOR *>(kvlDefaultAllocator);
  ASSERT_NE(heap, nullptr);
  const int64_t before = heap->GetOutstandingBlocks();
  kvlOBJ_REF obj = MakeObject("Plain");
  EXPECT_EQ(heap->GetOutstandingBlocks(), before + 1);
  obj.Reset();
  EXPECT_EQ(heap->GetOutstandingBlocks(), before);
}

TEST_F(KvlMemorySystem, TheSwitchPutsObjectsInBucketsUntilTheSystemEnds) {
  UseBucketed(true);
  ASSERT_TRUE(kvlSystemInit(64));
  ASSERT_TRUE(kvlMemoryIsBucketed());
  auto *bucketed = static_cast<kvlBUCKETED_ALLOCATOR *>(kvlDefaultAllocator);
  const uint64_t before = bucketed->ComputeInUse();
  kvlOBJ_REF obj = MakeObject("Bucketed");
  const kvlCLASS *cls = obj->GetClass();
  const uint32_t header = kvlBUCKETED_ALLOCATOR::ReadHeader(obj.Get());
  EXPECT_EQ((header & 0xFFFFFFu) * 4u, (cls->GetInstanceSize() + 3u) & ~3u);
  EXPECT_GT(bucketed->ComputeInUse(), before);
  obj.Reset();
  EXPECT_EQ(bucketed->ComputeInUse(), before);
  kvlSystemDone();
  EXPECT_FALSE(kvlMemoryIsBucketed());
}

TEST_F(KvlMemorySystem, ABucketedAllocatorWithBlocksOutOutlivesTheSystem) {
  UseBucketed(true);
  ASSERT_TRUE(kvlSystemInit(64));
  void *leaked = kvlDefaultAllocator->Alloc(32, 8);
  kvlSystemDone();
  // Its pages stay: the block is still usable and goes back to it.
  ASSERT_TRUE(kvlMemoryIsBucketed());
  std::memset(leaked, 1, 32);
  EXPECT_EQ(Logged("kvl").size(), 1u);
  // Nor does a new start switch to the heap under it.
  UseBucketed(false);
  ASSERT_TRUE(kvlSystemInit(64));
  EXPECT_TRUE(kvlMemoryIsBucketed());
  kvlSystemDone();
  kvlDefaultAllocator->Free(leaked);
  kvlMemoryDone();
  EXPECT_FALSE(kvlMemoryIsBucketed());
}

TEST_F(KvlMemorySystem, HeapBlocksStillOutKeepTheHeapAllocator) {
  void *block = kvlDefaultAllocator->Alloc(24, 8);
  UseBucketed(true);
  kvlMemoryInit();
  EXPECT_FALSE(kvlMemoryIsBucketed());
  ASSERT_EQ(Logged("kvl").size(), 1u);
  kvlDefaultAllocator->Free(block);
  kvlMemoryInit();
  EXPECT_TRUE(kvlMemoryIsBucketed());
}

// ---------------------------------------------------------------------------
// Object pools
// ---------------------------------------------------------------------------

// A parent that counts what passes through it.
class COUNTING_ALLOCATOR : public kvlALLOCATOR {
public:
  void *Alloc(int32_t size, int32_t alignment) override {
    ++allocs;
    lastSize = size;
    lastAlign = alignment;
    return kvlDefaultAllocator->Alloc(size, alignment);
  }
  void Free(void *block) override {
    ++frees;
    kvlDefaultAllocator->Free(block);
  }
  int allocs = 0, frees = 0;
  int32_t lastSize = 0, lastAlign = 0;
};

class KvlPool : public KvlMemorySystem {
protected:
  void SetUp() override {
    KvlMemorySystem::SetUp();
    SetPools(true, 256000);
  }
  void TearDown() override {
    SetPools(false, 0);
    KvlMemorySystem::TearDown();
  }
  static void SetPools(bool enabled, int32_t maxSize) {
    kvlCfgVars::KVL_Runtime_Pools_Enabled.SetFromJson(dsJSON::MakeBool(enabled));
    kvlCfgVars::KVL_Runtime_Pools_MaxSize.SetFromJson(dsJSON::MakeInt(maxSize));
  }
  COUNTING_ALLOCATOR parent;
};

TEST_F(KvlPool, DoublesWhenEmptyAndHandsOutTheLastFreedBlockFirst) {
  kvlOBJECT_POOL pool(&parent, 48, 16, 5);
  EXPECT_EQ(pool.GetOwnedCount(), 5);
  EXPECT_EQ(parent.allocs, 5);
  EXPECT_EQ(parent.lastSize, 48);
  EXPECT_EQ(parent.lastAlign, 16);
  std::vector<void *> blocks;
  for (int i = 0; i < 5; ++i) blocks.push_back(pool.Alloc(1, 1));
  EXPECT_EQ(pool.GetFreeCount(), 0);
  blocks.push_back(pool.Alloc(1, 1));  // the sixth doubles the pool
  EXPECT_EQ(pool.GetOwnedCount(), 10);
  EXPECT_EQ(pool.GetInUseCount(), 6);
  EXPECT_EQ(pool.GetFreeCount(), 4);
  EXPECT_EQ(parent.allocs, 10);
  void *freed = blocks[2];
  pool.Free(freed);
  EXPECT_EQ(pool.Alloc(48, 16), freed);
  for (void *b : blocks) pool.Free(b);
  EXPECT_EQ(parent.frees, 0);  // blocks stay with the pool
}

TEST_F(KvlPool, DestroyingReturnsOnlyTheFreeBlocks) {
  std::vector<void *> inUse;
  {
    kvlOBJECT_POOL pool(&parent, 32, 8, 10);
    for (int i = 0; i < 3; ++i) inUse.push_back(pool.Alloc(32, 8));
  }
  EXPECT_EQ(parent.frees, 7);
  for (void *b : inUse) parent.Free(b);
}

TEST_F(KvlPool, MaxSizeBoundsTheFirstReservationAndGrowthPastItIsReportedOnce) {
  SetPools(true, 1000);
  {
    kvlOBJECT_POOL big(&parent, 16, 8, 2048);
    EXPECT_EQ(big.GetOwnedCount(), 1000);
  }
  SetPools(true, 4);
  kvlOBJECT_POOL pool(&parent, 16, 8, 4);
  pool.SetName("16B pool for 'Vec'");
  std::vector<void *> blocks;
  for (int i = 0; i < 5; ++i) blocks.push_back(pool.Alloc(16, 8));
  EXPECT_EQ(pool.GetOwnedCount(), 8);  // grown all the same
  const std::vector<std::string> logged = Logged("kvl/pools");
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0],
            "KVL objects pool overflow: pool '16B pool for 'Vec'' chunks count 8 exceeds maximum pool size 4.\n");
  EXPECT_EQ(capture->records.back().level, apLOG_LEVEL_CRITICAL);
  for (void *b : blocks) pool.Free(b);
}

TEST_F(KvlPool, AClassPoolServesItsObjectsAndIsReleasedBackToTheDefault) {
  ASSERT_TRUE(kvlSystemInit(64));
  kvlOBJ_REF obj = MakeObject("Vec");
  kvlCLASS *cls = obj->GetClass();
  obj.Reset();
  ASSERT_TRUE(kvlClassCreatePool(cls, 1000));
  auto *pool = dynamic_cast<kvlOBJECT_POOL *>(cls->GetPool());
  ASSERT_NE(pool, nullptr);
  EXPECT_EQ(pool->GetOwnedCount(), 1000);
  EXPECT_EQ(pool->GetBlockSize(), int64_t(cls->GetInstanceSize()));
  EXPECT_EQ(pool->GetName(), dsSTRING::Format("%dB pool for 'Vec'", int32_t(cls->GetInstanceSize())));
  kvlOBJ_REF a;
  ASSERT_FALSE(kvlGetSystem()->MakeObj(nullptr, cls, a));
  EXPECT_EQ(pool->GetInUseCount(), 1);
  // A second pool is refused while instances live in the first.
  EXPECT_FALSE(kvlClassCreatePool(cls, 10));
  EXPECT_EQ(cls->GetPool(), pool);
  a.Reset();
  EXPECT_EQ(pool->GetInUseCount(), 0);
  kvlClassReleasePool(cls);
  EXPECT_EQ(cls->GetPool(), nullptr);
  EXPECT_EQ(kvlClassGetAllocator(cls), kvlDefaultAllocator);
}

TEST_F(KvlPool, APoolWithNoBlockIsRefusedAndDisabledPoolsChangeNothing) {
  ASSERT_TRUE(kvlSystemInit(64));
  kvlOBJ_REF obj = MakeObject("Quat");
  kvlCLASS *cls = obj->GetClass();
  SetPools(true, 0);
  EXPECT_FALSE(kvlClassCreatePool(cls, 1000));  // MaxSize 0
  SetPools(true, 100);
  EXPECT_FALSE(kvlClassCreatePool(cls, 0));
  EXPECT_EQ(cls->GetPool(), nullptr);
  EXPECT_EQ(Logged("kvl/pools").size(), 2u);

  SetPools(false, 100);
  EXPECT_FALSE(kvlClassCreatePool(cls, 10));
  EXPECT_EQ(cls->GetPool(), nullptr);
  SetPools(true, 100);
  ASSERT_TRUE(kvlClassCreatePool(cls, 10));
  kvlALLOCATOR *pool = cls->GetPool();
  SetPools(false, 100);
  kvlClassReleasePool(cls);  // disabled: nothing happens
  EXPECT_EQ(cls->GetPool(), pool);
  SetPools(true, 100);
  kvlClassReleasePool(cls);
  EXPECT_EQ(cls->GetPool(), nullptr);
}

}  // namespace
