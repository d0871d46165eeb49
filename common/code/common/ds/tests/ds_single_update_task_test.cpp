// Per-object update lists: time smoothing, batch sizing, queued and immediate
// membership changes, and running every object once across worker threads.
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
  int added = 0, removed = 0;

protected:
  void OnAdded(UNIT *) override { ++added; }
  void OnRemoved(UNIT *) override { ++removed; }
};

TEST(GsSingleUpdateTask, SmoothingRisesFastAndFallsSlowly) {
  struct CASE {
    float average, ms, expected;
  } cases[] = {{-1.0f, 2.0f, 2.0f}, {2.0f, 1.0f, 1.8f}, {1.8f, 4.0f, 3.34f}, {3.0f, 60.0f, 3.0f}, {-1.0f, 60.0f, -1.0f}};
  for (const CASE &c : cases) EXPECT_FLOAT_EQ(gsSmoothUpdateTime(c.average, c.ms), c.expected);
}

TEST(GsSingleUpdateTask, BatchSizes) {
  // Nothing measured yet: 1, 2, 3, ... from the end, capped at the maximum.
  std::vector<gsUPDATE_ENTRY> fresh(5, gsUPDATE_ENTRY{nullptr, -1.0f, 1});
  gsSortAndSizeBatches(fresh.data(), 5, 2, 3);
  const int32_t counted[] = {3, 3, 3, 2, 1};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(fresh[size_t(i)].batch, counted[i]) << i;

  // A slow entry runs alone; cheap ones share a worker; unmeasured ones lead.
  int tags[6];
  std::vector<gsUPDATE_ENTRY> mixed = {{&tags[0], 10.0f, 1}, {&tags[1], 0.01f, 1}, {&tags[2], -1.0f, 1},
                                       {&tags[3], 0.01f, 1}, {&tags[4], 0.01f, 1}, {&tags[5], -1.0f, 1}};
  gsSortAndSizeBatches(mixed.data(), 6, 2, 8);
  EXPECT_LT(mixed[0].averageMs, 0.0f);
  EXPECT_LT(mixed[1].averageMs, 0.0f);
  EXPECT_EQ(mixed[5].object, &tags[0]);
  const int32_t batches[] = {5, 4, 3, 2, 1, 1};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(mixed[size_t(i)].batch, batches[i]) << i;
}

TEST(GsSingleUpdateTask, ImmediateAndQueuedChanges) {
  UNIT a, b, c, never;
  COUNTING_TASK task(true, 2, 4);
  task.Add(&a, true);
  task.Add(&b, true);  // measuring: newcomers go to the front
  EXPECT_EQ(task.ItemCount(), 2);
  EXPECT_EQ(task.Entry(0).object, &b);
  EXPECT_EQ(task.Entry(0).averageMs, -1.0f);
  EXPECT_EQ(task.added, 2);

  task.Remove(&never, true);
  EXPECT_EQ(task.ItemCount(), 2);
  EXPECT_EQ(task.removed, 0);
  task.Remove(&a, true);  // the last entry: nothing moves
  EXPECT_EQ(task.ItemCount(), 1);
  EXPECT_EQ(task.Entry(0).object, &b);
  EXPECT_EQ(task.removed, 1);

  // A removal queued before the matching addition finds nothing; the addition stays.
  task.Remove(&c, false);
  task.Add(&c, false);
  EXPECT_EQ(task.ItemCount(), 1);
  EXPECT_EQ(task.PendingCount(), 2);
  task.ApplyPending();
  EXPECT_EQ(task.PendingCount(), 0);
  ASSERT_EQ(task.ItemCount(), 2);
  EXPECT_EQ(task.removed, 1);
  EXPECT_EQ(task.added, 3);
  EXPECT_EQ(task.ItemsPerSubTask(0), 2);  // both unmeasured: 2, 1
  EXPECT_EQ(task.ItemsPerSubTask(1), 1);
  EXPECT_STREQ(task.TypeName(), "SingleUpdate");

  task.RunItem(0);
  task.RunItem(1);
  EXPECT_GE(task.Entry(0).averageMs, 0.0f);
  EXPECT_EQ(b.updates + c.updates, 2);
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
  }
}

}  // namespace
