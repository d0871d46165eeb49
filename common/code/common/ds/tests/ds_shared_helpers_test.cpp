// Small shared lookups: wildcard lists, the sorted name find, run removal,
// per-thread arrays, JSON string reads and the registration order.
#include <gtest/gtest.h>

#include <thread>

#include "common/ap/threads/ap_thread.h"
#include "common/ds/ds_json.h"
#include "common/ds/ds_search.h"
#include "common/ds/ds_sort.h"
#include "common/ds/ds_thread_local_array.h"
#include "common/ds/ds_wildcard.h"

namespace {

TEST(DsSharedHelpers, WildcardListMatchesAnyPattern) {
  dsARRAY<dsWILDCARD_FILTER> filters;
  filters.Resize(2);
  ASSERT_TRUE(filters[0].Compile("*.ps", false));
  ASSERT_TRUE(filters[1].Compile("tpl_*", false));
  struct CASE { const char *text; bool match; } cases[] = {
      {"a.ps", true}, {"tpl_rock", true}, {"rock.json", false}, {"", false}};
  for (const CASE &c : cases) EXPECT_EQ(dsWildcardListMatchAny(filters, c.text), c.match) << c.text;
  EXPECT_FALSE(dsWildcardListMatchAny(dsARRAY<dsWILDCARD_FILTER>(), "a.ps"));
}

struct NAMED { dsSTRING name; int32_t value; };

TEST(DsSharedHelpers, SortedNameFindGivesValueOrMinusOne) {
  dsARRAY<NAMED> records;
  const char *names[] = {"alpha", "beta", "delta", "gamma"};
  for (int32_t i = 0; i < 4; ++i) records.Add({dsSTRING(names[i]), 10 * (i + 1)});
  struct CASE { const char *name; int32_t value; } cases[] = {
      {"alpha", 10}, {"delta", 30}, {"gamma", 40}, {"Beta", -1}, {"zeta", -1}, {"", -1}, {nullptr, -1}};
  for (const CASE &c : cases) EXPECT_EQ(dsSortedNameFind(records, c.name), c.value) << (c.name ? c.name : "null");
}

TEST(DsSharedHelpers, RemoveRunShiftsLaterRuns) {
  dsARRAY<int32_t> list;
  for (int32_t v : {0, 1, 2, 10, 11, 12, 13, 14, 15, 20, 21, 22}) list.Add(v);
  dsARRAY<dsINDEX_RUN> runs;
  runs.Add({9, 3});
  runs.Add({3, 6});
  runs.Add({0, 3});
  ASSERT_TRUE(dsRemoveRun(list, runs, 1));
  ASSERT_EQ(list.Length(), 6);
  EXPECT_EQ(list[3], 20);
  EXPECT_EQ(runs[0].first, 3);
  EXPECT_EQ(runs[2].first, 0);
  EXPECT_EQ(runs[1].count, 0);
  runs.Add({5, 4});  // reaches past the end of the list
  EXPECT_FALSE(dsRemoveRun(list, runs, 3));
  EXPECT_EQ(list.Length(), 6);
}

TEST(DsSharedHelpers, ThreadLocalArrayIsPerThread) {
  int32_t slot = apTlsAlloc();
  ASSERT_GE(slot, 0);
  dsThreadLocalArray<int32_t>(slot).Add(7);
  EXPECT_EQ(&dsThreadLocalArray<int32_t>(slot), &dsThreadLocalArray<int32_t>(slot));
  int32_t otherLength = -1;
  std::thread other([&] {
    otherLength = dsThreadLocalArray<int32_t>(slot).Length();
    dsThreadLocalArray<int32_t>(slot).Add(1);
    apTlsThreadExit();
  });
  other.join();
  EXPECT_EQ(otherLength, 0);
  ASSERT_EQ(dsThreadLocalArray<int32_t>(slot).Length(), 1);
  EXPECT_EQ(dsThreadLocalArray<int32_t>(slot)[0], 7);
  apTlsFree(slot);
}

TEST(DsSharedHelpers, JsonStringIntoLeavesOutAloneForUnsetAndNull) {
  dsSTRING out("keep");
  EXPECT_EQ(dsJsonGetStringInto(5, dsJSON(), out), 5);
  EXPECT_EQ(out, "keep");
  EXPECT_EQ(dsJsonGetStringInto(0, dsJSON::MakeNull(), out), 0);
  EXPECT_EQ(out, "keep");
  EXPECT_EQ(dsJsonGetStringInto(1, dsJSON::MakeString("new"), out), 1);
  EXPECT_EQ(out, "new");
}

TEST(DsSharedHelpers, RegistrationOrder) {
  struct CASE { dsREGISTRATION_KEYS a, b; int32_t expected; } cases[] = {
      {{5, 0, 0}, {3, 0, 0}, -1},          // first key high to low
      {{3, 9, 9}, {5, 0, 0}, 1},
      {{1, -4, 7}, {1, 2, 0}, -1},         // then second low to high
      {{1, 1LL << 40, 0}, {1, 1, 0}, 1},   // the whole 64 bits count
      {{1, 2, 3}, {1, 2, 4}, -1},          // then third low to high
      {{1, 2, 4}, {1, 2, 3}, 1},
      {{1, 2, 3}, {1, 2, 3}, 0},
  };
  for (const CASE &c : cases) EXPECT_EQ(dsCompareRegistrationRecords(&c.a, &c.b), c.expected);
}

}  // namespace
