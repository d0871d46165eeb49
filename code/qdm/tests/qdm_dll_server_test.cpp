// The in-process server: the companion library loaded from this program's
// folder, its server thread, the script side's ready report and the events
// between the two engines; the game-side refusals and failures.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "common/ap/config/ap_cfg_engine_vars.h"
#include "common/ap/jobs/ap_job_manager.h"
#include "common/ap/os/ap_os_library.h"
#include "common/ap/startup/ap_service_registry.h"
#include "common/ds/ds_json.h"
#include "gs/app/gs_app_window.h"
#include "gs/app/gs_job_managers.h"
#include "gs/dll_server/dll_server_event_manager.h"
#include "gs/dll_server/dll_server_frontend.h"
#include "gs/dll_server/dll_server_interface.h"
#include "platform/window/plat_window.h"
#include "testing/log_capture.h"

namespace {

class DllServer : public StartedLogFixture {
protected:
  void TearDown() override {
    dllServerDestroy("test over");
    dllServerReleaseEventManager();
    StartedLogFixture::TearDown();
  }

  // Records at level whose text holds the given text.
  int32_t Said(int32_t level, const char *text) {
    int32_t n = 0;
    for (const CapturedRecord &r : Logged()) n += r.level == level && r.text.find(text) != std::string::npos;
    return n;
  }
  int32_t Critical(const char *text) { return Said(apLOG_LEVEL_CRITICAL, text); }

  // Events that reached the game's manager, waiting up to 20 s for count.
  std::vector<std::vector<std::string>> Collect(size_t count) {
    std::vector<std::vector<std::string>> got;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (got.size() < count && std::chrono::steady_clock::now() < until) {
      dsARRAY<dllSERVER_EVENT> events;
      dllServerGetEventManager()->TakeEvents(events);
      for (const dllSERVER_EVENT &e : events) {
        std::vector<std::string> row{e.name.CStr()};
        for (const dsSTRING &a : e.args) row.push_back(a.CStr());
        got.push_back(row);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return got;
  }
};

// The server's scripts: this test's own module instead of the sample game.
std::string ServerCommandLine() {
  return std::string("-startup -set /Config/CONFIG/kvlEntryPointModuleName dllsrv.main -set /Config/Level/pathKVL ") +
         QDM_TEST_DATA_DIR + " -set /Config/CONFIG/maxFpsValue 200";
}

TEST_F(DllServer, TheCompanionLibraryRunsItsScriptsAndEchoesEventsInOrder) {
  const std::string line = ServerCommandLine();
  ASSERT_TRUE(dllServerCreate(dllSERVER_COMPANION_NAME, false, line.c_str()));
  dllSERVER_FRONTEND *frontend = dllServerGetFrontend();
  ASSERT_NE(frontend, nullptr);
  EXPECT_FALSE(frontend->IsKvlRunning());
  // Started without its scripts: nothing is ready, and nothing blocks.
  EXPECT_EQ(frontend->WaitKvlReady(0), -2);

  ASSERT_TRUE(dllServerStartKvl(line.c_str()));
  EXPECT_TRUE(frontend->IsKvlRunning());
  ASSERT_EQ(frontend->WaitKvlReady(20000), 0);
  EXPECT_EQ(frontend->WaitKvlReady(0), 0);

  // The game's manager was linked to the server's when the server started.
  dllSERVER_EVENT_MANAGER *game = dllServerGetEventManager();
  ASSERT_NE(game->Peer(), nullptr);
  for (const char *n : {"1", "2", "3"}) {
    dsARRAY<dsSTRING> args;
    args.Add(dsSTRING(n));
    args.Add(dsSTRING("x"));
    game->Send("ping", args);
  }
  game->Send("bare", dsARRAY<dsSTRING>());
  const std::vector<std::vector<std::string>> want = {
      {"echo", "ping", "1", "x"}, {"echo", "ping", "2", "x"}, {"echo", "ping", "3", "x"}, {"echo", "bare"}};
  EXPECT_EQ(Collect(want.size()), want);

  // Stopping the scripts clears the ready report.
  dllServerStopKvl();
  EXPECT_FALSE(frontend->IsKvlRunning());
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (frontend->WaitKvlReady(0) == 0 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(frontend->WaitKvlReady(0), -2);

  dllServerDestroy("done");
  EXPECT_EQ(dllServerGetFrontend(), nullptr);
  EXPECT_FALSE(dllServerIsLibraryLoaded());
  // The server's manager unlinked itself before its library went away.
  EXPECT_EQ(game->Peer(), nullptr);
}

// The game's workers take the WithDllServer mask on the frame the server's
// scripts start and get their own back on the frame they stop; frames in
// between change nothing.
TEST_F(DllServer, TheGamesWorkersTakeTheWithServerMaskOnlyWhenTheServersScriptsStartOrStop) {
  apJOB_MANAGER workers("game engine", 1);
  apJOB_MANAGER *const saved = engJobMng;
  engJobMng = &workers;
  apCfgVars::CONFIG_Threads_EngineAffinityMaskWithDllServer.SetFromJson(dsJSON::MakeInt(1));
  apSERVICE_REGISTRY registry;
  ASSERT_TRUE(dllServerClientInterfaceInit(registry));

  dllServerUpdateThreadSettings();  // no server
  EXPECT_EQ(workers.AffinityMask(), 0);
  const std::string line = ServerCommandLine();
  ASSERT_TRUE(dllServerCreate(dllSERVER_COMPANION_NAME, false, line.c_str()));
  dllServerUpdateThreadSettings();  // a server without its scripts
  EXPECT_EQ(workers.AffinityMask(), 0);
  ASSERT_TRUE(dllServerStartKvl(line.c_str()));
  dllServerUpdateThreadSettings();
  EXPECT_EQ(workers.AffinityMask(), 1);
  workers.SetAffinity(4);
  dllServerUpdateThreadSettings();  // still running: left alone
  EXPECT_EQ(workers.AffinityMask(), 4);
  dllServerStopKvl();
  dllServerUpdateThreadSettings();
  EXPECT_EQ(workers.AffinityMask(), 0);

  dllServerClientInterfaceDone(registry);  // destroys the server
  EXPECT_EQ(dllServerGetFrontend(), nullptr);
  apCfgVars::CONFIG_Threads_EngineAffinityMaskWithDllServer.SetFromJson(dsJSON::MakeInt(0));
  engJobMng = saved;
}

// The library shows its two entry points and none of its engine: engine
// functions and globals of its copy cannot be reached from outside, so the
// two engines in one process never bind to each other's.
TEST_F(DllServer, TheLibraryShowsItsTwoEntryPointsAndNothingOfItsEngine) {
  osLIBRARY library = osLoadLibrary("libqdm_server.so");
  ASSERT_NE(library, nullptr);
  EXPECT_NE(osGetLibrarySymbol(library, dllSERVER_CREATE_EXPORT), nullptr);
  EXPECT_NE(osGetLibrarySymbol(library, dllSERVER_DESTROY_EXPORT), nullptr);
  const char *const engine[] = {"_Z16dllServerGetHostv", "_Z13gsRequestQuitv",
                                "_Z19dllServerCreateHostRK21dllSERVER_HOST_PARAMS"};
  for (const char *symbol : engine) EXPECT_EQ(osGetLibrarySymbol(library, symbol), nullptr) << symbol;
  osFreeLibrary(library);
}

TEST_F(DllServer, ASecondCreateIsRefusedAndADestroyedServerCanBeCreatedAgain) {
  ASSERT_TRUE(dllServerCreate(dllSERVER_COMPANION_NAME, false, ""));
  dllSERVER_FRONTEND *first = dllServerGetFrontend();
  EXPECT_FALSE(dllServerCreate(dllSERVER_COMPANION_NAME, false, ""));
  EXPECT_EQ(Critical("create dll server failed: dllServerFrontend already exist"), 1);
  EXPECT_EQ(dllServerGetFrontend(), first);
  dllServerDestroy("again");
  EXPECT_FALSE(dllServerIsLibraryLoaded());
  ASSERT_TRUE(dllServerCreate(dllSERVER_COMPANION_NAME, false, ""));
  EXPECT_TRUE(dllServerIsLibraryLoaded());
}

TEST_F(DllServer, NamesOtherThanTheCompanionLibraryAreRefusedBeforeAnythingLoads) {
  const std::string tooLong(300, 'a');
  struct {
    const char *name;
    const char *critical;
  } cases[] = {
      {tooLong.c_str(), "osAsciiToUnicode for dllName"},
      {"qdm_start_tests", "refused to load"},
      {"../qdm/qdm_server", "refused to load"},
      {"/tmp/libevil.so", "refused to load"},
      {"", "refused to load"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(dllServerCreate(c.name, true, ""));
    EXPECT_FALSE(dllServerIsLibraryLoaded());
    EXPECT_GE(Critical(c.critical), 1);
  }
}

// Libraries in the companion's place that fail after loading: each failure
// is reported once, leaves no frontend and unloads the library, so the next
// create loads it afresh instead of answering "server dll already loaded".
TEST_F(DllServer, ACreateOrStartThatFailsAfterLoadingIsReportedAndUnloadsTheLibrary) {
  struct CASE {
    const char *file;
    const char *critical;
    int creates, destroys;  // export calls per create
  } cases[] = {
      {"libqdm_fake_server_1.so", "failed to find export functions", 0, 0},
      {"libqdm_fake_server_2.so", "dllServerCreateFunc failed", 1, 0},
      {"libqdm_fake_server_3.so", "dll server start failed", 1, 1},
  };
  for (const CASE &c : cases) {
    SCOPED_TRACE(c.file);
    // The test's own handle keeps the library's counters across the game's
    // unloads.
    osLIBRARY mine = osLoadLibrary(c.file);
    ASSERT_NE(mine, nullptr);
    using COUNT = int (*)();
    const auto creates = reinterpret_cast<COUNT>(osGetLibrarySymbol(mine, "qdmFakeServerCreates"));
    const auto destroys = reinterpret_cast<COUNT>(osGetLibrarySymbol(mine, "qdmFakeServerDestroys"));
    const auto alive = reinterpret_cast<COUNT>(osGetLibrarySymbol(mine, "qdmFakeServerAlive"));
    ASSERT_TRUE(creates && destroys && alive);
    dllServerSetLibraryFileForTests(c.file);
    for (int round = 1; round <= 2; ++round) {
      EXPECT_FALSE(dllServerCreate(dllSERVER_COMPANION_NAME, true, ""));
      EXPECT_EQ(dllServerGetFrontend(), nullptr);
      EXPECT_FALSE(dllServerIsLibraryLoaded());
      EXPECT_EQ(Critical(c.critical), round);
      EXPECT_EQ(creates(), round * c.creates);
      EXPECT_EQ(destroys(), round * c.destroys);
      EXPECT_EQ(alive(), 0);
    }
    EXPECT_EQ(Critical("server dll already loaded"), 0);
    dllServerSetLibraryFileForTests(nullptr);
    osFreeLibrary(mine);
  }
}

// The window's activation reaches the server as focus notices once the
// client step is in; without it, or without a server, nothing is sent.
TEST_F(DllServer, TheWindowsActivationIsForwardedAsFocus) {
  osLIBRARY mine = osLoadLibrary("libqdm_fake_server_4.so");
  ASSERT_NE(mine, nullptr);
  const auto focus = reinterpret_cast<int (*)()>(osGetLibrarySymbol(mine, "qdmFakeServerFocus"));
  ASSERT_NE(focus, nullptr);
  const auto activate = [](uint64_t wParam, uint64_t lParam) {
    gsHandleWindowMessage({nullptr, platWM_ACTIVATEAPP, wParam, lParam});
  };
  apSERVICE_REGISTRY registry;
  ASSERT_TRUE(dllServerClientInterfaceInit(registry));
  activate(1, 0);  // no server yet
  dllServerSetLibraryFileForTests("libqdm_fake_server_4.so");
  ASSERT_TRUE(dllServerCreate(dllSERVER_COMPANION_NAME, false, ""));
  activate(1, 0);
  activate(0, 1);  // another application took the foreground
  activate(0, 0);  // not a change of focus
  gsHandleWindowMessage({nullptr, platWM_SETFOCUS, 0, 0});
  EXPECT_EQ(focus(), 12);
  dllServerClientInterfaceDone(registry);  // destroys the server, drops the hook
  EXPECT_FALSE(dllServerIsLibraryLoaded());
  ASSERT_TRUE(dllServerCreate(dllSERVER_COMPANION_NAME, false, ""));
  activate(1, 0);
  EXPECT_EQ(focus(), 12);
  dllServerDestroy("done");
  dllServerSetLibraryFileForTests(nullptr);
  osFreeLibrary(mine);
}

TEST_F(DllServer, WithoutAServerStartFailsAndTheRestDoesNothing) {
  EXPECT_FALSE(dllServerStartKvl("x"));
  EXPECT_EQ(Critical("start dll server kvl failed: dllServerFrontend does not exist"), 1);
  dllServerStopKvl();
  dllServerFocusGained();
  dllServerDestroy("nothing");
  EXPECT_EQ(Said(apLOG_LEVEL_MESSAGE, "dllServerStopKvl"), 1);
  EXPECT_EQ(Said(apLOG_LEVEL_MESSAGE, "dllServerDestroy reason=<nothing>"), 1);
  EXPECT_EQ(dllServerGetFrontend(), nullptr);
}

}  // namespace
