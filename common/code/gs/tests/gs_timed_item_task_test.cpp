// The timed item task: queued and immediate list changes, batch sizes from
// measured costs, the cost update rule and runs over the worker sub-tasks.
#include "gs/kvl/gs_timed_item_task.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

std::atomic<int32_t> g_runs[8];

void Count(void *item, int32_t) { g_runs[*static_cast<int32_t *>(item)].fetch_add(1); }

class NOTED_TASK : public gsTIMED_ITEM_TASK {
public:
  NOTED_TASK(int32_t workers, int32_t maxItems) : gsTIMED_ITEM_TASK("test", workers, maxItems, Count) {}
  std::vector<void *> added, removed;

protected:
  void OnItemAdded(void *item) override { added.push_back(item); }
  void OnItemRemoved(void *item) override { removed.push_back(item); }
};

std::vector<int32_t> Batches(const dsARRAY<gsTIMED_ITEM> &items) {
  std::vector<int32_t> out;
  for (const gsTIMED_ITEM &i : items) out.push_back(i.batch);
  return out;
}

TEST(GsTimedItemTask, BatchesGrowFromTheCheapEndUpToTheLimits) {
  const struct {
    std::vector<float> costs;
    int32_t maxItems, subTasks;
    std::vector<int32_t> batches;
  } cases[] = {
      // Cheap items: never split for cost, only by the maximum.
      {{0.001f, 0.001f, 0.001f, 0.001f, 0.001f}, 8, 4, {5, 4, 3, 2, 1}},
      {{0.001f, 0.001f, 0.001f, 0.001f, 0.001f}, 3, 4, {3, 3, 3, 2, 1}},
      // A dear item runs alone; the cheap ones behind it group.
      {{0.001f, 5.0f, 0.002f, 0.001f}, 8, 2, {1, 3, 2, 1}},
      // Not measured items come first and grow from the first measured run.
      {{-1.0f, 0.001f, -1.0f}, 8, 4, {3, 2, 1}},
      {{-1.0f, -1.0f}, 8, 4, {2, 1}},
      {{-1.0f, -1.0f, -1.0f}, 2, 4, {2, 2, 1}},
  };
  for (const auto &c : cases) {
    dsARRAY<gsTIMED_ITEM> items;
    for (float cost : c.costs) items.Add(gsTIMED_ITEM{nullptr, cost, 1});
    gsTimedItemsRebalance(items, c.maxItems, c.subTasks);
    EXPECT_EQ(Batches(items), c.batches) << c.costs.size() << " items, max " << c.maxItems;
    for (int32_t i = 1; i < items.Length(); ++i) {  // unmeasured first, then dearest first
      if (items[i - 1].cost >= 0.0f) {
        EXPECT_GE(items[i - 1].cost, items[i].cost);
      }
    }
  }
}

TEST(GsTimedItemTask, CostsFollowFallsSlowlyAndRisesQuickly) {
  const struct {
    float old, measured, want;
  } cases[] = {
      {-1.0f, 2.0f, 2.0f},                  // first measurement
      {10.0f, 5.0f, 0.8f * 10.0f + 0.2f * 5.0f},
      {5.0f, 10.0f, 0.7f * 10.0f + 0.3f * 5.0f},
      {3.0f, 3.0f, 3.0f},
      {3.0f, 51.0f, 3.0f},                  // a stall is dropped
      {-1.0f, 60.0f, -1.0f},
  };
  for (const auto &c : cases) EXPECT_FLOAT_EQ(gsTimedItemCost(c.old, c.measured), c.want) << c.old << " " << c.measured;
}

TEST(GsTimedItemTask, QueuedChangesWaitForPrepare) {
  NOTED_TASK task(2, 4);
  int32_t ids[4] = {0, 1, 2, 3};
  task.Prepare();  // empty: nothing to apply, nothing runs
  EXPECT_EQ(task.ItemCount(), 0);
  task.Add(&ids[0], false);
  task.Add(&ids[1], false);
  task.Add(&ids[2], false);
  task.Remove(&ids[3], false);  // never added: the list stays as it is
  EXPECT_EQ(task.ItemCount(), 0);
  task.Prepare();
  ASSERT_EQ(task.ItemCount(), 3);
  EXPECT_EQ(task.added, (std::vector<void *>{&ids[0], &ids[1], &ids[2]}));
  EXPECT_TRUE(task.removed.empty());
  EXPECT_EQ(task.GetItems()[0].cost, -1.0f);
  EXPECT_EQ(task.GetItems()[0].batch, 1);
  task.Remove(&ids[0], false);
  task.Prepare();
  ASSERT_EQ(task.ItemCount(), 2);
  EXPECT_EQ(task.GetItems()[0].item, &ids[2]);  // the last entry took its place
  EXPECT_EQ(task.removed, std::vector<void *>{&ids[0]});
  // Immediate changes apply at once.
  task.Add(&ids[3], true);
  EXPECT_EQ(task.ItemCount(), 3);
  task.Remove(&ids[1], true);
  EXPECT_EQ(task.ItemCount(), 2);
}

TEST(GsTimedItemTask, EveryItemRunsOnceAndBalancingMeasuresIt) {
  for (bool balancing : {false, true}) {
    for (auto &r : g_runs) r.store(0);
    NOTED_TASK task(3, 2);
    task.SetBalancing(balancing);
    int32_t ids[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    for (int32_t &id : ids) task.Add(&id, false);
    task.Add(nullptr, false);  // a null item is skipped
    task.Prepare();
    if (!balancing) {
      EXPECT_EQ(task.ItemsPerSubTask(0), 2);  // the even share, capped
    }
    task.RunSubTasks();
    for (const auto &r : g_runs) EXPECT_EQ(r.load(), 1) << balancing;
    for (const gsTIMED_ITEM &i : task.GetItems()) {
      if (i.item) {
        EXPECT_EQ(i.cost >= 0.0f, balancing) << i.cost;
      }
    }
    if (balancing) {
      task.Prepare();  // rebalanced from the measured costs
      for (int32_t i = 0; i < task.ItemCount(); ++i)
        EXPECT_EQ(task.ItemsPerSubTask(i), task.GetItems()[i].batch);
      // A new item waits at the front, unmeasured.
      int32_t late = 0;
      task.Add(&late, true);
      EXPECT_EQ(task.GetItems()[0].item, &late);
      EXPECT_EQ(task.GetItems()[0].cost, -1.0f);
    }
  }
}

TEST(GsTimedItemTask, ChangesFromManyThreadsAreAllApplied) {
  NOTED_TASK task(2, 4);
  static int32_t slots[4][500];
  std::vector<std::thread> threads;
  for (int32_t t = 0; t < 4; ++t)
    threads.emplace_back([&task, t]() {
      for (int32_t &slot : slots[t]) task.Add(&slot, t % 2 == 0);  // queued and immediate
      for (int32_t i = 0; i < 100; ++i) task.Remove(&slots[t][i], t % 2 == 0);
    });
  for (std::thread &t : threads) t.join();
  task.Prepare();
  EXPECT_EQ(task.ItemCount(), 4 * 400);
  EXPECT_EQ(task.added.size(), 2000u);
  EXPECT_EQ(task.removed.size(), 400u);
}

}  // namespace
