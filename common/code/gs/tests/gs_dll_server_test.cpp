// The in-process server's pieces inside one engine: the event managers'
// linking and queues, the server host object running a server application
// on its thread (ready report, script start and stop, boost, failed
// start-up), and the application's console-close handling.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/ap/config/ap_cfg_engine_vars.h"
#include "common/ap/jobs/ap_job_manager.h"
#include "common/ds/ds_json.h"
#include "gs/app/gs_app_state.h"
#include "gs/app/gs_driver.h"
#include "gs/app/gs_frame.h"
#include "gs/app/gs_frame_tasks.h"
#include "gs/app/gs_job_managers.h"
#include "gs/dll_server/dll_server_event_manager.h"
#include "gs/dll_server/dll_server_host.h"
#include "gs/dll_server/gs_server_application.h"
#include "platform/os/plat_signal.h"
#include "testing/log_capture.h"

namespace {

std::mutex g_lock;
std::vector<std::string> g_calls;
void Note(const std::string &what) {
  std::lock_guard<std::mutex> hold(g_lock);
  g_calls.push_back(what);
}
std::vector<std::string> Calls() {
  std::lock_guard<std::mutex> hold(g_lock);
  return g_calls;
}

template <typename PRED>
bool WaitFor(PRED pred) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!pred()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

class GsDllServer : public StartedLogFixture {
protected:
  void SetUp() override {
    StartedLogFixture::SetUp();
    g_calls.clear();
    gsClearAppState(0xFFFFFFFFu);
    gsGetFrameHub().Reset();
    gsCfgMaxFpsValue.SetFromJson(dsJSON::MakeFloat(1000.0f));
  }
  void TearDown() override {
    dllServerDestroyHost();
    dllServerReleaseEventManager();
    gsSetKvlHost(nullptr);
    gsClearAppState(0xFFFFFFFFu);
    gsGetFrameHub().Reset();
    gsCfgMaxFpsValue.SetFromJson(dsJSON::MakeFloat(0.0f));
    StartedLogFixture::TearDown();
  }
  int32_t Said(int32_t level, const char *text) {
    int32_t n = 0;
    for (const CapturedRecord &r : Logged()) n += r.level == level && r.text.find(text) != std::string::npos;
    return n;
  }
};

// ---------------------------------------------------------------------------
// Event managers
// ---------------------------------------------------------------------------

TEST_F(GsDllServer, LinkedManagersQueueEachOthersEventsInOrderAndUnlinkBothWays) {
  dllSERVER_EVENT_MANAGER *game = dllServerGetEventManager();
  EXPECT_EQ(dllServerGetEventManager(), game);
  auto *server = new dllSERVER_EVENT_MANAGER();
  server->Link(game);
  EXPECT_EQ(game->Peer(), server);
  EXPECT_EQ(server->Peer(), game);

  for (const char *n : {"a", "b", "c"}) {
    dsARRAY<dsSTRING> args;
    args.Add(dsSTRING(n));
    game->Send("to-server", args);
  }
  server->Send("to-game", dsARRAY<dsSTRING>());
  dsARRAY<dllSERVER_EVENT> got;
  server->TakeEvents(got);
  ASSERT_EQ(got.Length(), 3);
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_STREQ(got[i].name.CStr(), "to-server");
    ASSERT_EQ(got[i].args.Length(), 1);
    EXPECT_EQ(got[i].args[0].CStr()[0], 'a' + i);
  }
  got.Clear();
  server->TakeEvents(got);
  EXPECT_EQ(got.Length(), 0);  // taking empties the queue

  // Dispatch without a script object: each event is skipped with a warning
  // and not kept for later.
  dllServerDispatchEvents();
  EXPECT_EQ(Said(apLOG_LEVEL_WARNING, "Skip event 'to-game', no kvl object for event manager"), 1);
  got.Clear();
  game->TakeEvents(got);
  EXPECT_EQ(got.Length(), 0);

  // The server's manager going unlinks the game's too.
  server->Release();
  EXPECT_EQ(game->Peer(), nullptr);
  game->Send("nowhere", dsARRAY<dsSTRING>());
  EXPECT_EQ(Said(apLOG_LEVEL_MESSAGE, "Send event 'nowhere'"), 1);
  EXPECT_EQ(Said(apLOG_LEVEL_MESSAGE, "Received event 'nowhere'"), 0);
}

TEST_F(GsDllServer, ReleasingTheSidesManagerUnlinksItEvenWhileAScriptObjectHoldsIt) {
  dllSERVER_EVENT_MANAGER *game = dllServerGetEventManager();
  auto *server = new dllSERVER_EVENT_MANAGER();
  game->Link(server);
  game->AddRef();  // as a script object's holder would
  dllServerReleaseEventManager();
  EXPECT_EQ(dllServerFindEventManager(), nullptr);
  EXPECT_EQ(server->Peer(), nullptr);
  EXPECT_EQ(game->RefCount(), 1);
  game->Release();
  server->Release();
}

// ---------------------------------------------------------------------------
// Server host object
// ---------------------------------------------------------------------------

// The script host the server's application calls: the entry point reports
// ready as the server's scripts would.
bool g_entryFails = false;
bool HostLoad(const char *) { return true; }
bool HostEntry() {
  Note("entry");
  if (g_entryFails) return false;
  if (dllSERVER_HOST *host = dllServerGetHost()) host->SignalKvlReady();
  return true;
}
void HostTerm() { Note("term"); }
const gsKVL_HOST kHost = {HostLoad, nullptr, HostEntry, HostTerm};

dllSERVER_HOST_PARAMS Params(bool startupSucceeds) {
  dllSERVER_HOST_PARAMS params;
  params.startup = [startupSucceeds](apSERVICE_REGISTRY &) {
    Note("startup");
    if (!startupSucceeds) return false;
    apCfgVars::Multiplayer_IsDedicatedServer.SetFromJson(dsJSON::MakeBool(true));
    apCfgVars::CONFIG_Threads_EngineWorkersCount.SetFromJson(dsJSON::MakeInt(2));
    gsSetKvlHost(&kHost);
    return gsMT_InitJobMng() && gsMsgInit();
  };
  params.teardown = [](apSERVICE_REGISTRY &) {
    Note("teardown");
    gsMsgDone();
    gsMT_DoneJobMng();
    gsMT_ReleaseJobManagers();
    apCfgVars::CONFIG_Threads_EngineWorkersCount.SetFromJson(dsJSON::MakeInt(0));
    apCfgVars::Multiplayer_IsDedicatedServer.SetFromJson(dsJSON::MakeBool(false));
  };
  return params;
}

TEST_F(GsDllServer, ScriptsReportReadyAfterStartKvlAndStopClearsIt) {
  g_entryFails = false;
  dllSERVER_HOST *host = dllServerCreateHost(Params(true));
  ASSERT_NE(host, nullptr);
  EXPECT_EQ(dllServerCreateHost(Params(true)), nullptr);  // one per library
  auto *gameEvents = new dllSERVER_EVENT_MANAGER();
  EXPECT_TRUE(host->Start("", false, nullptr, gameEvents));
  EXPECT_EQ(gameEvents->Peer(), dllServerFindEventManager());
  EXPECT_FALSE(host->Start("", false, nullptr, gameEvents));  // the game would unload on this

  EXPECT_FALSE(host->IsKvlRunning());
  EXPECT_EQ(host->WaitKvlReady(0), -2);
  host->StopKvl();  // not running: nothing
  host->StartKvl("");  // the stopped event is set from creation: no wait
  EXPECT_TRUE(host->IsKvlRunning());
  ASSERT_EQ(host->WaitKvlReady(10000), 0);
  EXPECT_EQ(host->WaitKvlReady(0), 0);
  host->StartKvl("");  // running: nothing

  host->StopKvl();
  EXPECT_FALSE(host->IsKvlRunning());
  ASSERT_TRUE(WaitFor([&] { return host->WaitKvlReady(0) == -2; }));
  // Started again: the entry point runs a second time.
  host->StartKvl("");
  ASSERT_EQ(host->WaitKvlReady(10000), 0);

  host->Shutdown();
  // The log is read once the server thread has ended.
  EXPECT_EQ(Said(apLOG_LEVEL_CRITICAL, "Dll Server already started (threadHandle exist)"), 1);
  const std::vector<std::string> calls = Calls();
  const std::vector<std::string> want = {"startup", "entry", "term", "entry", "term", "teardown"};
  EXPECT_EQ(calls, want);
  dllServerDestroyHost();
  EXPECT_EQ(dllServerGetHost(), nullptr);
  dllServerReleaseEventManager();
  EXPECT_EQ(gameEvents->Peer(), nullptr);
  gameEvents->Release();
}

TEST_F(GsDllServer, AFailedStartUpIsReportedTearsDownAndLeavesNothingRunning) {
  dllSERVER_HOST *host = dllServerCreateHost(Params(false));
  ASSERT_NE(host, nullptr);
  auto *gameEvents = new dllSERVER_EVENT_MANAGER();
  host->Start("", true, nullptr, gameEvents);
  ASSERT_TRUE(WaitFor([] { return Calls().size() >= 2; }));
  EXPECT_EQ(Calls(), (std::vector<std::string>{"startup", "teardown"}));
  EXPECT_FALSE(host->IsKvlRunning());
  dllServerDestroyHost();
  EXPECT_EQ(Said(apLOG_LEVEL_CRITICAL, "Dll server start-up failed"), 1);
  dllServerReleaseEventManager();
  gameEvents->Release();
}

// What the server thread's job manager looks like, read on the server thread
// once per frame (the test thread must not touch the server's workers).
std::atomic<int32_t> g_seenAffinity{0};
std::atomic<int32_t> g_seenPriority{0};
std::atomic<int32_t> g_seenFrames{0};

TEST_F(GsDllServer, TheBoostAppliesOnTheNextServerFrameAndRestoresWhatItSavedForAnyMask) {
  g_entryFails = true;  // no scripts needed
  g_seenFrames.store(0);
  dllSERVER_HOST_PARAMS params = Params(true);
  dllSERVER_HOST_PARAMS base = Params(true);
  params.startup = [base](apSERVICE_REGISTRY &r) {
    if (!base.startup(r)) return false;
    // Every processor (-1) is a mask like any other and must come back.
    engJobMng->SetAffinity(-1);
    gsGetFrameHub().beforeUpdate.Add([] {
      g_seenAffinity.store(engJobMng->AffinityMask());
      g_seenPriority.store(engJobMng->PriorityLevel());
      g_seenFrames.fetch_add(1);
    });
    return true;
  };
  dllSERVER_HOST *host = dllServerCreateHost(params);
  auto *gameEvents = new dllSERVER_EVENT_MANAGER();
  host->Start("", false, nullptr, gameEvents);
  ASSERT_TRUE(WaitFor([] { return g_seenFrames.load() > 2; }));
  EXPECT_EQ(g_seenAffinity.load(), -1);
  const int32_t priority = g_seenPriority.load();

  host->NotifyFocus(true);
  ASSERT_TRUE(WaitFor([&] { return host->IsBoostApplied(); }));
  int32_t frames = g_seenFrames.load();
  ASSERT_TRUE(WaitFor([&] { return g_seenFrames.load() > frames + 1; }));
  EXPECT_EQ(g_seenAffinity.load(), apCfgVars::CONFIG_Threads_BoostedEngineAffinityMask.Get());
  EXPECT_EQ(g_seenPriority.load(), apCfgVars::CONFIG_Threads_BoostedEnginePriority.Get());
  host->NotifyFocus(false);
  ASSERT_TRUE(WaitFor([&] { return !host->IsBoostApplied(); }));
  frames = g_seenFrames.load();
  ASSERT_TRUE(WaitFor([&] { return g_seenFrames.load() > frames + 1; }));
  EXPECT_EQ(g_seenAffinity.load(), -1);
  EXPECT_EQ(g_seenPriority.load(), priority);

  host->Shutdown();
  dllServerDestroyHost();
  dllServerReleaseEventManager();
  gameEvents->Release();
  g_entryFails = false;
}

TEST_F(GsDllServer, AServerThatEndsByItselfLeavesNothingForTheGameToWaitFor) {
  g_entryFails = false;
  dllSERVER_HOST *host = dllServerCreateHost(Params(true));
  auto *gameEvents = new dllSERVER_EVENT_MANAGER();
  host->Start("", true, nullptr, gameEvents);
  ASSERT_EQ(host->WaitKvlReady(10000), 0);
  // The terminal goes away: the server shuts itself down.
  ASSERT_TRUE(platRaiseCloseSignal(true));
  ASSERT_TRUE(WaitFor([&] { return !host->IsKvlRunning(); }));
  EXPECT_EQ(host->WaitKvlReady(0), -2);
  std::atomic<bool> returned{false};
  std::thread game([&] {
    host->StartKvl("");  // would wait for a script end that never comes
    returned.store(true);
  });
  const bool unblocked = WaitFor([&] { return returned.load(); });
  EXPECT_TRUE(unblocked);
  if (!unblocked) {
    game.detach();  // stuck for good: the host stays alive for it, the failure shows
    return;
  }
  game.join();
  dllServerDestroyHost();
  dllServerReleaseEventManager();
  gameEvents->Release();
  EXPECT_EQ(Calls(), (std::vector<std::string>{"startup", "entry", "term", "teardown"}));
}

// ---------------------------------------------------------------------------
// Server application object
// ---------------------------------------------------------------------------

// Start-up runs its steps with their log lines; a failed start-up skips them
// and the loop, a quit already asked for skips the loop and its ending; the
// teardown runs in every case.
TEST_F(GsDllServer, StartUpStepsAndAQuitBeforeTheLoop) {
  struct CASE {
    const char *what;
    bool startupSucceeds;
    bool created;
    std::vector<std::string> calls;
  } cases[] = {
      {"start-up fails", false, false, {"startup", "teardown"}},
      {"quit before the loop", true, true, {"startup", "teardown"}},
  };
  for (const CASE &c : cases) {
    SCOPED_TRACE(c.what);
    g_calls.clear();
    gsClearAppState(0xFFFFFFFFu);
    const char *const steps[] = {"Execute some config commands ...", "Run autoexec...", "Loading initial paks..."};
    std::vector<int32_t> before;
    for (const char *step : steps) before.push_back(Said(apLOG_LEVEL_MESSAGE, step));
    apSERVICE_REGISTRY registry;
    gsSERVER_APP_HOOKS hooks;
    const bool succeeds = c.startupSucceeds;
    hooks.startup = [succeeds](apSERVICE_REGISTRY &) {
      Note("startup");
      if (succeeds) gsRequestQuit();
      return succeeds;
    };
    hooks.beforeScriptStart = [] { Note("before scripts"); };
    hooks.teardown = [](apSERVICE_REGISTRY &) { Note("teardown"); };
    const int32_t shut = gsShutdownCallbacks().Add([] { Note("shutdown"); });
    gsSERVER_APPLICATION app(registry, std::move(hooks));
    EXPECT_EQ(gsRunApplicationObject(app), c.created);
    gsShutdownCallbacks().Remove(shut);
    EXPECT_EQ(Calls(), c.calls);
    for (size_t i = 0; i < 3; ++i)
      EXPECT_EQ(Said(apLOG_LEVEL_MESSAGE, steps[i]) - before[i], c.created ? 1 : 0) << steps[i];
    EXPECT_EQ(Said(apLOG_LEVEL_MESSAGE, "Running game..."), 0);
  }
}

// ---------------------------------------------------------------------------
// Console close
// ---------------------------------------------------------------------------

TEST_F(GsDllServer, HangUpOrTerminateEndsTheServerLoopAndRunsItsTeardown) {
  for (bool hangUp : {true, false}) {
    SCOPED_TRACE(hangUp);
    g_calls.clear();
    gsClearAppState(0xFFFFFFFFu);
    apSERVICE_REGISTRY registry;
    gsSERVER_APP_HOOKS hooks;
    hooks.startup = [](apSERVICE_REGISTRY &) { return Note("startup"), true; };
    hooks.teardown = [](apSERVICE_REGISTRY &) { Note("teardown"); };
    const int32_t shut = gsShutdownCallbacks().Add([] { Note("shutdown"); });
    // A close that comes before the loop runs skips the loop and its
    // shutdown (that case is the start-up test's); this one waits for it.
    static std::atomic<bool> running;
    running.store(false);
    const int32_t started = gsPostStartCallbacks().Add([] { running.store(true); });
    auto *app = new gsSERVER_APPLICATION(registry, std::move(hooks));
    app->RequestScriptState(GS_SERVER_SCRIPTS_STOP);
    std::atomic<bool> done{false};
    std::thread server([&] {
      gsRunApplicationObject(*app);
      done.store(true);
    });
    ASSERT_TRUE(WaitFor([] { return running.load(); }));
    ASSERT_TRUE(platRaiseCloseSignal(hangUp));
    EXPECT_TRUE(WaitFor([&] { return done.load(); }));
    server.join();
    gsPostStartCallbacks().Remove(started);
    EXPECT_TRUE(gsIsQuitRequested());
    EXPECT_EQ(Calls(), (std::vector<std::string>{"startup", "shutdown", "teardown"}));
    delete app;  // removes the close handler: the next signal would end the test
    gsShutdownCallbacks().Remove(shut);
  }
}

}  // namespace
