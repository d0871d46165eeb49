// dsSort against std::sort on the input shapes that stress an introsort, the
// comparator-free small cases, string elements moving without allocation, and
// points ordered by x then y.
#include "common/ds/ds_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "common/ds/ds_string.h"

namespace {

struct COUNTING_LESS {
  int64_t *calls;
  bool operator()(int a, int b) const {
    ++*calls;
    return a < b;
  }
};

TEST(DsSort, ShortRangesCallNoComparatorOrSortByInsertion) {
  int64_t calls = 0;
  int one[1] = {5};
  dsSort(one, one, COUNTING_LESS{&calls});
  dsSort(one, one + 1, COUNTING_LESS{&calls});
  EXPECT_EQ(calls, 0);
  for (int n = 2; n <= 12; ++n) {
    std::vector<int> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) v[size_t(i)] = n - i;
    dsSort(v.data(), v.data() + n);
    EXPECT_TRUE(std::is_sorted(v.begin(), v.end())) << n;
  }
}

TEST(DsSort, MatchesStdSortOnHardShapes) {
  std::mt19937 rng(11);
  auto check = [](std::vector<int> v, const char *what) {
    std::vector<int> expect = v;
    std::sort(expect.begin(), expect.end());
    dsSort(v.data(), v.data() + v.size());
    EXPECT_EQ(v, expect) << what << " n=" << v.size();
  };
  for (int n : {13, 100, 1000, 5000}) {
    std::vector<int> random(static_cast<size_t>(n)), sorted(static_cast<size_t>(n)), reversed(static_cast<size_t>(n)), same(static_cast<size_t>(n), 7),
        fewKeys(static_cast<size_t>(n)), organ(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
      random[size_t(i)] = int(rng());
      sorted[size_t(i)] = i;
      reversed[size_t(i)] = n - i;
      fewKeys[size_t(i)] = int(rng() % 3);
      organ[size_t(i)] = i < n / 2 ? i : n - i;
    }
    check(random, "random");
    check(sorted, "sorted");
    check(reversed, "reversed");
    check(same, "one key");
    check(fewKeys, "few keys");
    check(organ, "organ pipe");
  }
}

TEST(DsSort, HeapSortBoundsTheWorkOnAdversarialInput) {
  // Whatever the pivot choices, the comparison count stays n log n bounded.
  const int n = 1 << 14;
  std::vector<int> v(n);
  for (int i = 0; i < n; ++i) v[size_t(i)] = i % 2 ? n / 2 + i / 2 : i / 2;  // interleaved halves
  int64_t calls = 0;
  dsSort(v.data(), v.data() + n, COUNTING_LESS{&calls});
  EXPECT_TRUE(std::is_sorted(v.begin(), v.end()));
  EXPECT_LT(calls, int64_t(n) * 14 * 4);

  std::vector<int> heap = {3, 9, 1, 7, 5, 8, 2};
  auto less = [](int a, int b) { return a < b; };
  dsMakeHeap(heap.data(), heap.data() + heap.size(), less);
  EXPECT_TRUE(std::is_heap(heap.begin(), heap.end()));
  dsHeapSort(heap.data(), heap.data() + heap.size() - 1, less);
  EXPECT_TRUE(std::is_sorted(heap.begin(), heap.end()));
}

TEST(DsSort, StringsMoveWithoutReallocating) {
  std::vector<dsSTRING> v;
  for (int i = 0; i < 40; ++i)
    v.push_back(i % 2 ? dsSTRING::Format("s%02d", (i * 17) % 40)
                      : dsSTRING::Format("a long heap text number %02d", (i * 17) % 40));
  std::vector<const char *> blocks;
  for (auto &s : v)
    if (!s.IsLocal()) blocks.push_back(s.CStr());
  dsSort(v.data(), v.data() + v.size(), [](const dsSTRING &a, const dsSTRING &b) { return a < b; });
  for (size_t i = 1; i < v.size(); ++i) EXPECT_TRUE(v[i - 1] <= v[i]);
  std::vector<const char *> after;
  for (auto &s : v)
    if (!s.IsLocal()) after.push_back(s.CStr());
  std::sort(blocks.begin(), blocks.end());
  std::sort(after.begin(), after.end());
  EXPECT_EQ(blocks, after);  // the same heap blocks, only moved between strings
}

TEST(DsSort, PointsByXThenY) {
  struct P {
    float x, y;
  };
  std::vector<P> pts = {{1, 3}, {0, 5}, {1, 1}, {0, 2}, {2, 0}, {1, 2}, {0, 1}, {2, -1},
                        {3, 3}, {1, 0}, {0, 0}, {2, 2}, {3, 1}, {-1, 4}};
  dsSort(pts.data(), pts.data() + pts.size(),
         [](const P &a, const P &b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
  for (size_t i = 1; i < pts.size(); ++i)
    EXPECT_TRUE(pts[i - 1].x < pts[i].x || (pts[i - 1].x == pts[i].x && pts[i - 1].y < pts[i].y)) << i;
}

}  // namespace

namespace {

// McIlroy's adversary: values stay undecided ("gas") until a comparison
// forces them, and the pivot candidate is always frozen low. Replaying the
// frozen values gives an input that drives this sort's pivot choice to its
// worst case, so only the depth limit keeps it from quadratic work.
std::vector<int> MakeQuicksortKiller(int n) {
  std::vector<int> val(static_cast<size_t>(n), n), ptr(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) ptr[size_t(i)] = i;
  int solid = 0, candidate = 0;
  auto less = [&](int x, int y) {
    int &vx = val[size_t(x)], &vy = val[size_t(y)];
    if (vx == n && vy == n) {
      if (x == candidate) vx = solid++;
      else vy = solid++;
    }
    if (vx == n) candidate = x;
    else if (vy == n) candidate = y;
    return vx < vy;
  };
  dsIntroSortLoop(ptr.data(), ptr.data() + n - 1, less, 1 << 30);
  for (int &v : val)
    if (v == n) v = solid++;
  return val;
}

}  // namespace

TEST(DsSort, DepthExhaustingInputFinishesByHeapSort) {
  const int n = 1 << 14;
  std::vector<int> v = MakeQuicksortKiller(n);
  // The same input under plain median-of-three quicksort (depth limit out of
  // reach) costs quadratic comparisons: that is what makes it depth-exhausting.
  std::vector<int> plain = v;
  int64_t plainCalls = 0;
  COUNTING_LESS plainLess{&plainCalls};
  dsIntroSortLoop(plain.data(), plain.data() + n - 1, plainLess, 1 << 30);
  EXPECT_TRUE(std::is_sorted(plain.begin(), plain.end()));
  EXPECT_GT(plainCalls, int64_t(n) * n / 16);

  int64_t calls = 0;
  dsSort(v.data(), v.data() + n, COUNTING_LESS{&calls});
  EXPECT_TRUE(std::is_sorted(v.begin(), v.end()));
  EXPECT_LT(calls, int64_t(n) * 14 * 6);
}

TEST(DsSort, ElevenElementsNeedNoPartitionTwelveTakeOne) {
  // Insertion sort of a descending range compares every pair once when
  // fully reversed: n(n-1)/2. A partition step costs less than that at 12.
  for (int n : {0, 1, 11}) {
    std::vector<int> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) v[size_t(i)] = n - i;
    int64_t calls = 0;
    dsSort(v.data(), v.data() + n, COUNTING_LESS{&calls});
    EXPECT_TRUE(std::is_sorted(v.begin(), v.end()));
    EXPECT_EQ(calls, int64_t(n) * (n - 1) / 2) << n;
  }
  std::vector<int> twelve = {12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1};
  int64_t calls = 0;
  dsSort(twelve.data(), twelve.data() + 12, COUNTING_LESS{&calls});
  EXPECT_TRUE(std::is_sorted(twelve.begin(), twelve.end()));
  EXPECT_LT(calls, 66);
}
