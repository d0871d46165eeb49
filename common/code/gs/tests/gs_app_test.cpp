// The application layer: named start-up steps, callback lists, the frame
// hub's deferred passes and their capacity, the frame timing step, the job
// managers, the frame task graph and the driver's order.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "common/ap/config/ap_cfg_engine_vars.h"
#include "common/ap/config/ap_cfg_var.h"
#include "common/ap/startup/ap_service_registry.h"
#include "common/ds/ds_json.h"
#include "gs/app/gs_app_state.h"
#include "gs/app/gs_application.h"
#include "gs/app/gs_driver.h"
#include "gs/app/gs_frame.h"
#include "gs/app/gs_frame_tasks.h"
#include "gs/app/gs_job_managers.h"
#include "gs/app/gs_startup_steps.h"
#include "testing/log_capture.h"

namespace {

std::vector<std::string> g_calls;

bool OkA(apSERVICE_REGISTRY &) { return g_calls.push_back("+A"), true; }
bool OkB(apSERVICE_REGISTRY &) { return g_calls.push_back("+B"), true; }
bool Fails(apSERVICE_REGISTRY &) { return g_calls.push_back("+F"), false; }
void DoneA(apSERVICE_REGISTRY &) { g_calls.push_back("-A"); }
void DoneB(apSERVICE_REGISTRY &) { g_calls.push_back("-B"); }
void DoneF(apSERVICE_REGISTRY &) { g_calls.push_back("-F"); }
void DoneLast(apSERVICE_REGISTRY &) { g_calls.push_back("-L"); }

class GsApp : public StartedLogFixture {
protected:
  void SetUp() override {
    StartedLogFixture::SetUp();
    g_calls.clear();
    gsClearAppState(0xFFFFFFFFu);
    gsGetFrameHub().Reset();
  }
  void TearDown() override {
    gsClearAppState(0xFFFFFFFFu);
    gsGetFrameHub().Reset();
    StartedLogFixture::TearDown();
  }
  bool LoggedText(int32_t level, const char *category, const std::string &text) {
    for (const CapturedRecord &r : Logged())
      if (r.level == level && r.category == category && r.text.find(text) != std::string::npos) return true;
    return false;
  }
};

}  // namespace

TEST_F(GsApp, StartupStopsAtTheFailingStepAndTeardownRunsEveryStepInReverse) {
  const gsSTARTUP_STEP steps[] = {
      {"stepA", OkA, DoneA},
      {"absentStep", nullptr, nullptr},
      {"stepF", Fails, DoneF},
      {"stepB", OkB, DoneB},
      {"stepL", OkA, DoneLast},
  };
  apSERVICE_REGISTRY registry;
  int32_t failed = 0;
  EXPECT_FALSE(gsRunStartupSteps(steps, 5, registry, &failed));
  EXPECT_EQ(failed, 2);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"+A", "+F"}));  // nothing after the failure starts
  EXPECT_TRUE(LoggedText(apLOG_LEVEL_CRITICAL, "fatal errors", "stepF"));
  EXPECT_TRUE(LoggedText(apLOG_LEVEL_WARNING, "engine/startup", "absentStep: subsystem absent"));

  g_calls.clear();
  gsRunTeardownSteps(steps, 5, registry);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"-L", "-B", "-F", "-A"}));
}

TEST_F(GsApp, CallbackListRunsEntriesAppendedDuringThePass) {
  gsCALLBACK_LIST list;
  std::vector<int> order;
  list.Add([&] {
    order.push_back(1);
    list.Add([&] { order.push_back(3); });
  });
  const int32_t second = list.Add([&] { order.push_back(2); });
  list.Run();
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
  EXPECT_TRUE(list.Remove(second));
  EXPECT_FALSE(list.Remove(second));
  order.clear();
  list.Run();  // the first entry appends another 3 again
  EXPECT_EQ(order, (std::vector<int>{1, 3, 3}));
}

namespace {
struct COUNTING_OBJECT : gsFRAME_OBJECT {
  int stops = 0, removals = 0;
  void Stop() override { ++stops; }
  void OnRemoved(bool) override { ++removals; }
};
struct COUNTING_OP : gsACTIVATABLE_OP {
  int activations = 0, deactivations = 0;
  void Run() override {}
  void Activate() override { ++activations; }
  void Deactivated() override { ++deactivations; }
};
}  // namespace

TEST_F(GsApp, StopRequestWhileALevelIsLoadedWaitsForTheDeferredPass) {
  gsFRAME_HUB &hub = gsGetFrameHub();
  COUNTING_OBJECT now, later;
  hub.RegisterActiveObject(&now, false);
  hub.RegisterActiveObject(&later, false);
  EXPECT_TRUE(hub.StopObject(&now));  // no level: at once
  EXPECT_EQ(now.stops, 1);

  gsSetAppState(GS_STA_LEVEL_LOADED);
  EXPECT_TRUE(hub.StopObject(&later));
  EXPECT_TRUE(hub.StopObject(&later));  // already requested: nothing more
  EXPECT_EQ(later.stops, 0);
  hub.ProcessDeferred();
  EXPECT_EQ(later.stops, 1);
  hub.RemoveStopped();
  EXPECT_EQ(hub.ActiveObjectCount(), 0);
  EXPECT_EQ(now.removals + later.removals, 2);
}

TEST_F(GsApp, DeferredArraysRefuseTheEntryPastTheirCapacity) {
  gsFRAME_HUB &hub = gsGetFrameHub();
  gsSetAppState(GS_STA_LEVEL_LOADED);
  std::vector<COUNTING_OBJECT> objects(gsFRAME_HUB::kDeferredCapacity + 1);
  std::vector<COUNTING_OP> ops(gsFRAME_HUB::kDeferredCapacity + 1);
  for (int32_t i = 0; i < gsFRAME_HUB::kDeferredCapacity; ++i) {
    hub.RegisterActiveObject(&objects[i], false);
    ASSERT_TRUE(hub.StopObject(&objects[i]));
    ASSERT_TRUE(hub.ActivateOperation(&ops[i]));
  }
  COUNTING_OBJECT &extra = objects.back();
  hub.RegisterActiveObject(&extra, false);
  EXPECT_FALSE(hub.StopObject(&extra));
  EXPECT_FALSE(hub.ActivateOperation(&ops.back()));
  EXPECT_EQ(ops.back().activations, 0);
  EXPECT_TRUE(LoggedText(apLOG_LEVEL_ERROR, "engine/frame", "Stop request refused"));
  EXPECT_TRUE(LoggedText(apLOG_LEVEL_ERROR, "engine/frame", "Activation refused"));

  hub.ProcessDeferred();
  EXPECT_EQ(hub.RunningOperationCount(), gsFRAME_HUB::kDeferredCapacity);
  // The refused request was not marked: after the pass it is accepted.
  EXPECT_TRUE(hub.StopObject(&extra));
  hub.ProcessDeferred();
  EXPECT_EQ(extra.stops, 1);
  hub.RemoveStopped();
  EXPECT_EQ(hub.ActiveObjectCount(), 0);
}

// ---------------------------------------------------------------------------
// Timing, with a clock the test drives
// ---------------------------------------------------------------------------

namespace {
int64_t g_now = 0;
int64_t FakeCounter() { return g_now += 1; }  // a real counter moves between reads
int64_t FakeFrequency() { return 1000000; }  // microseconds
void FakeSleep(uint32_t ms) { g_now += static_cast<int64_t>(ms) * 1000; }
void FakeYield() {}
const gsFRAME_CLOCK kFakeClock = {FakeCounter, FakeFrequency, FakeSleep, FakeYield};

struct TIMING_CASE {
  float cap;
  int64_t workMicros;  // what the frame itself took
  float minFrameTime;
  float delta;  // expected frame delta, smoothing off
};
}  // namespace

TEST_F(GsApp, TimingStepCapsTheRateAndLimitsTheDelta) {
  static const TIMING_CASE kCases[] = {
      {24.0f, 1000, 1.0f / 24.0f, 1.0f / 24.0f},  // waits to the cap
      {0.0f, 200000, 0.2f, 0.05f},                 // a long frame is limited to 0.05 s
      {0.0f, 0, 0.0f, 0.0f},                       // no time, no delta
      {60.0f, 50000, 0.05f, 0.05f},                // slower than the cap: no wait
  };
  gsSetFrameClock(&kFakeClock);
  apCfgVars::CONFIG_enableFpsSmooth.SetFromJson(dsJSON::MakeBool(false));
  apCfgVars::CONFIG_enableFpsJumpsSmooth.SetFromJson(dsJSON::MakeBool(false));
  for (const TIMING_CASE &c : kCases) {
    SCOPED_TRACE(c.cap);
    gsFRAME_TIMING &t = gsGetFrameTiming();
    t = gsFRAME_TIMING();
    g_now = 1000000;
    t.lastCounter = g_now;
    apCFG_VAR *cap = &gsCfgMaxFpsValue;
    cap->SetFromJson(dsJSON::MakeFloat(c.cap));
    g_now += c.workMicros;
    gsFrameTimingStep();
    EXPECT_GE(t.frameTime + 1e-6f, c.minFrameTime);
    EXPECT_NEAR(t.frameDelta, c.delta, 1e-4f);
    cap->SetFromJson(dsJSON::MakeFloat(0.0f));
  }
  apCfgVars::CONFIG_enableFpsSmooth.SetFromJson(dsJSON::MakeBool(true));
  gsSetFrameClock(nullptr);
}

// ---------------------------------------------------------------------------
// Job managers and the frame task graph
// ---------------------------------------------------------------------------

TEST_F(GsApp, MoreEngineWorkersThanPerWorkerSlotsAreRefused) {
  apCfgVars::CONFIG_Threads_EngineWorkersCount.SetFromJson(dsJSON::MakeInt(gsMAX_ENGINE_WORKERS + 4));
  EXPECT_FALSE(gsMT_InitJobMng());
  EXPECT_EQ(engJobMng, nullptr);
  EXPECT_TRUE(LoggedText(apLOG_LEVEL_ERROR, "engine/startup", "is refused"));
  apCfgVars::CONFIG_Threads_EngineWorkersCount.SetFromJson(dsJSON::MakeInt(0));
}

namespace {
struct ORDER_TASK : gsFRAME_TASK {
  ORDER_TASK(const char *name, int32_t kind, std::vector<std::string> &log, std::mutex &lock)
      : gsFRAME_TASK(name, true, false), log(log), lock(lock) {
    threadKind = kind;
  }
  void Run() override {
    std::lock_guard<std::mutex> hold(lock);
    log.push_back(Name());
  }
  std::vector<std::string> &log;
  std::mutex &lock;
};
}  // namespace

TEST_F(GsApp, DedicatedServerFrameRunsTasksPhaseByPhaseWithoutRenderManagers) {
  apCfgVars::Multiplayer_IsDedicatedServer.SetFromJson(dsJSON::MakeBool(true));
  apCfgVars::CONFIG_Threads_EngineWorkersCount.SetFromJson(dsJSON::MakeInt(3));
  ASSERT_TRUE(gsMT_InitJobMng());
  EXPECT_NE(gsMainThread, nullptr);
  EXPECT_NE(gsLevelLoadingMTMng, nullptr);
  EXPECT_EQ(gsRenderMng, nullptr);
  EXPECT_EQ(gsMiscMng, nullptr);
  EXPECT_EQ(gsEngineWorkerCount(), 3);
  ASSERT_TRUE(gsMsgInit());
  {
    std::vector<std::string> log;
    std::mutex lock;
    ORDER_TASK late("late", GS_TASK_LATE, log, lock);
    ORDER_TASK post("post", GS_TASK_POST_UPDATE, log, lock);
    ORDER_TASK u1("update", GS_TASK_UPDATE, log, lock), u2("update", GS_TASK_UPDATE, log, lock);
    ORDER_TASK main("update", GS_TASK_MAIN_THREAD, log, lock);
    ORDER_TASK none("none", GS_TASK_NONE, log, lock);
    for (int frame = 0; frame < 3; ++frame) {
      log.clear();
      gsProcessFrame();
      ASSERT_EQ(log, (std::vector<std::string>{"update", "update", "update", "post", "late"}));
    }
    EXPECT_EQ(gsGetFrameCounter(), 3);
    EXPECT_EQ(gsGetFrameDecision().render, 0);  // a dedicated server never renders
  }
  gsMsgDone();
  gsMT_DoneJobMng();
  gsMT_ReleaseJobManagers();
  EXPECT_EQ(engJobMng, nullptr);
  apCfgVars::CONFIG_Threads_EngineWorkersCount.SetFromJson(dsJSON::MakeInt(0));
  apCfgVars::Multiplayer_IsDedicatedServer.SetFromJson(dsJSON::MakeBool(false));
}

// ---------------------------------------------------------------------------
// Driver
// ---------------------------------------------------------------------------

namespace {
struct MARKER {
  ~MARKER() { g_calls.push_back("registry released"); }
};
bool g_entryResult = false;
bool HostLoad(const char *) { return g_calls.push_back("load"), true; }
bool HostEntry() { return g_calls.push_back("entry"), g_entryResult; }
void HostTerm() { g_calls.push_back("term"); }
}  // namespace

TEST_F(GsApp, DriverRunsTheTeardownOnlyWhenStartupFails) {
  apSERVICE_REGISTRY registry;
  registry.Put(new MARKER());
  gsSetApplication(new apAPPLICATION(registry, apAPP_DESC()));
  apAPP_DESC desc;
  desc.startup = [](apSERVICE_REGISTRY &) { return g_calls.push_back("startup"), false; };
  desc.teardown = [](apSERVICE_REGISTRY &) { g_calls.push_back("teardown"); };
  gsPostStartCallbacks().Add([] { g_calls.push_back("post-start"); });
  EXPECT_FALSE(gsRunApplication(desc));
  EXPECT_EQ(g_calls, (std::vector<std::string>{"startup", "teardown"}));
  delete gsGetApplication();
  gsSetApplication(nullptr);
  EXPECT_EQ(g_calls.back(), "registry released");
  gsPostStartCallbacks().Clear();
}

TEST_F(GsApp, DriverCallsTheTerminationOnlyAfterASuccessfulEntry) {
  for (bool entered : {false, true}) {
    SCOPED_TRACE(entered);
    g_calls.clear();
    gsClearAppState(0xFFFFFFFFu);
    g_entryResult = entered;
    gsKVL_HOST host;
    host.loadEntryModule = HostLoad;
    host.callEntryPoint = HostEntry;
    host.callTermination = HostTerm;
    gsSetKvlHost(&host);
    apCfgVars::CONFIG_maxFpsValueMinimized.SetFromJson(dsJSON::MakeFloat(20.0f));
    apSERVICE_REGISTRY registry;
    registry.Put(new MARKER());
    gsSetApplication(new apAPPLICATION(registry, apAPP_DESC()));
    apAPP_DESC desc;
    desc.startup = [](apSERVICE_REGISTRY &) { return g_calls.push_back("startup"), true; };
    desc.teardown = [](apSERVICE_REGISTRY &) { g_calls.push_back("teardown"); };
    const int32_t pre = gsPreLoopCallbacks().Add([] {
      g_calls.push_back("pre-loop");
      gsRequestQuit();  // the loop returns before its first frame
    });
    const int32_t shut = gsShutdownCallbacks().Add([] { g_calls.push_back("shutdown"); });
    EXPECT_TRUE(gsRunApplication(desc));
    EXPECT_EQ(gsGetApplication(), nullptr);
    std::vector<std::string> expected = {"startup", "entry", "pre-loop"};
    if (entered) expected.push_back("term");
    for (const char *tail : {"shutdown", "teardown", "registry released"}) expected.push_back(tail);
    // KVL.Loading.UseKVLBundle is true by default: the entry module is not
    // loaded by the driver.
    EXPECT_EQ(g_calls, expected);
    EXPECT_EQ(gsGetFrameCounter(), 0);
    gsPreLoopCallbacks().Remove(pre);
    gsShutdownCallbacks().Remove(shut);
    gsSetKvlHost(nullptr);
  }
}

// ---------------------------------------------------------------------------
// Parallel tasks in the frame graph
// ---------------------------------------------------------------------------

#include "gs/app/gs_parallel_frame_task.h"

namespace {
struct COUNTING_ITEMS : gsPARALLEL_TASK {
  COUNTING_ITEMS() : gsPARALLEL_TASK(4, 10) {}
  const char *TypeName() const override { return "CountingItems"; }
  int32_t ItemCount() const override { return 100; }
  void RunItem(int32_t index) override { hits[index].fetch_add(1); }
  std::atomic<int32_t> hits[100] = {};
};
struct AFTER_TASK : gsFRAME_TASK {
  AFTER_TASK(COUNTING_ITEMS &items) : gsFRAME_TASK("after", true, false), items(items) { SetWorker(true); }
  void Run() override { seenDone = items.ItemsDone(); }
  COUNTING_ITEMS &items;
  int32_t seenDone = -1;
};
}  // namespace

TEST_F(GsApp, ParallelSubTasksOnTheEngineWorkersRunEveryItemOncePerFrame) {
  apCfgVars::Multiplayer_IsDedicatedServer.SetFromJson(dsJSON::MakeBool(true));
  apCfgVars::CONFIG_Threads_EngineWorkersCount.SetFromJson(dsJSON::MakeInt(4));
  ASSERT_TRUE(gsMT_InitJobMng());
  ASSERT_TRUE(gsMsgInit());
  {
    COUNTING_ITEMS items;
    gsPARALLEL_FRAME_TASK parallel("counting", items);
    EXPECT_EQ(parallel.SubTaskCount(), 4);  // one per engine worker
    AFTER_TASK after(items);                // post-update: after every sub-task
    for (int frame = 1; frame <= 3; ++frame) {
      gsProcessFrame();
      for (int32_t i = 0; i < 100; ++i) ASSERT_EQ(items.hits[i].load(), frame) << i;
      EXPECT_EQ(after.seenDone, 100);
    }
  }
  gsMsgDone();
  gsMT_DoneJobMng();
  gsMT_ReleaseJobManagers();
  apCfgVars::CONFIG_Threads_EngineWorkersCount.SetFromJson(dsJSON::MakeInt(0));
  apCfgVars::Multiplayer_IsDedicatedServer.SetFromJson(dsJSON::MakeBool(false));
}

TEST_F(GsApp, ARestartRequestReentersTheScriptsAtTheNextFrame) {
  for (bool entered : {true, false}) {
    SCOPED_TRACE(entered);
    g_calls.clear();
    gsClearAppState(0xFFFFFFFFu);
    g_entryResult = true;
    gsKVL_HOST host;
    host.loadEntryModule = HostLoad;
    host.callEntryPoint = HostEntry;
    host.callTermination = HostTerm;
    gsSetKvlHost(&host);
    ASSERT_TRUE(gsMsgInit());
    if (entered) gsSetAppState(GS_STA_KVL_ENTERED);
    gsProcessFrame();  // no request: nothing happens
    EXPECT_TRUE(g_calls.empty());
    gsSetAppState(GS_STA_KVL_RESTART_REQ);
    gsProcessFrame();
    // The termination only when an entry had succeeded; the entry again.
    const std::vector<std::string> expected = entered ? std::vector<std::string>{"term", "entry"}
                                                      : std::vector<std::string>{"entry"};
    EXPECT_EQ(g_calls, expected);
    EXPECT_TRUE(gsTestAppState(GS_STA_KVL_ENTERED));
    EXPECT_FALSE(gsTestAppState(GS_STA_KVL_RESTART_REQ | GS_STA_KVL_RESTARTING));
    gsMsgDone();
    gsSetKvlHost(nullptr);
  }
}
