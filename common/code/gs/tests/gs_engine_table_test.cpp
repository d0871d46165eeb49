// The engine start-up table: order of the client and server steps, the quit
// checks between groups, failure reports, the pre-table callbacks and the
// done sequences after a partial start-up.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/ap/config/ap_cfg_engine_vars.h"
#include "common/ap/startup/ap_service_registry.h"
#include "common/ds/ds_json.h"
#include "gs/startup/gs_app_state.h"
#include "gs/startup/gs_engine_table.h"
#include "gs/strings/gs_strings.h"
#include "gs/subtitles/gs_subtitles.h"

namespace {

std::vector<std::string> g_ran;
std::vector<std::string> g_done;
std::vector<std::string> g_reports;
std::vector<std::string> g_texts;

std::vector<std::string> Names(bool server, std::vector<bool> *reported = nullptr) {
  const char *names[256];
  bool rep[256];
  int32_t n = gsEngineTableStepNames(server, names, rep, 256);
  std::vector<std::string> out(names, names + n);
  if (reported) reported->assign(rep, rep + n);
  return out;
}

class EngineTable : public ::testing::Test {
protected:
  void SetUp() override {
    g_ran.clear();
    g_done.clear();
    g_reports.clear();
    g_texts.clear();
    gsResetEngineSteps();
    gsSetStepFailureReporter([](const char *name) { g_reports.push_back(name); });
    gsSetErrorTextDisplay([](const char *text) { g_texts.push_back(text); });
    gsGetPreInitCallbacks().Clear();
    gsClearAppState(~0u);
    // Every step of both tables records that it ran; the string and
    // subtitle steps keep their real functions.
    for (bool server : {false, true})
      for (const std::string &name : Names(server)) {
        if (name == "gsStringsInit" || name == "gsSUBTITLES::Init") continue;
        const char *stable = Intern(name);
        gsSetEngineStep(
            stable,
            [stable](apSERVICE_REGISTRY &) {
              g_ran.push_back(stable);
              return std::find(failing.begin(), failing.end(), stable) == failing.end();
            },
            [stable](apSERVICE_REGISTRY &) { g_done.push_back(stable); });
      }
  }
  void TearDown() override {
    failing.clear();
    apCfgVars::Multiplayer_IsDedicatedServer.ResetToDefault();
    gsSetStepFailureReporter(nullptr);
    gsSetErrorTextDisplay(nullptr);
    gsGetPreInitCallbacks().Clear();
    gsResetEngineSteps();
    gsStringsDone();
    gsSUBTITLES::Done();
  }
  // Names from the table's own listing live as long as the program.
  static const char *Intern(const std::string &name) {
    for (bool server : {false, true}) {
      const char *names[256];
      int32_t n = gsEngineTableStepNames(server, names, nullptr, 256);
      for (int32_t i = 0; i < n; ++i)
        if (name == names[i]) return names[i];
    }
    return nullptr;
  }
  // A step that sets the quit flag when it runs.
  void QuitDuring(const char *name) {
    gsSetEngineStep(Intern(name), [name](apSERVICE_REGISTRY &) {
      g_ran.push_back(name);
      gsSetAppState(gsAPP_QUIT);
      return true;
    }, nullptr);
  }
  static bool Ran(const char *name) { return std::find(g_ran.begin(), g_ran.end(), name) != g_ran.end(); }

  apSERVICE_REGISTRY registry;
  static inline std::vector<std::string> failing;
};

TEST_F(EngineTable, ClientTableRunsEveryStepInOrder) {
  std::vector<bool> reported;
  std::vector<std::string> names = Names(false, &reported);
  EXPECT_EQ(std::count(reported.begin(), reported.end(), true), 72);

  static int preInit = 0;
  preInit = 0;
  gsGetPreInitCallbacks().Add([] { preInit = static_cast<int>(g_ran.size()) + 1; });
  ASSERT_TRUE(gsInit(registry));
  EXPECT_EQ(preInit, 1);  // before the first step
  std::vector<std::string> expected;
  for (const std::string &n : names)
    if (n != "gsStringsInit" && n != "gsSUBTITLES::Init") expected.push_back(n);
  EXPECT_EQ(g_ran, expected);
  EXPECT_TRUE(g_reports.empty());
  EXPECT_NE(gsStringsGet(), nullptr);
  EXPECT_NE(gsSUBTITLES::Get(), nullptr);
  EXPECT_EQ(gsGetAppState() & 0x8489u, 0x8489u);
  EXPECT_EQ(gsWindowStateFlags & gsWINDOW_STARTUP, gsWINDOW_STARTUP);
  EXPECT_EQ(gsWindowStateFlags & gsWINDOW_LOW_VIOLENCE, 0u);

  gsDone(registry);
  EXPECT_EQ(gsStringsGet(), nullptr);
  EXPECT_EQ(gsSUBTITLES::Get(), nullptr);
  ASSERT_FALSE(g_done.empty());
  EXPECT_EQ(g_done.front(), "gsRaycastsPrepareJobInit");
  EXPECT_EQ(g_done.back(), gsSTEP_SYS_CFG);
  // The job managers end after everything that could queue work.
  auto at = [](const char *n) { return std::find(g_done.begin(), g_done.end(), n) - g_done.begin(); };
  EXPECT_GT(at("gsMT_InitJobMng"), at("gsVideoInit"));
  EXPECT_GT(at("gsVideoInit"), at("gsResInit"));
}

TEST_F(EngineTable, QuitChecksEndTheClientTableAtTheNextGroup) {
  struct CASE {
    const char *quitDuring;
    const char *lastRun;
    const char *notRun;
  } cases[] = {
      {"gsShaderCacheInit", "gsShaderCacheInit", "gsDomInit"},
      {"gsVideoPlayerInit", "gsVideoPlayerInit", gsSTEP_LEVEL_SYSTEM_INIT},
      {"wfxInit", "gsEngCtrlInit", "gsFlareInit"},
  };
  for (const CASE &c : cases) {
    SCOPED_TRACE(c.quitDuring);
    g_ran.clear();
    g_reports.clear();
    QuitDuring(c.quitDuring);
    EXPECT_FALSE(gsInit(registry));
    ASSERT_FALSE(g_ran.empty());
    EXPECT_EQ(g_ran.back(), c.lastRun);
    EXPECT_FALSE(Ran(c.notRun));
    EXPECT_TRUE(g_reports.empty());  // the start-up list reports "gsInit"
    gsDone(registry);
    SetUp();
  }
}

TEST_F(EngineTable, FailuresOfTheClientTable) {
  // Window creation fails: stop before the video, no report of its own.
  failing = {gsSTEP_APP_WINDOW};
  EXPECT_FALSE(gsInit(registry));
  EXPECT_FALSE(Ran("gsVideoInit"));
  EXPECT_TRUE(g_reports.empty());

  // The video fails: the text first, then the report.
  g_ran.clear();
  failing = {"gsVideoInit"};
  EXPECT_FALSE(gsInit(registry));
  EXPECT_EQ(g_texts, std::vector<std::string>{"Your video card or driver does not support DirectX11."});
  EXPECT_EQ(g_reports, std::vector<std::string>{"gsVideoInit"});
  EXPECT_FALSE(Ran("gsMT_InitJobMngVideo"));

  g_reports.clear();
  failing = {"gsRaycastsPrepareJobInit"};
  EXPECT_FALSE(gsInit(registry));
  EXPECT_EQ(g_reports, std::vector<std::string>{"gsRaycastsPrepareJobInit"});
  EXPECT_FALSE(Ran(gsSTEP_HARDWARE_REPORT));
}

TEST_F(EngineTable, DedicatedServerRunsItsOwnTable) {
  apCfgVars::Multiplayer_IsDedicatedServer.SetFromJson(dsJSON::MakeBool(true));
  static bool preInitRan = false;
  preInitRan = false;
  gsGetPreInitCallbacks().Add([] { preInitRan = true; });
  ASSERT_TRUE(gsInit(registry));
  EXPECT_FALSE(preInitRan);
  for (const char *clientOnly : {gsSTEP_APP_WINDOW, "gsVideoInit", "gsRenderSysInit", "gsLIGHT_MANAGER::Init",
                                 "gsFogInit", "gsDebugPrimManagerInit"})
    EXPECT_FALSE(Ran(clientOnly)) << clientOnly;
  EXPECT_EQ(gsSUBTITLES::Get(), nullptr);
  EXPECT_NE(gsStringsGet(), nullptr);  // made by the strings step
  EXPECT_TRUE(Ran(gsSTEP_CONSOLE_DEBUG_DRAW));
  EXPECT_EQ(gsGetAppState() & 0x89u, 0x89u);
  gsDone(registry);
  EXPECT_EQ(g_done.back(), gsSTEP_RESOURCE_BUFFER_ALLOCATOR);
  EXPECT_EQ(gsStringsGet(), nullptr);

  // Most server steps fail quietly: only the table's own report.
  struct CASE {
    const char *failing;
    std::vector<std::string> reports;
  } cases[] = {
      {"gsMsgInit", {"gsInitServer"}},
      {gsSTEP_LEVEL_SYSTEM_INIT, {"gsInitServer"}},
      {"gsResInit", {"gsResInit", "gsInitServer"}},
      {"scnOBBLoaderInit", {"scnOBBLoaderInit", "gsInitServer"}},
  };
  for (const CASE &c : cases) {
    g_reports.clear();
    failing = {c.failing};
    EXPECT_FALSE(gsInit(registry));
    EXPECT_EQ(g_reports, c.reports) << c.failing;
    gsDone(registry);
  }
}

TEST_F(EngineTable, DoneAfterAFailedFirstStepDestroysOnlyWhatWasMade) {
  failing = {"gsMT_InitJobMng"};
  EXPECT_FALSE(gsInit(registry));
  EXPECT_EQ(g_reports, std::vector<std::string>{"gsMT_InitJobMng"});
  gsDone(registry);
  gsDone(registry);  // a second teardown finds nothing to destroy
  EXPECT_EQ(gsStringsGet(), nullptr);
  EXPECT_EQ(gsSUBTITLES::Get(), nullptr);
}

}  // namespace
