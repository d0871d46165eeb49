// Searches over sorted arrays: empty and single-element arrays, runs of equal
// keys at either end, prefix ranges, the insertion modes, duplicate removal
// and file-name keys of any length.
#include "common/ds/ds_search.h"

#include <gtest/gtest.h>

#include <string>

namespace {

int IntCmp(int a, int b) { return a < b ? -1 : a > b ? 1 : 0; }

TEST(DsSearch, BinaryFirstLastAndRange) {
  auto cmp = [](int e, int k) { return IntCmp(e, k); };
  EXPECT_EQ(dsBinarySearch(static_cast<const int *>(nullptr), 0, 5, cmp), -1);
  EXPECT_EQ(dsFindFirst(static_cast<const int *>(nullptr), 0, 5, cmp), -1);
  dsINDEX_RANGE none = dsEqualRange(static_cast<const int *>(nullptr), 0, 5, cmp);
  EXPECT_EQ(none.first, 0);
  EXPECT_EQ(none.last, -1);

  int one[] = {5};
  EXPECT_EQ(dsFindFirst(one, 1, 5, cmp), 0);
  EXPECT_EQ(dsFindLast(one, 1, 5, cmp), 0);
  EXPECT_EQ(dsFindLast(one, 1, 4, cmp), -1);

  int runs[] = {2, 2, 2, 3, 5, 5, 7, 9, 9, 9};
  struct {
    int key, first, last;
  } cases[] = {{2, 0, 2}, {5, 4, 5}, {9, 7, 9}, {3, 3, 3}, {4, -1, -1}, {1, -1, -1}, {10, -1, -1}};
  for (const auto &c : cases) {
    EXPECT_EQ(dsFindFirst(runs, 10, c.key, cmp), c.first) << c.key;
    EXPECT_EQ(dsFindLast(runs, 10, c.key, cmp), c.last) << c.key;
    int32_t any = dsBinarySearch(runs, 10, c.key, cmp);
    if (c.first < 0) EXPECT_EQ(any, -1);
    else EXPECT_EQ(runs[any], c.key);
  }
  dsINDEX_RANGE r = dsEqualRange(runs, 10, 5, cmp);
  EXPECT_EQ(r.first, 4);
  EXPECT_EQ(r.last, 5);

  // A prefix comparator finds the range of entries beginning with a path.
  const char *paths[] = {"Data/a.txt", "data/B.txt", "DATA/c", "gfx/x", "zeta"};
  auto prefix = [](const char *e, const char *k) { return dsCompareTextNoCaseN(e, k, int32_t(strlen(k))); };
  EXPECT_EQ(dsFindFirst(paths, 5, "data/", prefix), 0);
  EXPECT_EQ(dsFindLast(paths, 5, "data/", prefix), 2);
}

TEST(DsSearch, FindPrefixedOverNamePathPairs) {
  dsARRAY<dsSTRING_PAIR> index;
  const char *rows[][2] = {{"a.txt", "base/a.txt"}, {"a.txt", "mods/x/a.txt"}, {"b.txt", "base/b.txt"},
                           {"c.txt", "base/c.txt"}, {"c.txt", "mods/c.txt"}};
  for (auto &row : rows) index.Add(dsSTRING_PAIR{row[0], row[1]});
  EXPECT_EQ(dsFindPrefixed(index, "a.txt", "mods/"), 1);
  EXPECT_EQ(dsFindPrefixed(index, "a.txt", "base/"), 0);
  EXPECT_EQ(dsFindPrefixed(index, "c.txt", "mods/"), 4);
  EXPECT_EQ(dsFindPrefixed(index, "b.txt", ""), 2);  // an empty prefix matches every path
  EXPECT_EQ(dsFindPrefixed(index, "b.txt", "mods/"), -1);
  EXPECT_EQ(dsFindPrefixed(index, "d.txt", ""), -1);
}

TEST(DsSearch, SortedInsertModes) {
  auto cmp = [](const dsSTRING_PAIR &a, const dsSTRING_PAIR &b) { return dsCompareText(a.first.CStr(), b.first.CStr()); };
  dsARRAY<dsSTRING_PAIR> table;
  EXPECT_EQ(dsInsertSorted(table, dsSTRING_PAIR{"m", "1"}, dsINSERT_KEEP, cmp), 0);
  EXPECT_EQ(dsInsertSorted(table, dsSTRING_PAIR{"c", "2"}, dsINSERT_KEEP, cmp), 0);
  EXPECT_EQ(dsInsertSorted(table, dsSTRING_PAIR{"x", "3"}, dsINSERT_KEEP, cmp), 2);
  EXPECT_EQ(dsInsertSorted(table, dsSTRING_PAIR{"m", "other"}, dsINSERT_KEEP, cmp), 1);
  EXPECT_EQ(table.Length(), 3);
  EXPECT_EQ(table[1].second, "1");
  EXPECT_EQ(dsInsertSorted(table, dsSTRING_PAIR{"m", "new"}, dsINSERT_REPLACE, cmp), 1);
  EXPECT_EQ(table[1].second, "new");
  EXPECT_EQ(dsInsertSorted(table, dsSTRING_PAIR{"m", "before"}, dsINSERT_BEFORE, cmp), 1);
  EXPECT_EQ(table.Length(), 4);
  EXPECT_EQ(table[1].second, "before");
  EXPECT_EQ(table[2].second, "new");
  EXPECT_EQ(dsInsertSorted(table, dsSTRING_PAIR{"q", "?"}, 7, cmp), -1);
  EXPECT_EQ(table.Length(), 4);

  dsSTRING_PAIR moving{"d", "a value long enough to live on the heap"};
  EXPECT_EQ(dsInsertSortedMove(table, moving, dsINSERT_KEEP, cmp), 1);
  EXPECT_EQ(moving.first, "");  // moved into the table
  EXPECT_EQ(moving.second, "");
  EXPECT_EQ(table[1].second, "a value long enough to live on the heap");
}

TEST(DsSearch, UniqueSortedAndLinearFind) {
  dsARRAY<dsSTRING_PAIR> entries;
  entries.Add(dsSTRING_PAIR{"a", "p/a"});
  entries.Add(dsSTRING_PAIR{"A", "P/A"});
  entries.Add(dsSTRING_PAIR{"b", "p/b"});
  entries.Add(dsSTRING_PAIR{"b", "p/b"});
  entries.Add(dsSTRING_PAIR{"c", "p/c"});
  auto same = [](const dsSTRING_PAIR &x, const dsSTRING_PAIR &y) {
    return dsCompareTextNoCase(x.first.CStr(), y.first.CStr()) == 0 &&
           dsCompareTextNoCase(x.second.CStr(), y.second.CStr()) == 0;
  };
  EXPECT_EQ(dsUniqueSorted(entries, same), 2);
  ASSERT_EQ(entries.Length(), 3);
  EXPECT_EQ(entries[0].first, "a");  // the first of each run is kept
  EXPECT_EQ(entries[1].first, "b");
  EXPECT_EQ(entries[2].first, "c");

  auto byKey = [](const dsSTRING_PAIR &e, const dsSTRING &k) { return e.first == k; };
  EXPECT_EQ(dsLinearFind(entries.Begin(), entries.Length(), dsSTRING("c"), byKey), 2);
  EXPECT_EQ(dsLinearFind(entries.Begin(), entries.Length(), dsSTRING("z"), byKey), -1);
  EXPECT_EQ(dsLinearFind(entries.Begin(), 0, dsSTRING("a"), byKey), -1);
}

TEST(DsSearch, FileNameKeys) {
  EXPECT_EQ(dsCompareFileNameNoCase("data\\textures/Rock.DDS", "rock"), 0);
  EXPECT_EQ(dsCompareFileNameNoCase("C:Rock.dds", "rock"), 0);
  EXPECT_EQ(dsCompareFileNameNoCase("rock", "rock"), 0);  // no separator: the whole text
  EXPECT_EQ(dsCompareFileNameNoCase("archive.tar.gz", "archive.tar"), 0);
  EXPECT_LT(dsCompareFileNameNoCase("a/abc.x", "abd"), 0);
  std::string longName = "dir/" + std::string(400, 'n') + ".ext";  // longer than any fixed name buffer
  std::string key(400, 'N');
  EXPECT_EQ(dsCompareFileNameNoCase(longName.c_str(), key.c_str()), 0);
  const char *sorted[] = {"x/alpha.txt", "beta", "y\\Gamma.dat"};
  EXPECT_EQ(dsBinarySearch(sorted, 3, "gamma", dsCompareFileNameNoCase), 2);
  EXPECT_EQ(dsBinarySearch(sorted, 3, "delta", dsCompareFileNameNoCase), -1);
}

}  // namespace
