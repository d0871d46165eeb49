// The start-up sequence end to end: a registry with settings, hooks and a
// configuration component over a test document; apInit, the console lines of
// the command line, saved sections, the log file, and the quit path.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "ap_cfg_test_util.h"
#include "testing/log_capture.h"
#include "common/ap/config/ap_cfg_engine_vars.h"
#include "common/ap/config/ap_cfg_source.h"
#include "common/ap/config/ap_config.h"
#include "common/ap/startup/ap_init.h"
#include "common/ap/paths/ap_sandbox.h"
#include "common/ap/startup/ap_service_registry.h"
#include "common/ap/startup/ap_startup_args.h"
#include "common/ap/errors/ap_error_entry.h"
#include "common/ap/log/ap_log.h"
#include "testing/test_temp_dir.h"

namespace {

// Hands out one fixed document.
class TextSource : public apCFG_SOURCE {
public:
  explicit TextSource(std::string text) : text(std::move(text)) {}
  bool Load(dsJSON &out, const char *, const dsARRAY<dsSTRING> &) override {
    dsJSON_ERROR error;
    out = dsJSON::Parse(text.c_str(), &error);
    return !error.failed;
  }
  std::string text;
};

std::vector<std::string> g_events;

class InitTest : public ::testing::Test {
protected:
  void TearDown() override {
    apSandboxClearName();
    apStartupArgsFree();
  }
  std::string Document() const {
    return R"({
      "cfg_header": {"version": 1, "saveMap": {"video": "Video"}},
      "Video": {"VSync": false, "Scale": 1.0},
      "Telemetry": {"Path": "c:\\telemetry"},
      "ConCfg": {"ExecPath": [")" + dir.Path() + R"("]},
      "ShowErrors": {"DumpMode": 0}, "Level": {"File": ""},
      "EpicLoginConfig": {"provider": "internal", "login": "", "password": ""},
      "sandbox": {"disable": false, "name": "t", "rootPath": ")" +
           dir.Path() + R"(", "version": 1},
      "Log": {"handlers": {"file": {"type": "file", "filename": "logs/log.txt"}},
              "loggers": {"main": {"level": "message", "enable": true, "handlers": ["file"],
                                   "categories": ["<root>"]}}}
    })";
  }
  // A registry as the application fills it before start-up.
  void Fill(apSERVICE_REGISTRY &registry, const char *commandLine) {
    auto *settings = new apAPP_SETTINGS();
    settings->projectName = "TestProject";
    settings->projectFolder = "game/client";
    settings->commandLine = commandLine;
    registry.Put(settings);
    auto *component = new apCFG_FILE();
    component->Setup("game.cfg", new TextSource(Document()), nullptr);
    registry.Put(component);
    auto *hooks = new apINIT_HOOKS();
    for (int list = 0; list < 8; ++list)
      hooks->lists[list].Add(apINIT_HOOK([list](apSERVICE_REGISTRY &) { g_events.push_back(std::to_string(list)); }));
    hooks->lists[3].Add(apINIT_HOOK());  // empty hooks are skipped
    registry.Put(hooks);
  }
  std::string LogText() const { return dir.Read("t/logs/log.txt"); }

  qdmtest::TempDir dir;
};

TEST_F(InitTest, StartsRunsCommandLineSetsAndWritesTheFirstLogLines) {
  g_events.clear();
  {
    apSERVICE_REGISTRY registry;
    Fill(registry, "-startup -set /Config/Video/Scale 2 -cmd \"frobnicate\"");
    ASSERT_TRUE(apInit(registry));
    EXPECT_TRUE(apPlatformInit(registry));  // a second call does nothing
    EXPECT_EQ(g_events, (std::vector<std::string>{"0", "1", "2", "3", "4", "7"}));
    EXPECT_EQ(CfgDump(apCfgGetValue(apGetConfig(), "Video.Scale")), "2.0");
    EXPECT_TRUE(apGetConfig()->header.HasConsoleSetPath("Video.Scale"));
    EXPECT_STREQ(apInitDumpFolder().CStr(), "c:\\telemetry\\Dumps");
    const apERROR_REPORT_INFO &report = apGetErrorReportInfo();
    EXPECT_STREQ(report.appName.CStr(), "TestProject");
    EXPECT_STREQ(report.buildLabel.CStr(), "RetailFerrox");
    EXPECT_STREQ(report.dumpsRoot.CStr(), "c:\\telemetry\\Dumps");
    EXPECT_FALSE(apShutdown(registry));
  }
  std::string log = LogText();
  EXPECT_NE(log.find("Start time: "), std::string::npos) << log;
  EXPECT_NE(log.find("Project name: TestProject"), std::string::npos) << log;
  // The start-up line's error, logged before the logger ran, is not lost.
  EXPECT_NE(log.find("No such command: frobnicate."), std::string::npos) << log;
}

TEST_F(InitTest, SavedSectionLoadsBeforeStartupSetsWhichWin) {
  {
    apSERVICE_REGISTRY registry;
    Fill(registry, "");
    ASSERT_TRUE(apInit(registry));
    apGetConfig()->SetBool("Video.VSync", true);
    apGetConfig()->SetFloat("Video.Scale", 3.0f);
    ASSERT_TRUE(apCfgSaveSection(apGetConfig(), "video", false));
    apShutdown(registry);
  }
  apSERVICE_REGISTRY registry;
  Fill(registry, "-startup -set /Config/Video/Scale 4");
  ASSERT_TRUE(apInit(registry));
  EXPECT_EQ(CfgDump(apCfgGetValue(apGetConfig(), "Video.VSync")), "true");   // the saved section
  EXPECT_EQ(CfgDump(apCfgGetValue(apGetConfig(), "Video.Scale")), "4.0");    // the command line wins
  apShutdown(registry);
}

TEST_F(InitTest, LauncherValuesStayWholeAndThePasswordIsNeverLogged) {
  {
    apSERVICE_REGISTRY registry;
    Fill(registry, "-AUTH_LOGIN=me -AUTH_PASSWORD=\"p4ss -cmd frobnicate // x\" -epicuserid u1");
    ASSERT_TRUE(apInit(registry));
    EXPECT_EQ(CfgDump(apCfgGetValue(apGetConfig(), "EpicLoginConfig.provider")), "\"epic\"");
    EXPECT_EQ(CfgDump(apCfgGetValue(apGetConfig(), "EpicLoginConfig.login")), "\"me\"");
    EXPECT_EQ(CfgDump(apCfgGetValue(apGetConfig(), "EpicLoginConfig.password")), "\"p4ss -cmd frobnicate // x\"");
    apShutdown(registry);
  }
  std::string log = LogText();
  EXPECT_EQ(log.find("p4ss"), std::string::npos) << log;
  EXPECT_EQ(log.find("frobnicate"), std::string::npos) << log;
}

TEST_F(InitTest, DelayedErrorsAreComposedOnceAndReachTheLog) {
  {
    apSERVICE_REGISTRY registry;
    Fill(registry, "");
    apCfgLogDelayedError("early.cpp\0" "42", "bad value %d", 7);
    EXPECT_EQ(apDelayedErrorsCount(), 1);
    EXPECT_FALSE(apDelayedErrorsIsFlushed());
    ASSERT_TRUE(apInit(registry));
    EXPECT_TRUE(apDelayedErrorsIsFlushed());
    EXPECT_EQ(apDelayedErrorsCount(), 0);
    EXPECT_EQ(std::string(apDelayedErrorsLastReport().CStr()).rfind("DELAYED ERRORS:\n\tearly.cpp(42): bad value 7", 0),
              0u);
    apShutdown(registry);
  }
  EXPECT_NE(LogText().find("early.cpp(42): bad value 7"), std::string::npos);
}

TEST_F(InitTest, StartupOptionsAndCommandsOfTheCommandLine) {
  dir.Write("boot.concfg", "set /Config/Video/Scale 5\n");
  apSERVICE_REGISTRY registry;
  Fill(registry, "-cfg other.cfg -fulldump -level town -startup -exec boot -set /Config/Video/VSync true");
  ASSERT_TRUE(apInit(registry));
  EXPECT_STREQ(registry.Get<apCFG_FILE>()->name.CStr(), "other.cfg");
  EXPECT_EQ(CfgDump(apCfgGetValue(apGetConfig(), "ShowErrors.DumpMode")), "1");
  EXPECT_EQ(CfgDump(apCfgGetValue(apGetConfig(), "Level.File")), "\"town\"");
  EXPECT_EQ(CfgDump(apCfgGetValue(apGetConfig(), "Video.Scale")), "5.0");
  EXPECT_EQ(CfgDump(apCfgGetValue(apGetConfig(), "Video.VSync")), "true");
  apShutdown(registry);
}

// The user's data folder points into the test's folder while it lives, so
// that the embedded document's sandbox ("<user>/Tovra/QDM") lands there.
class UserFolder {
public:
  explicit UserFolder(const std::string &path) {
    if (const char *old = getenv("XDG_DATA_HOME")) saved = old, hadOld = true;
    setenv("XDG_DATA_HOME", path.c_str(), 1);
  }
  ~UserFolder() {
    if (hadOld) setenv("XDG_DATA_HOME", saved.c_str(), 1);
    else unsetenv("XDG_DATA_HOME");
  }

private:
  std::string saved;
  bool hadOld = false;
};

TEST_F(InitTest, WithoutAComponentTheEmbeddedClientDocumentIsTheConfiguration) {
  UserFolder user(dir.Path());
  {
    apSERVICE_REGISTRY registry;
    auto *settings = new apAPP_SETTINGS();
    settings->projectName = "TestProject";
    registry.Put(settings);
    ASSERT_TRUE(apInit(registry));
    const apCFG_FILE *component = registry.Get<apCFG_FILE>();
    ASSERT_NE(component, nullptr);
    EXPECT_STREQ(component->name.CStr(), "game.cfg");
    EXPECT_STREQ(apGetConfig()->configName.CStr(), "game.cfg");
    // Where the document and the compiled-in default disagree, the document
    // is what the program sees.
    using namespace apCfgVars;
    EXPECT_EQ(ShowErrors_DumpMode.Get(), 0);  // compiled in: 1
    EXPECT_STREQ(Level_File.CStr(), "main_menu");  // compiled in: empty
    EXPECT_TRUE(Log_crashOnInvalidLogFormat.Get());  // compiled in: false
    EXPECT_STREQ(sandbox_name.CStr(), "client");  // compiled in: "default"
    EXPECT_FALSE(Multiplayer_IsDedicatedServer.Get());
    EXPECT_EQ(apGetConfig()->header.saveMap.Length(), 13);
    EXPECT_FALSE(apShutdown(registry));
  }
  // The document's own sandbox and log file, under the user's folder.
  EXPECT_NE(dir.Read("Tovra/QDM/client/logs/log.txt").find("Project name: TestProject"), std::string::npos);
}

TEST_F(InitTest, ADedicatedServerRegistersTheServerDocumentBeforeStartUp) {
  UserFolder user(dir.Path());
  apSERVICE_REGISTRY registry;
  ASSERT_TRUE(apRegisterEmbeddedConfig(registry, apCFG_RESOURCE_SERVER));
  ASSERT_TRUE(apInit(registry));
  EXPECT_TRUE(apCfgVars::Multiplayer_IsDedicatedServer.Get());
  EXPECT_STREQ(apCfgVars::sandbox_name.CStr(), "server");
  apShutdown(registry);
}

// A document that cannot be loaded fails start-up as it fails a reload: the
// same report, nothing applied, false.
TEST_F(InitTest, ADocumentThatCannotBeLoadedFailsStartUpLikeAFailedReload) {
  ASSERT_TRUE(dir.Write("broken.cfg", "{\"Video\": "));
  struct CASE {
    const char *file;
    const char *commandLine;
    const char *name;
  } cases[] = {
      {"broken.cfg", "", "broken.cfg"},            // the component's own name
      {"game.cfg", "-cfg missing.cfg", "missing.cfg"},  // a name from the command line
  };
  for (const CASE &c : cases) {
    SCOPED_TRACE(c.name);
    apSERVICE_REGISTRY registry;
    auto *settings = new apAPP_SETTINGS();
    settings->commandLine = c.commandLine;
    registry.Put(settings);
    auto *component = new apCFG_FILE();
    component->Setup(c.file, new apCFG_SOURCE_FILE(dir.Path().c_str()), nullptr);
    registry.Put(component);
    EXPECT_FALSE(apInit(registry));
    // The running configuration is what it was: nothing was ever applied.
    ASSERT_NE(apGetConfig(), nullptr);
    EXPECT_TRUE(apGetConfig()->notApplied);
    EXPECT_TRUE(apGetConfig()->configName.IsEmpty());
    // The reason waits in the logger's early queue and is the reload's.
    auto *capture = new CaptureHandler;
    ASSERT_TRUE(apGetLogger().AddHandler("capture", capture, nullptr));
    AddLoggerFor(capture, apLOG_LEVEL_TRACE);
    ASSERT_TRUE(apLogInit(apLOG_SETTINGS()));
    apLogUpdateIfReady();
    std::vector<std::string> texts = capture->Texts();
    std::string expected = std::string("Failed to load config '") + c.name + "' (log before init)";
    EXPECT_NE(std::find(texts.begin(), texts.end(), expected), texts.end());
    apShutdown(registry);
  }
}

using InitDeathTest = InitTest;

TEST_F(InitDeathTest, QuitWhileLoadingSavesSettingsAndLogs) {
  // Forked, so that the child writes into this test's folder.
  GTEST_FLAG_SET(death_test_style, "fast");
  EXPECT_EXIT(
      {
        apSERVICE_REGISTRY registry;
        Fill(registry, "");
        if (!apInit(registry)) exit(3);
        apGetConfig()->SetBool("Video.VSync", true);
        apQuitWhileLoading(registry, 0);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_NE(dir.Read("t/config/video.cfg").find("VSync"), std::string::npos);
  EXPECT_NE(LogText().find("Quit requested while loading"), std::string::npos);
}

std::vector<std::string> g_modules;
bool StartA() { g_modules.push_back("+a"); return true; }
void StopA() { g_modules.push_back("-a"); }
bool StartB() { g_modules.push_back("+b"); return true; }
void StopB() { g_modules.push_back("-b"); }
bool StartLate() { g_modules.push_back("+late"); return true; }

TEST_F(InitTest, EarlyModulesStartInOrderAndStopInReverse) {
  g_modules.clear();
  // The table lives as long as the process: the pairs come off again, so
  // that no later start-up in this program runs them.
  struct REMOVE_PAIRS {
    ~REMOVE_PAIRS() {
      apRemoveEarlyModule(StartA, StopA);
      apRemoveEarlyModule(StartB, StopB);
      apRemoveEarlyModule(StartLate, nullptr);
    }
  } removePairs;
  ASSERT_TRUE(apAddEarlyModule(StartA, StopA));
  ASSERT_TRUE(apAddEarlyModule(StartB, StopB));
  EXPECT_TRUE(apAddEarlyModule(StartA, StopA));  // kept once
  EXPECT_FALSE(apAddEarlyModule(nullptr, StopA));
  EXPECT_TRUE(g_modules.empty());
  apSERVICE_REGISTRY registry;
  Fill(registry, "");
  ASSERT_TRUE(apInit(registry));
  EXPECT_EQ(g_modules, (std::vector<std::string>{"+a", "+b"}));
  // Added after the early start-up: started at once. The pairs stay for the
  // rest of the process, so none of them may fail a later start-up.
  EXPECT_TRUE(apAddEarlyModule(StartLate, nullptr));
  apShutdown(registry);
  EXPECT_EQ(g_modules, (std::vector<std::string>{"+a", "+b", "+late", "-b", "-a"}));
  // Taken off without running either half; the next start-up skips it.
  EXPECT_TRUE(apRemoveEarlyModule(StartA, StopA));
  EXPECT_FALSE(apRemoveEarlyModule(StartA, StopA));
  EXPECT_FALSE(apRemoveEarlyModule(StartB, nullptr));
  g_modules.clear();
  ASSERT_TRUE(apInit(registry));
  apShutdown(registry);
  EXPECT_EQ(g_modules, (std::vector<std::string>{"+b", "+late", "-b"}));
}

}  // namespace
