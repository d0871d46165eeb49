// dsARRAY: the growth rule, gap and append re-basing, aligned storage, the
// guarded access and element lifetimes.
#include "common/ds/ds_array.h"

#include "common/ap/memory/allocator/ap_dlalloc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

// A relocatable element that owns heap memory, as engine strings do: byte
// copies move it, copies and destruction must pair up.
struct Owned {
  char *text;
  Owned(const char *t) : text(apStrDup(t)) {}
  Owned(const Owned &o) : text(apStrDup(o.text)) {}
  Owned &operator=(const Owned &o) {
    if (this != &o) {
      apFree(text);
      text = apStrDup(o.text);
    }
    return *this;
  }
  ~Owned() { apFree(text); }
  std::string Str() const { return text; }
};

TEST(DsArray, ElementDescriptors) {
  EXPECT_EQ(dsArrayElemInfoOf<uint8_t>(), 0x08000001u);
  EXPECT_EQ(dsArrayElemInfoOf<void *>(), 0x08000008u);
  struct alignas(16) Vec240 {
    float f[60];
  };
  EXPECT_EQ(dsArrayElemInfoOf<Vec240>(), 0x100000F0u);
}

TEST(DsArray, AppendsGrowOneThenSixteenThenByHalf) {
  dsARRAY<int> a;
  std::vector<int> capacities;
  int reallocations = 0;
  for (int i = 0; i < 200; ++i) {
    int before = a.Capacity();
    a.Add(i);
    if (a.Capacity() != before) {
      ++reallocations;
      capacities.push_back(a.Capacity());
    }
  }
  EXPECT_EQ(capacities, (std::vector<int>{1, 16, 24, 36, 54, 81, 121, 181, 271}));
  for (int i = 0; i < 200; ++i) ASSERT_EQ(a[i], i);
  EXPECT_EQ(a.Length(), 200);
  EXPECT_EQ(a.Back(), 199);
}

TEST(DsArray, ResizeReserveAndRealloc) {
  dsARRAY<int> a;
  a.Resize(5);
  EXPECT_EQ(a.Capacity(), 5);
  for (int v : a) EXPECT_EQ(v, 0);
  a.Resize(2);
  EXPECT_EQ(a.Length(), 2);
  EXPECT_EQ(a.Capacity(), 5);

  dsARRAY<int> b;
  b.Reserve(8);
  EXPECT_EQ(b.Capacity(), 8);  // empty array: exactly
  for (int i = 0; i < 4; ++i) b.Add(i);
  b.Reserve(10);
  EXPECT_EQ(b.Capacity(), 16);  // floor
  b.Reserve(100);
  EXPECT_EQ(b.Capacity(), 100);
  b.Reserve(50);
  EXPECT_EQ(b.Capacity(), 100);  // never shrinks

  dsARRAY<int> c;
  c.Realloc(0, dsARRAY<int>::kElemInfo);
  EXPECT_EQ(c.Begin(), nullptr);
  EXPECT_EQ(c.Capacity(), 0);

  dsARRAY<int> d(3);
  EXPECT_EQ(d.Length(), 3);
  EXPECT_EQ(d.Capacity(), 3);
  d.Resize(6, 7);
  EXPECT_EQ(d[5], 7);
  EXPECT_EQ(d[2], 0);
}

TEST(DsArray, AddingAnElementOfAFullArrayCopiesTheRightValue) {
  dsARRAY<Owned> a;
  a.Add(Owned("first"));
  ASSERT_EQ(a.Length(), a.Capacity());
  a.Add(a[0]);  // storage moves under the reference
  EXPECT_EQ(a[1].Str(), "first");
  for (int i = 0; i < 14; ++i) a.Add(Owned("x"));
  ASSERT_EQ(a.Length(), 16);
  ASSERT_EQ(a.Capacity(), 16);
  a.Add(a[1]);
  EXPECT_EQ(a[16].Str(), "first");
}

TEST(DsArray, InsertGapRebasesPointersAndMovesTheTail) {
  dsARRAY<int> a;
  for (int i = 0; i < 5; ++i) a.Add(i * 10);
  int *p = static_cast<int *>(a.InsertGap(1, 2, &a[3], dsARRAY<int>::kElemInfo));
  EXPECT_EQ(a.Length(), 7);
  EXPECT_EQ(p, &a[5]);
  EXPECT_EQ(*p, 30);
  EXPECT_EQ(a[0], 0);
  EXPECT_EQ(a[3], 10);
  EXPECT_EQ(a[6], 40);

  // At the end: appends without moving anything.
  int outside = 5;
  EXPECT_EQ(a.InsertGap(a.Length(), 3, &outside, dsARRAY<int>::kElemInfo), &outside);
  EXPECT_EQ(a.Length(), 10);
  EXPECT_EQ(a[6], 40);

  dsARRAY<Owned> s;
  s.Add(Owned("b"));
  s.Add(Owned("c"));
  s.Insert(0, Owned("a"));
  s.Insert(1, s[2]);
  EXPECT_EQ(s[0].Str() + s[1].Str() + s[2].Str() + s[3].Str(), "acbc");
  s.RemoveAt(1);
  EXPECT_EQ(s[0].Str() + s[1].Str() + s[2].Str(), "abc");
  s.RemoveAtFast(0);
  EXPECT_EQ(s[0].Str() + s[1].Str(), "cb");
}

TEST(DsArray, AlignedElementsUseAlignedStorage) {
  struct alignas(16) V4 {
    float x, y, z, w;
  };
  dsARRAY<V4> a;
  for (int i = 0; i < 40; ++i) {
    a.Add(V4{float(i), 0, 0, 0});
    ASSERT_EQ(reinterpret_cast<uintptr_t>(a.Begin()) % 16, 0u);
  }
  const int64_t before = apMemGetUsed(apHEAP_GLOBAL);
  a.Free();
  EXPECT_LT(apMemGetUsed(apHEAP_GLOBAL), before);
  EXPECT_EQ(a.Begin(), nullptr);
  EXPECT_EQ(a.Capacity(), 0);
}

TEST(DsArray, GuardedAccessNeverTouchesTheArray) {
  dsARRAY<int64_t> a;
  a.Add(5);
  EXPECT_EQ(a.GetSafe(0), 5);
  EXPECT_EQ(a.GetSafe(-1), 0);
  EXPECT_EQ(a.GetSafe(1), 0);
  a.SetSafe(1, 9);
  a.SetSafe(-1, 9);
  EXPECT_EQ(a.Length(), 1);
  EXPECT_EQ(a[0], 5);
  a.SetSafe(0, 6);
  EXPECT_EQ(a[0], 6);
}

TEST(DsArray, CopiesOwnTheirElementsAndClearDestroysThem) {
  const int64_t before = apMemGetUsed(apHEAP_GLOBAL);
  {
    dsARRAY<Owned> a;
    for (int i = 0; i < 20; ++i) a.Add(Owned(std::string(30, char('a' + i)).c_str()));
    dsARRAY<Owned> b(a);
    EXPECT_EQ(b.Capacity(), 20);
    a[0] = Owned("changed");
    EXPECT_EQ(b[0].Str(), std::string(30, 'a'));
    dsARRAY<Owned> c(std::move(b));
    EXPECT_TRUE(b.IsEmpty());
    EXPECT_EQ(c[19].Str(), std::string(30, 't'));
    const int capacity = c.Capacity();
    c.Clear();
    EXPECT_EQ(c.Length(), 0);
    EXPECT_EQ(c.Capacity(), capacity);
    b = a;
    EXPECT_EQ(b[0].Str(), "changed");
    b.Resize(3);
    EXPECT_EQ(b.Length(), 3);
  }
  EXPECT_EQ(apMemGetUsed(apHEAP_GLOBAL), before);  // every element freed once
}

TEST(DsArrayDeathTest, StorageOf4GiBOrMoreStopsInsteadOfWrapping) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Big {
    char bytes[1 << 20];
  };
  dsARRAY<Big> a;
  // 4096 x 1 MiB is exactly 4 GiB: the 32-bit product would wrap to 0.
  EXPECT_DEATH(a.Reserve(4096), "Out of memory");
}

TEST(DsArray, UntypedConstructionForms) {
  const uint32_t info = dsARRAY<int32_t>::kElemInfo;
  const int32_t source[4] = {4, 3, 2, 1};
  const int32_t seven = 7;

  dsARRAY<int32_t> zeroed;
  zeroed.InitZeroed(3, info);
  EXPECT_EQ(zeroed.Length(), 3);
  EXPECT_EQ(zeroed.Capacity(), 3);
  EXPECT_EQ(zeroed[2], 0);

  dsARRAY<int32_t> filled;
  filled.InitFill(5, &seven, info);
  EXPECT_EQ(filled.Capacity(), 5);
  for (int32_t v : filled) EXPECT_EQ(v, 7);

  dsARRAY<int32_t> copied;
  copied.InitCopy(4, source, info);
  EXPECT_EQ(copied.Capacity(), 4);
  EXPECT_EQ(copied[0] * 1000 + copied[1] * 100 + copied[2] * 10 + copied[3], 4321);

  // Assign grows to exactly n, never by the growth rule.
  copied.Assign(2, source + 2, info);
  EXPECT_EQ(copied.Length(), 2);
  EXPECT_EQ(copied[0], 2);
  const int32_t nine[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  copied.Assign(9, nine, info);
  EXPECT_EQ(copied.Capacity(), 9);
  EXPECT_EQ(copied[8], 9);
  // An element of the array itself may be the fill value of a growth.
  copied.ResizeFill(30, &copied[8], info);
  EXPECT_EQ(copied.Length(), 30);
  EXPECT_EQ(copied.Capacity(), 30);  // 9 + 9/2 = 13 < 30: the need wins
  EXPECT_EQ(copied[29], 9);
  EXPECT_EQ(copied[7], 8);
}
