// The timed item task: queued and immediate list changes, batch sizes from
// measured costs, the cost update rule and runs over the worker sub-tasks.
#include "common/ds/ds_timed_item_task.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace {

std::atomic<int32_t> g_runs[8];
std::atomic<int32_t> g_wrongIndex{0};
const gsTIMED_ITEM_TASK *g_running = nullptr;

void Count(void *item, int32_t index) {
  if (g_running && g_running->GetItems()[index].item != item) g_wrongIndex.fetch_add(1);
  g_runs[*static_cast<int32_t *>(item)].fetch_add(1);
}

class NOTED_TASK : public gsTIMED_ITEM_TASK {
public:
  NOTED_TASK(int32_t workers, int32_t maxItems, bool balancing = false)
      : gsTIMED_ITEM_TASK("test", workers, maxItems, Count, balancing) {}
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

std::vector<float> Costs(const dsARRAY<gsTIMED_ITEM> &items) {
  std::vector<float> out;
  for (const gsTIMED_ITEM &i : items) out.push_back(i.cost);
  return out;
}

TEST(GsTimedItemTask, BatchesGrowFromTheDearEndUpToTheLimits) {
  const struct {
    std::vector<float> costs;
    int32_t maxItems, subTasks;
    std::vector<float> sorted;  // unmeasured first, then cheapest first
    std::vector<int32_t> batches;
  } cases[] = {
      // Cheap items: never split for cost, only by the maximum.
      {{0.001f, 0.001f, 0.001f, 0.001f, 0.001f}, 8, 4, {0.001f, 0.001f, 0.001f, 0.001f, 0.001f}, {5, 4, 3, 2, 1}},
      {{0.001f, 0.001f, 0.001f, 0.001f, 0.001f}, 3, 4, {0.001f, 0.001f, 0.001f, 0.001f, 0.001f}, {3, 3, 3, 2, 1}},
      // A dear item runs alone at the end; the cheap ones before it group.
      {{0.001f, 5.0f, 0.002f, 0.001f}, 8, 2, {0.001f, 0.001f, 0.002f, 5.0f}, {3, 2, 1, 1}},
      // Cheap runs are weighed against the dear work too: they fill up to the
      // maximum while the two dear items stay alone.
      {{5.0f, 0.2f, 0.2f, 5.0f, 0.2f, 0.2f, 0.2f, 0.2f},
       4,
       2,
       {0.2f, 0.2f, 0.2f, 0.2f, 0.2f, 0.2f, 5.0f, 5.0f},
       {4, 4, 4, 3, 2, 1, 1, 1}},
      // Not measured items come first and grow from the first measured run.
      {{10.0f, 0.01f, -1.0f, 0.01f, 0.01f, -1.0f}, 8, 2, {-1.0f, -1.0f, 0.01f, 0.01f, 0.01f, 10.0f}, {5, 4, 3, 2, 1, 1}},
      {{-1.0f, 0.001f, -1.0f}, 8, 4, {-1.0f, -1.0f, 0.001f}, {3, 2, 1}},
      // Nothing measured: 1, 2, 3, ... from the end, capped at the maximum.
      {{-1.0f, -1.0f}, 8, 4, {-1.0f, -1.0f}, {2, 1}},
      {{-1.0f, -1.0f, -1.0f, -1.0f, -1.0f}, 3, 2, {-1.0f, -1.0f, -1.0f, -1.0f, -1.0f}, {3, 3, 3, 2, 1}},
      // Limits below one count as one.
      {{1.0f, -1.0f, 1.0f}, 0, 0, {-1.0f, 1.0f, 1.0f}, {1, 1, 1}},
      {{}, 8, 4, {}, {}},
  };
  for (const auto &c : cases) {
    dsARRAY<gsTIMED_ITEM> items;
    for (float cost : c.costs) items.Add(gsTIMED_ITEM{nullptr, cost, 1});
    gsTimedItemsRebalance(items, c.maxItems, c.subTasks);
    EXPECT_EQ(Costs(items), c.sorted) << c.costs.size() << " items, max " << c.maxItems;
    EXPECT_EQ(Batches(items), c.batches) << c.costs.size() << " items, max " << c.maxItems;
  }
}

TEST(GsTimedItemTask, CostsFollowFallsSlowlyAndRisesQuickly) {
  const struct {
    float old, measured, want;
  } cases[] = {
      {-1.0f, 2.0f, 2.0f},  // first measurement
      {2.0f, 1.0f, 1.8f},   // 0.8 * 2 + 0.2 * 1
      {1.8f, 4.0f, 3.34f},  // 0.7 * 4 + 0.3 * 1.8
      {3.0f, 3.0f, 3.0f},
      {3.0f, 50.0f, 0.7f * 50.0f + 0.3f * 3.0f},  // the limit itself still counts
      {3.0f, 51.0f, 3.0f},                        // a stall is dropped
      {-1.0f, 60.0f, -1.0f},
      {3.0f, NAN, 3.0f},
  };
  for (const auto &c : cases) EXPECT_FLOAT_EQ(gsTimedItemCost(c.old, c.measured), c.want) << c.old << " " << c.measured;
}

TEST(GsTimedItemTask, QueuedChangesWaitForApplyPending) {
  NOTED_TASK task(2, 4);
  int32_t ids[5] = {0, 1, 2, 3, 4};
  EXPECT_STREQ(task.TypeName(), "SingleUpdate");
  EXPECT_STREQ(task.GetName(), "test");
  task.ApplyPending();  // empty: nothing to apply, nothing runs
  EXPECT_EQ(task.ItemCount(), 0);
  task.Add(&ids[0], false);
  task.Add(&ids[1], false);
  task.Add(&ids[2], false);
  task.Remove(&ids[3], false);  // never added: the list stays as it is
  EXPECT_EQ(task.ItemCount(), 0);
  EXPECT_EQ(task.PendingCount(), 4);
  task.ApplyPending();
  EXPECT_EQ(task.PendingCount(), 0);
  ASSERT_EQ(task.ItemCount(), 3);
  EXPECT_EQ(task.added, (std::vector<void *>{&ids[0], &ids[1], &ids[2]}));
  EXPECT_TRUE(task.removed.empty());
  EXPECT_EQ(task.GetItems()[0].cost, -1.0f);
  EXPECT_EQ(task.GetItems()[0].batch, 1);
  task.Remove(&ids[0], false);
  task.ApplyPending();
  ASSERT_EQ(task.ItemCount(), 2);
  EXPECT_EQ(task.GetItems()[0].item, &ids[2]);  // the last entry took its place
  EXPECT_EQ(task.removed, std::vector<void *>{&ids[0]});

  // A removal queued before the matching addition applies first and finds
  // nothing; the addition then stays.
  task.Remove(&ids[4], false);
  task.Add(&ids[4], false);
  task.ApplyPending();
  ASSERT_EQ(task.ItemCount(), 3);
  EXPECT_EQ(task.GetItems()[2].item, &ids[4]);
  EXPECT_EQ(task.removed.size(), 1u);
}

TEST(GsTimedItemTask, ImmediateChangesApplyAtOnce) {
  int32_t ids[4] = {0, 1, 2, 3};
  for (bool balancing : {false, true}) {
    NOTED_TASK task(2, 4, balancing);
    task.Add(&ids[0], true);
    task.Add(&ids[1], true);
    ASSERT_EQ(task.ItemCount(), 2);
    // Balancing: a newcomer waits at the front with the unmeasured; else it is appended.
    EXPECT_EQ(task.GetItems()[0].item, balancing ? &ids[1] : &ids[0]) << balancing;
    EXPECT_EQ(task.GetItems()[0].cost, -1.0f);
    EXPECT_EQ(task.added.size(), 2u);

    task.Remove(&ids[3], true);  // never added
    EXPECT_EQ(task.ItemCount(), 2);
    EXPECT_TRUE(task.removed.empty());
    void *first = task.GetItems()[0].item;
    task.Remove(task.GetItems()[1].item, true);  // the last entry: nothing moves
    ASSERT_EQ(task.ItemCount(), 1);
    EXPECT_EQ(task.GetItems()[0].item, first);
    EXPECT_EQ(task.removed.size(), 1u);
  }
}

TEST(GsTimedItemTask, EveryItemRunsOnceAndBalancingMeasuresIt) {
  for (bool balancing : {false, true}) {
    for (auto &r : g_runs) r.store(0);
    g_wrongIndex.store(0);
    NOTED_TASK task(3, 2);
    g_running = &task;
    task.SetBalancing(balancing);
    EXPECT_EQ(task.IsBalancing(), balancing);
    int32_t ids[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    for (int32_t &id : ids) task.Add(&id, false);
    task.Add(nullptr, false);  // a null item is skipped
    task.ApplyPending();
    if (!balancing) {
      EXPECT_EQ(task.ItemsPerSubTask(0), 2);  // the even share, capped
    } else {
      // Nothing measured yet: the batches count up from the end.
      EXPECT_EQ(task.ItemsPerSubTask(task.ItemCount() - 1), 1);
      EXPECT_EQ(task.ItemsPerSubTask(task.ItemCount() - 2), 2);
    }
    task.RunSubTasks();
    EXPECT_EQ(task.ItemsDone(), 9);
    for (const auto &r : g_runs) EXPECT_EQ(r.load(), 1) << balancing;
    EXPECT_EQ(g_wrongIndex.load(), 0);  // the callback's index is the item's place
    for (const gsTIMED_ITEM &i : task.GetItems()) {
      if (i.item) {
        EXPECT_EQ(i.cost >= 0.0f, balancing) << i.cost;
      }
    }
    if (balancing) {
      task.ApplyPending();  // rebalanced from the measured costs
      for (int32_t i = 0; i < task.ItemCount(); ++i)
        EXPECT_EQ(task.ItemsPerSubTask(i), task.GetItems()[i].batch);
      // Turned off, the even share comes back and nothing more is measured.
      task.SetBalancing(false);
      const std::vector<float> before = Costs(task.GetItems());
      task.ApplyPending();
      task.RunSubTasks();
      EXPECT_EQ(Costs(task.GetItems()), before);
      EXPECT_EQ(task.ItemsPerSubTask(0), 2);
    }
    g_running = nullptr;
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
  task.ApplyPending();
  EXPECT_EQ(task.ItemCount(), 4 * 400);
  EXPECT_EQ(task.added.size(), 2000u);
  EXPECT_EQ(task.removed.size(), 400u);
}

// Queued changes only touch the pending list, so they may come while the
// sub-tasks run (measuring) and join at the next ApplyPending.
TEST(GsTimedItemTask, QueuedChangesDuringARunWaitForTheNextFrame) {
  for (auto &r : g_runs) r.store(0);
  NOTED_TASK task(4, 3, true);
  static int32_t ids[8] = {0, 1, 2, 3, 4, 5, 6, 7};
  for (int32_t i = 0; i < 4; ++i) task.Add(&ids[i], false);
  task.ApplyPending();
  std::atomic<bool> go{false};
  std::thread adder([&task, &go]() {
    while (!go.load()) std::this_thread::yield();
    for (int32_t i = 4; i < 8; ++i) task.Add(&ids[i], false);
    task.Remove(&ids[0], false);
  });
  go.store(true);
  for (int32_t frame = 0; frame < 20; ++frame) {
    task.RunSubTasks();
    EXPECT_EQ(task.ItemsDone(), task.ItemCount());
  }
  adder.join();
  task.ApplyPending();
  EXPECT_EQ(task.ItemCount(), 7);
  EXPECT_EQ(task.removed, std::vector<void *>{&ids[0]});
}

}  // namespace
