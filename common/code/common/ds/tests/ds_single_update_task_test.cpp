// The typed per-object update list: the member function runs on every object
// across worker threads, and the typed hooks see the objects. The list
// itself (changes, timing, batches) is tested with the timed item task.
#include "common/ds/ds_single_update_task.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace {

struct UNIT {
  std::atomic<int32_t> updates{0};
  void Update() { ++updates; }
};

class COUNTING_TASK : public gsSINGLE_UPDATE_TASK<UNIT> {
public:
  COUNTING_TASK(bool measure, int32_t workers, int32_t maxItems)
      : gsSINGLE_UPDATE_TASK<UNIT>(&UNIT::Update, measure, workers, maxItems) {}
  std::vector<UNIT *> added, removed;

protected:
  void OnAdded(UNIT *unit) override { added.push_back(unit); }
  void OnRemoved(UNIT *unit) override { removed.push_back(unit); }
};

TEST(GsSingleUpdateTask, HooksAndLookupSeeTheObjects) {
  UNIT a, b, c;
  COUNTING_TASK task(true, 2, 4);
  EXPECT_TRUE(task.IsBalancing());
  EXPECT_STREQ(task.TypeName(), "SingleUpdate");
  task.Add(&a, true);
  task.Add(&b, false);
  task.Add(&c, false);
  task.ApplyPending();
  ASSERT_EQ(task.ItemCount(), 3);
  EXPECT_EQ(task.added, (std::vector<UNIT *>{&a, &b, &c}));
  task.Remove(&b, true);
  task.Remove(&a, false);
  task.ApplyPending();
  EXPECT_EQ(task.removed, (std::vector<UNIT *>{&b, &a}));
  ASSERT_EQ(task.ItemCount(), 1);
  EXPECT_EQ(task.Object(0), &c);
  task.RunItem(0);
  EXPECT_EQ(c.updates, 1);
  EXPECT_GE(task.GetItems()[0].cost, 0.0f);  // measured
}

TEST(GsSingleUpdateTask, WorkersRunEveryObjectOnce) {
  for (bool measure : {false, true}) {
    std::vector<UNIT> units(200);
    COUNTING_TASK task(measure, 4, 7);
    for (UNIT &u : units) task.Add(&u, false);
    task.ApplyPending();
    for (int frame = 0; frame < 3; ++frame) {
      task.RunSubTasks();
      EXPECT_EQ(task.ItemsDone(), 200);
      task.ApplyPending();
    }
    for (UNIT &u : units) EXPECT_EQ(u.updates, 3);
    for (const gsTIMED_ITEM &i : task.GetItems()) EXPECT_EQ(i.cost >= 0.0f, measure);
  }
}

}  // namespace
