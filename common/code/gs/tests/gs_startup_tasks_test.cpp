#include "gs/startup/gs_startup_tasks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "common/ap/jobs/ap_async_op.h"
#include "common/ap/jobs/ap_job_manager.h"

namespace {
class SLOW_TASK final : public apASYNC_OP {
public:
  explicit SLOW_TASK(std::atomic<int32_t> &done, int32_t ms) : done(done), ms(ms) {}
  void Run() override {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    done.fetch_add(1);
  }
  std::atomic<int32_t> &done;
  int32_t ms;
};
}  // namespace

TEST(GsStartupTasks, WaitReturnsOnlyAfterEveryAddedTask) {
  gsSetStartupJobManager(nullptr);
  std::atomic<int32_t> done{0};
  SLOW_TASK early(done, 1);
  EXPECT_FALSE(gsAddStartupTask(&early));  // no job manager yet: refused
  gsWaitStartupTasks();                     // and waiting returns at once

  apJOB_MANAGER m("engJobMng", 3);
  gsSetStartupJobManager(&m);
  SLOW_TASK a(done, 30), b(done, 5), c(done, 60);
  ASSERT_TRUE(gsAddStartupTask(&a));
  ASSERT_TRUE(gsAddStartupTask(&b));
  ASSERT_TRUE(gsAddStartupTask(&c));
  gsWaitStartupTasks();
  EXPECT_EQ(done.load(), 3);

  // A second round reuses the barrier.
  SLOW_TASK d(done, 20);
  ASSERT_TRUE(gsAddStartupTask(&d));
  gsWaitStartupTasks();
  EXPECT_EQ(done.load(), 4);
  a.Wait();
  b.Wait();
  c.Wait();
  d.Wait();
  gsSetStartupJobManager(nullptr);
}

namespace {
TEST(GsStartupTasks, AWaitThatTimesOutReturnsAndTheNextRoundStillWorks) {
  apJOB_MANAGER m("engJobMng", 2);
  gsSetStartupJobManager(&m);
  std::atomic<int32_t> done{0};
  SLOW_TASK slow(done, 400);
  ASSERT_TRUE(gsAddStartupTask(&slow));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(gsWaitStartupTasks(20));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
  EXPECT_EQ(done.load(), 0);

  // A new round, while the late task still runs: waits for its own task only.
  SLOW_TASK quick(done, 5);
  ASSERT_TRUE(gsAddStartupTask(&quick));
  EXPECT_TRUE(gsWaitStartupTasks(5000));
  EXPECT_GE(done.load(), 1);
  slow.Wait();
  quick.Wait();
  EXPECT_EQ(done.load(), 2);
  EXPECT_TRUE(gsWaitStartupTasks());  // nothing left to wait for
  gsSetStartupJobManager(nullptr);
}
}  // namespace
