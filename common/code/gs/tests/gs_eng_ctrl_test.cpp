// Engine control: level requests served at once or at the next update, the
// level change's notifications, the first-frame check, command lists and
// notifications skipped once the script object is gone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/ap/startup/ap_service_registry.h"
#include "gs/engine_control/gs_eng_ctrl.h"
#include "gs/startup/gs_app_state.h"
#include "gs/startup/gs_engine_table.h"

namespace {

std::vector<std::string> g_log;

class SCRIPT : public gsENG_CTRL_SCRIPT {
public:
  void CallMember(uint32_t hash, const gsENG_CTRL_ARGS &args) override {
    char buf[96];
    snprintf(buf, sizeof(buf), "%08X %d %d %s", hash, args.a, args.b, args.text.CStr());
    g_log.push_back(buf);
  }
};

class LEVELS : public gsLEVEL_MANAGER {
public:
  bool CanLoadLevel(const dsSTRING &name) override { return name != "missing"; }
  bool IsLevelLoaded() override { return current.NotEmpty(); }
  dsSTRING GetCurrentLevelName() override { return current; }
  void UnloadLevel() override {
    g_log.push_back("unload " + std::string(current.CStr()));
    current.Clear();
  }
  bool LoadLevel(const dsSTRING &name, const dsSTRING &scenePath) override {
    g_log.push_back("load " + std::string(scenePath.CStr()));
    if (name == "missing") return false;
    current = name;
    return true;
  }
  dsSTRING current;
};

class EngCtrl : public ::testing::Test {
protected:
  void SetUp() override {
    g_log.clear();
    gsClearAppState(~0u);
    ASSERT_TRUE(gsEngCtrlInit(dsSTRING("qdm")));
    gsGetEngCtrl()->SetScriptObject(&script);
    gsSetLevelManager(&levels);
  }
  void TearDown() override {
    gsEngCtrlDone();
    gsSetLevelManager(nullptr);
    gsClearAppState(~0u);
    gsGetCommandListHandlers().Clear();
  }
  SCRIPT script;
  LEVELS levels;
};

TEST_F(EngCtrl, RequestsWaitForTheUpdateStepOutsideStartUp) {
  gsRequestLevel(dsSTRING("dock"));
  EXPECT_TRUE(g_log.empty());
  EXPECT_EQ(gsGetPendingLevelName(), "dock");
  gsEngCtrlUpdate();
  EXPECT_EQ(g_log, (std::vector<std::string>{"unload ", "B8600D71 0 0 dock", "load dock.scn", "6FE950DB 0 0 dock"}));
  EXPECT_TRUE(gsGetPendingLevelName().IsEmpty());

  // An empty request cancels a pending name and unloads at the next update.
  g_log.clear();
  gsRequestLevel(dsSTRING("yard"));
  gsRequestLevel(dsSTRING());
  EXPECT_TRUE(gsGetPendingLevelName().IsEmpty());
  EXPECT_TRUE(gsIsLevelUnloadPending());
  gsEngCtrlUpdate();
  EXPECT_EQ(g_log, std::vector<std::string>{"unload dock"});
  EXPECT_FALSE(gsIsLevelUnloadPending());
}

TEST_F(EngCtrl, RequestsDuringStartUpOrEntryPointRunAtOnce) {
  for (uint32_t bit : {uint32_t(gsAPP_STARTUP_RUNNING), gsAPP_IN_SCRIPT_ENTRY, uint32_t(gsAPP_QUIT)}) {
    g_log.clear();
    gsClearAppState(~0u);
    gsSetAppState(bit);
    gsRequestLevel(dsSTRING("dock"));
    ASSERT_FALSE(g_log.empty()) << bit;
    EXPECT_EQ(g_log.back(), "6FE950DB 0 0 dock");
    EXPECT_TRUE(gsGetPendingLevelName().IsEmpty());
  }
  // A change while a level is loaded says goodbye to it first; a refused
  // load has no loaded notice.
  g_log.clear();
  gsChangeLevel(dsSTRING("missing"));
  EXPECT_EQ(g_log, (std::vector<std::string>{"unload dock", "FEAC1DFE 0 0 dock", "B8600D71 0 0 missing",
                                             "load missing.scn"}));
}

TEST_F(EngCtrl, FirstFrameCheckRunsOnceAfterAChange) {
  gsEngCtrlOnPresent();
  EXPECT_TRUE(g_log.empty());
  gsChangeLevel(dsSTRING("dock"));
  g_log.clear();
  gsEngCtrlFrameStep(5);
  EXPECT_EQ(gsGetEngCtrl()->frameFlag, 0);
  EXPECT_EQ(gsGetEngCtrl()->driverValue, 5);
  gsEngCtrlOnPresent();
  gsEngCtrlOnPresent();
  EXPECT_EQ(g_log, std::vector<std::string>{"0F7BF908 0 0 dock"});
  EXPECT_EQ(gsGetEngCtrl()->frameFlag, 1);
}

TEST_F(EngCtrl, NotificationsNeedALiveScriptObject) {
  gsGetEngCtrl()->Notify(gsENG_CTRL_ON_WINDOW_MODE, 1, 2);
  script.beingDestroyed = true;
  gsGetEngCtrl()->Notify(gsENG_CTRL_ON_ACTIVATE);
  script.beingDestroyed = false;
  {
    SCRIPT shortLived;
    gsGetEngCtrl()->SetScriptObject(&shortLived);
  }
  gsGetEngCtrl()->Notify(gsENG_CTRL_ON_ACTIVATE);
  EXPECT_EQ(g_log, std::vector<std::string>{"4D4B4C43 1 2 "});
}

TEST_F(EngCtrl, CommandListsReachEveryHandler) {
  static std::vector<std::string> seen;
  seen.clear();
  gsGetCommandListHandlers().Add([](const dsARRAY<dsSTRING> &c, bool flag) {
    for (const dsSTRING &s : c) seen.push_back(std::string(s.CStr()) + (flag ? "!" : ""));
  });
  gsGetCommandListHandlers().Add([](const dsARRAY<dsSTRING> &c, bool) { seen.push_back(std::to_string(c.Length())); });
  dsARRAY<dsSTRING> commands;
  commands.Add(dsSTRING("a"));
  commands.Add(dsSTRING("b"));
  gsRunCommandList(commands, true);
  EXPECT_EQ(seen, (std::vector<std::string>{"a!", "b!", "2"}));
}

TEST_F(EngCtrl, TheStartUpTableStepMakesTheObjectFromTheProjectName) {
  gsEngCtrlDone();
  gsResetEngineSteps();
  apSERVICE_REGISTRY registry;
  auto *app = new apAPP_SETTINGS;
  app->projectName = "qdm_game";
  ASSERT_TRUE(registry.Put(app));
  static int reported = 0;
  reported = 0;
  gsSetStepFailureReporter([](const char *) { ++reported; });
  gsGetPreInitCallbacks().Clear();
  EXPECT_TRUE(gsInitClient(registry));
  ASSERT_NE(gsGetEngCtrl(), nullptr);
  EXPECT_EQ(gsGetEngCtrl()->projectName, "qdm_game");
  gsDoneClient(registry);
  EXPECT_EQ(gsGetEngCtrl(), nullptr);
  EXPECT_EQ(reported, 0);
  gsSetStepFailureReporter(nullptr);
}

}  // namespace
