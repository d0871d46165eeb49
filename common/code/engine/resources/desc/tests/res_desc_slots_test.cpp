// Typed objects, the typed reference table and the small owners.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "engine/resources/desc/lifetime/ap_ref_ptr_array.h"
#include "engine/resources/desc/lifetime/ds_named_section_list.h"
#include "testing/log_capture.h"

namespace {

int g_destroyed = 0;

template <int N>
class ITEM final : public dsTYPED_OBJECT_OF<ITEM<N>> {
public:
  ~ITEM() override { ++g_destroyed; }
};

int32_t TypeOf(const dsTYPED_OBJECT &o) {
  int32_t id = -1;
  o.TypeId(&id);
  return id;
}

TEST(ResDescTypedObject, OneIndexPerClassWhicheverThreadAsksFirst) {
  std::vector<std::thread> threads;
  std::atomic<int32_t> seen{-1};
  std::atomic<int> differ{0};
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&] {
      int32_t id = dsTypeIndexOnce<ITEM<100>>();
      int32_t expected = -1;
      if (!seen.compare_exchange_strong(expected, id) && expected != id) ++differ;
    });
  }
  for (std::thread &t : threads) t.join();
  EXPECT_EQ(differ.load(), 0);
  ITEM<100> a, b;
  ITEM<101> c;
  EXPECT_EQ(TypeOf(a), seen.load());
  EXPECT_EQ(TypeOf(a), TypeOf(b));
  EXPECT_NE(TypeOf(a), TypeOf(c));
}

TEST(ResDescTypedSlots, SetReplaceRemoveAndClear) {
  g_destroyed = 0;
  {
    apREF_PTR_ARRAY table;
    auto *first = new ITEM<1>;
    auto *second = new ITEM<1>;
    ASSERT_TRUE(table.Set(first));
    first->Release();  // the table's reference is the only one left
    ASSERT_TRUE(table.Set(second));
    second->Release();
    EXPECT_EQ(g_destroyed, 1);  // the first object went with its last reference
    EXPECT_EQ(table.Count(), 1);
    EXPECT_EQ(table.Get<ITEM<1>>(), second);

    ITEM<2> *two = new ITEM<2>;
    ITEM<3> *three = new ITEM<3>;
    table.Set(two);
    table.Set(three);
    EXPECT_TRUE(table.Set<ITEM<9>>(nullptr));  // absent: nothing changes
    EXPECT_EQ(table.Count(), 3);
    table.Set<ITEM<1>>(nullptr);  // the last entry moves to the front
    EXPECT_EQ(table.Count(), 2);
    EXPECT_EQ(table.ObjectAt(0), three);
    EXPECT_EQ(g_destroyed, 2);
    table.Clear();
    EXPECT_EQ(table.Count(), 0);
    EXPECT_EQ(g_destroyed, 2);  // the test still holds two and three
    two->Release();
    three->Release();
  }
  EXPECT_EQ(g_destroyed, 4);
}

class ResDescTypedSlotsLog : public StartedLogFixture {};

template <int... N>
int FillDistinct(apREF_PTR_ARRAY &table, std::integer_sequence<int, N...>) {
  int stored = 0;
  ((stored += table.Set(apREF_PTR<ITEM<200 + N>>::Adopt(new ITEM<200 + N>).Get()) ? 1 : 0), ...);
  return stored;
}

TEST_F(ResDescTypedSlotsLog, SeventeenthTypeIsRefusedWithAnError) {
  apREF_PTR_ARRAY table;
  EXPECT_EQ(FillDistinct(table, std::make_integer_sequence<int, 16>()), 16);
  g_destroyed = 0;
  ITEM<300> *extra = new ITEM<300>;
  EXPECT_FALSE(table.Set(extra));
  EXPECT_EQ(table.Count(), 16);
  EXPECT_EQ(CountAt(apLOG_LEVEL_ERROR, "engine/resources"), 1);
  extra->Release();
  EXPECT_EQ(g_destroyed, 1);  // the refused object kept no extra reference
}

TEST(ResDescOwners, ResetDestroysOnceAndLeavesNull) {
  g_destroyed = 0;
  apOWN_PTR<dsTYPED_OBJECT> own(new ITEM<4>);
  own.Reset();
  EXPECT_FALSE(own);
  own.Reset();  // nothing held: nothing happens
  EXPECT_EQ(g_destroyed, 1);

  static int freed = 0;
  {
    apOWNED_BLOCK block([](void *b) { ++freed; delete[] static_cast<uint8_t *>(b); }, new uint8_t[16]);
    block.Reset();
    EXPECT_EQ(block.block, nullptr);
  }
  EXPECT_EQ(freed, 1);
}

TEST(ResDescOwners, NamedSectionListReleasesItsSectionsAndCanBeRefilled) {
  dsNAMED_SECTION_LIST list;
  list.name = "props";
  psSECTION kept;
  kept.Create();
  kept.SetKeyValue("k", psMakeIntValue(3));
  list.entries.Add(dsNAMED_SECTION_LIST::ENTRY()).section = kept;
  list.entries.Add(dsNAMED_SECTION_LIST::ENTRY()).section.Create();
  dsNamedSectionListFree(&list);
  EXPECT_TRUE(list.entries.IsEmpty());
  EXPECT_TRUE(list.name.IsEmpty());
  int32_t k = 0;
  EXPECT_TRUE(kept.ReadInt("k", k));  // a handle held elsewhere lives on
  EXPECT_EQ(k, 3);
  list.entries.Add(dsNAMED_SECTION_LIST::ENTRY()).section = kept;
  EXPECT_EQ(list.entries.Length(), 1);
  dsNamedSectionListFree(nullptr);
}

}  // namespace
