// Callback lists: every non-empty record is called in order, and records
// added by a running callback wait for the next invocation.
#include <gtest/gtest.h>

#include <vector>

#include "common/ds/ds_callable_list.h"

namespace {

using CALLBACK = dsCALLABLE<void(int)>;

TEST(DsCallableList, CallsEachRecordInOrderSkippingEmptyOnes) {
  std::vector<int> calls;
  dsARRAY<CALLBACK> list;
  list.Add([&calls](int v) { calls.push_back(v * 10 + 1); });
  list.Add(CALLBACK());
  list.Add([&calls](int v) { calls.push_back(v * 10 + 3); });
  dsFunctionArrayInvoke(list, 4);
  EXPECT_EQ(calls, (std::vector<int>{41, 43}));
  dsFunctionArrayInvoke(dsARRAY<CALLBACK>(), 1);  // an empty list does nothing
  EXPECT_EQ(calls.size(), 2u);
}

TEST(DsCallableList, ARecordAddedWhileInvokingRunsFromTheNextInvocation) {
  std::vector<int> calls;
  dsARRAY<CALLBACK> list;
  // Enough records that adding one moves the storage.
  for (int i = 0; i < 8; ++i) list.Add([&calls, i](int) { calls.push_back(i); });
  list.Add([&calls, &list](int) {
    calls.push_back(100);
    for (int k = 0; k < 64; ++k) list.Add([&calls](int) { calls.push_back(200); });
  });
  list.Add([&calls](int) { calls.push_back(9); });
  dsFunctionArrayInvoke(list, 0);
  EXPECT_EQ(calls, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 100, 9}));
  EXPECT_EQ(list.Length(), 10 + 64);
}

}  // namespace
