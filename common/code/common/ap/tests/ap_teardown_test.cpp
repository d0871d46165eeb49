// Teardown-time releases: builder task listeners and the main-thread record.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/ap/fio/ap_fio_builder_task.h"
#include "common/ap/startup/ap_main_thread_record.h"
#include "common/ap/profiler/ap_spike.h"

namespace {

std::vector<std::string> gEvents;

// Destroying a listener records which list it belonged to.
struct TRACKED {
  int list;
  TRACKED(int l) : list(l) {}
  TRACKED(const TRACKED &o) : list(o.list) {}
  ~TRACKED() {
    if (list >= 0) gEvents.push_back("destroy " + std::to_string(list));
  }
  void operator()(void *a, void *) const { gEvents.push_back("call " + std::to_string(list) + " " + (const char *)a); }
};

class TASK : public fioBUILDER_TASK {
public:
  TASK() : fioBUILDER_TASK("task") {}
  bool Run() override { return true; }
  void Cancel() override {}
};

}  // namespace

TEST(BuilderTask, NotifiesInOrderAndReleasesListsFromTheLast) {
  {
    TASK task;
    for (int list = 0; list < 4; ++list) task.Listeners(list).Add(fioBUILDER_TASK::LISTENER(TRACKED(list)));
    task.Listeners(1).Add(fioBUILDER_TASK::LISTENER());
    task.Listeners(1).Add(fioBUILDER_TASK::LISTENER(TRACKED(1)));
    gEvents.clear();
    task.NotifyListeners(1, (void *)"x", nullptr);
    task.NotifyListeners(9, nullptr, nullptr);
    EXPECT_EQ(gEvents, (std::vector<std::string>{"call 1 x", "call 1 x"}));
    gEvents.clear();
  }
  EXPECT_EQ(gEvents, (std::vector<std::string>{"destroy 3", "destroy 2", "destroy 1", "destroy 1", "destroy 0"}));
}

namespace {

class WORKER_TASK : public fioBUILDER_WORKER_TASK {
public:
  WORKER_TASK() : fioBUILDER_WORKER_TASK("worker") {}
  bool Run() override { return osSetEvent(DoneEvent()); }
  void Cancel() override {}
};

}  // namespace

TEST(BuilderTask, WorkerTaskClosesItsHandles) {
  // Closing happens in the destructor; the sanitizer build's leak checker
  // sees an event that is not closed.
  auto *task = new WORKER_TASK;
  ASSERT_NE(task->DoneEvent(), nullptr);
  EXPECT_EQ(task->Thread(), nullptr);
  EXPECT_TRUE(task->Run());
  EXPECT_EQ(osWaitForObject(task->DoneEvent(), 0), 0);
  task->SetThread(osCreateEvent(false));  // any handle stands in for the thread
  delete task;
}

namespace {

struct OBJECT : apTEARDOWN_OBJECT {
  int id;
  explicit OBJECT(int i) : id(i) {}
  ~OBJECT() override { gEvents.push_back("delete " + std::to_string(id)); }
  void Shutdown() override { gEvents.push_back("shutdown " + std::to_string(id)); }
};

}  // namespace

TEST(Teardown, ReleasesRegisteredObjectsLastFirstThenThePlatform) {
  apSpikeCreate();
  apRegisterTeardownObject(new OBJECT(1));
  apRegisterTeardownObject(new OBJECT(2));
  gEvents.clear();
  EXPECT_TRUE(apTeardownLastStep());
  EXPECT_EQ(gEvents, (std::vector<std::string>{"shutdown 2", "delete 2", "shutdown 1", "delete 1"}));
  // The record is gone; a new one starts empty.
  EXPECT_TRUE(apGetMainThreadRecord()->objects.IsEmpty());
  EXPECT_TRUE(apTeardownLastStep());
}
