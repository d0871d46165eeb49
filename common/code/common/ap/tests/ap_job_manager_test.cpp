// Events, operations with prerequisites, and job managers.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <random>
#include <vector>

#include "common/ap/jobs/ap_async_op.h"
#include "common/ap/jobs/ap_event.h"
#include "common/ap/jobs/ap_job_manager.h"

namespace {

// Records where and in which order it ran.
class TestOp : public apASYNC_OP {
public:
  explicit TestOp(int32_t mask = -1, apJOB_MANAGER *owner = nullptr) : apASYNC_OP(mask), owner(owner) {}
  void Run() override {
    worker = owner ? apIsWorkerThread(owner) : -1;
    order = counter->fetch_add(1) + 1;
    for (apASYNC_OP *p : prerequisites)
      if (!p->IsDone()) ranEarly = true;
  }
  apJOB_MANAGER *owner;
  std::atomic<int> *counter = &shared;
  std::vector<apASYNC_OP *> prerequisites;
  int worker = -2;
  int order = 0;
  bool ranEarly = false;
  static std::atomic<int> shared;
};
std::atomic<int> TestOp::shared{0};

TEST(JobRing, FifoFullAndEmpty) {
  apJOB_RING ring(3);  // rounded up to 4
  EXPECT_EQ(ring.Capacity(), 4u);
  TestOp ops[5];
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(ring.Put(&ops[i]));
  EXPECT_FALSE(ring.Put(&ops[4]));
  for (int round = 0; round < 3; ++round) {  // positions wrap around the slots
    EXPECT_EQ(ring.Take(), &ops[0]);
    EXPECT_TRUE(ring.Put(&ops[0]));
    for (int i = 1; i < 4; ++i) EXPECT_EQ(ring.Take(), &ops[i]);
    EXPECT_EQ(ring.Take(), &ops[0]);
    EXPECT_EQ(ring.Take(), nullptr);
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(ring.Put(&ops[i]));
  }
}

TEST(JobOps, PrerequisitesGateTheQueue) {
  apJOB_MANAGER main("gsMainThread", 0);  // nothing runs until we say so
  TestOp a, b, c;
  apASYNC_OP::AddWaiters(&c, {&a, &b});
  EXPECT_EQ(c.pending.load(), 3);
  apASYNC_OP::Submit(&main, &c);
  apASYNC_OP::Submit(&main, &b);
  EXPECT_TRUE(main.RunOne());  // b
  EXPECT_TRUE(b.IsDone());
  EXPECT_FALSE(main.RunOne());  // c still waits for a
  apASYNC_OP::Submit(&main, &a);
  main.RunUntil(&c);
  EXPECT_TRUE(c.IsDone());
  EXPECT_GT(c.order, a.order);
  // A done prerequisite adds nothing.
  TestOp d;
  apASYNC_OP::AddWaiter(&d, &a);
  EXPECT_EQ(d.pending.load(), 1);
  // An event made after completion starts set.
  EXPECT_TRUE(a.GetEvent()->Wait(0));
  osAUTO_EVENT e;
  EXPECT_FALSE(e.Wait(0));
}

TEST(JobManager, WorkerMasksAndRunOnEachWorker) {
  apJOB_MANAGER m("engJobMng", 4);
  EXPECT_FALSE(m.IsSingleWorker());
  std::vector<std::unique_ptr<TestOp>> ops;
  for (int i = 0; i < 40; ++i) ops.push_back(std::make_unique<TestOp>(1 << (i % 4), &m));
  for (auto &op : ops) apASYNC_OP::Submit(&m, op.get());
  for (auto &op : ops) op->Wait();
  for (int i = 0; i < 40; ++i) EXPECT_EQ(ops[i]->worker, i % 4);

  std::mutex lock;
  std::vector<int> seen;
  auto record = [&] {
    std::lock_guard<std::mutex> hold(lock);
    seen.push_back(apIsWorkerThread(&m));
  };
  m.RunOnEachWorker(record);
  m.RunOnEachWorker(record, true);
  EXPECT_EQ(seen, std::vector<int>({0, 1, 2, 3, 3, 2, 1, 0}));
  EXPECT_EQ(apIsWorkerThread(&m), -1);
  apJOB_MANAGER single("gsRenderMng", 1);
  EXPECT_TRUE(single.IsSingleWorker());
}

TEST(JobManager, AThousandTaskGraphCompletesWithPinnedTasksOnTheirWorker) {
  apJOB_MANAGER m("engJobMng", 8, 3, 64);  // a small ring: fullness is part of the test
  std::mt19937 rng(7);
  const int n = 1000;
  std::vector<std::unique_ptr<TestOp>> ops;
  std::atomic<int> counter{0};
  for (int i = 0; i < n; ++i) {
    int mask = (i % 5 == 0) ? (1 << (i % 8)) : -1;
    ops.push_back(std::make_unique<TestOp>(mask, &m));
    TestOp *op = ops.back().get();
    op->counter = &counter;
    op->SetPriority(static_cast<uint8_t>(i % 3));
    for (int k = 0; k < 3 && i > 0; ++k) {
      apASYNC_OP *p = ops[rng() % i].get();
      op->prerequisites.push_back(p);
      apASYNC_OP::AddWaiter(op, p);
    }
  }
  TestOp last(-1, &m);
  for (auto &op : ops) apASYNC_OP::AddWaiter(&last, op.get());
  for (auto &op : ops) apASYNC_OP::Submit(&m, op.get());
  apASYNC_OP::Submit(&m, &last);  // SubmitAndWait would reset its prerequisites
  last.Wait();
  EXPECT_EQ(counter.load(), n);
  for (int i = 0; i < n; ++i) {
    ASSERT_TRUE(ops[i]->IsDone()) << i;
    EXPECT_FALSE(ops[i]->ranEarly) << i;
    if (i % 5 == 0) EXPECT_EQ(ops[i]->worker, i % 8) << i;
    else EXPECT_GE(ops[i]->worker, 0) << i;
  }
}

TEST(JobManager, AFullRingNeverLosesAnOperation) {
  // No workers: what does not fit runs on the submitting thread.
  apJOB_MANAGER main("gsMainThread", 0, 3, 4);
  std::vector<std::unique_ptr<TestOp>> ops;
  for (int i = 0; i < 10; ++i) {
    ops.push_back(std::make_unique<TestOp>());
    apASYNC_OP::Submit(&main, ops.back().get());
  }
  EXPECT_EQ(main.InlineRuns(), 6u);
  while (main.RunOne()) {
  }
  for (auto &op : ops) EXPECT_TRUE(op->IsDone());

  // Pinned operations wait for room and still run on their worker.
  apJOB_MANAGER pool("engJobMng", 2, 3, 2);
  std::vector<std::unique_ptr<TestOp>> pinned;
  for (int i = 0; i < 300; ++i) {
    pinned.push_back(std::make_unique<TestOp>(2, &pool));
    apASYNC_OP::Submit(&pool, pinned.back().get());
  }
  for (auto &op : pinned) {
    op->Wait();
    EXPECT_EQ(op->worker, 1);
  }
}

// Waiting for a join is the caller's licence to free the join's
// prerequisites: their runners must have let go of them before the join can
// run. A runner that still unlocked a prerequisite after releasing the join
// touched freed memory (the thread sanitizer build reports it).
TEST(JobManager, PrerequisitesMayBeFreedOnceTheirJoinIsDone) {
  apJOB_MANAGER m("engJobMng", 4);
  std::atomic<int> counter{0};
  for (int round = 0; round < 300; ++round) {
    std::vector<TestOp *> parts;
    TestOp join(-1, &m);
    join.counter = &counter;
    for (int i = 0; i < 4; ++i) {
      parts.push_back(new TestOp(-1, &m));
      parts.back()->counter = &counter;
      apASYNC_OP::AddWaiter(&join, parts.back());
    }
    for (TestOp *op : parts) apASYNC_OP::Submit(&m, op);
    apASYNC_OP::Submit(&m, &join);
    join.Wait();
    for (TestOp *op : parts) {
      EXPECT_TRUE(op->IsDone());
      delete op;
    }
  }
  EXPECT_EQ(counter.load(), 300 * 5);
}

TEST(JobManager, RunAndWaitAndShutdownWithin15msWaits) {
  auto start = std::chrono::steady_clock::now();
  {
    apJOB_MANAGER m("gsMiscMng", 3);
    std::atomic<int> runs{0};
    for (int i = 0; i < 20; ++i) m.RunAndWait([&runs] { runs.fetch_add(1); });
    EXPECT_EQ(runs.load(), 20);
  }
  // Stopping workers notice their flag within one 15 ms wait.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

}  // namespace
