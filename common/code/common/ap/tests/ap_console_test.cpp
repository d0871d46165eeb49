// Console tests: lines, blocks and scripts, the provider tree commands and the
// "Config" provider over a small configuration.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ap_cfg_test_util.h"
#include "common/ap/config/ap_cfg_provider.h"
#include "common/ap/config/ap_cfg_var.h"
#include "common/ap/console/ap_console.h"
#include "testing/test_temp_dir.h"

namespace {

// Keeps every message with its level prefix, as a user-facing console would.
class CollectOutput : public apCONSOLE_OUTPUT {
public:
  void Write(int32_t level, const char *text) override { lines.push_back(std::string(GetPrefix(level).CStr()) + text); }
  std::vector<std::string> lines;
};

// Records what the "probe" command received.
std::vector<std::vector<std::string>> g_probeCalls;
void CmdProbe(apCONSOLE_CALL &call) {
  std::vector<std::string> args;
  for (const dsSTRING &a : call.args) args.push_back(a.CStr());
  g_probeCalls.push_back(args);
}
void CmdOther(apCONSOLE_CALL &call) { call.output->Print(apCONSOLE_INFO, "other"); }
// Hands its arguments on to the command its first argument names.
void CmdForward(apCONSOLE_CALL &call) {
  dsARRAY<dsSTRING> rest;
  for (int32_t i = 1; i < call.args.Length(); ++i) rest.Add(call.args[i]);
  apConsoleCall(call, call.args[0].CStr(), rest, call.output);
  if (!rest.IsEmpty()) call.output->Print(apCONSOLE_ERROR, "arguments left behind");
}

const char *kDocument = R"({
  "cfg_header": {"version": 1, "saveMap": {"video": "Video"}},
  "Video": {"VSync": false, "Scale": 1.5, "Name": "abc", "Modes": ["a"], "Nothing": null},
  "Log": {"logMaxMsgsBeforeUpdate": 1000},
  "CONFIG": {"Threads": {"EngineAffinityMask": 3}, "Threads ": 1, "Z": 1, "a": 2},
  "EpicLoginConfig": {"password": "hunter2"}
})";

class ConsoleTest : public CfgFixture {
protected:
  void SetUp() override {
    CfgFixture::SetUp();
    apConsoleClearProviders();
    apConsoleRegisterVars();
    ASSERT_TRUE(apCfgApplyJson(CfgParse(kDocument), "game.cfg", &storage));
    apCfgRegisterConsoleProvider();
    apCommandsInit();
    apConsoleRegisterCommand("probe", CmdProbe);
    g_probeCalls.clear();
    out = new CollectOutput();
    keep = out;
    console = new apCONSOLE(out);
  }
  void TearDown() override {
    delete console;
    keep = apCONSOLE_REF<apCONSOLE_OUTPUT>();
    apCommandsShutdown();
    apConsoleClearProviders();
    CfgFixture::TearDown();
  }
  std::vector<std::string> Run(const char *line) {
    out->lines.clear();
    console->ExecLine(line);
    return out->lines;
  }
  using LINES = std::vector<std::string>;
  void ClearCaptured() {
    apLogUpdateIfReady();
    capture->records.clear();
  }

  MemoryStorage storage;
  CollectOutput *out = nullptr;
  apCONSOLE_REF<apCONSOLE_OUTPUT> keep;
  apCONSOLE *console = nullptr;
};

TEST_F(ConsoleTest, UnknownCommandReportsAndLeavesNoArgumentsBehind) {
  EXPECT_EQ(Run("frobnicate 1 2"), LINES{"Error: No such command: frobnicate."});
  Run("probe x");
  ASSERT_EQ(g_probeCalls.size(), 1u);
  EXPECT_EQ(g_probeCalls[0], (std::vector<std::string>{"x"}));
  // Comments, blank lines and unclosed quotes run nothing.
  EXPECT_EQ(Run("   // probe"), LINES{});
  EXPECT_EQ(Run("probe x 'abc"), LINES{"Error: No closing quote."});
  EXPECT_EQ(g_probeCalls.size(), 1u);
}

TEST_F(ConsoleTest, BlocksGatherLinesIntoOneArgument) {
  Run("probe /Config/X/Y {");
  Run("a b");
  EXPECT_TRUE(console->IsBlockOpen());
  EXPECT_EQ(console->GetPrompt("\\w>"), "\t> ");
  Run("}");
  ASSERT_EQ(g_probeCalls.size(), 1u);
  EXPECT_EQ(g_probeCalls[0], (std::vector<std::string>{"/Config/X/Y", "\na b \n"}));
  // Nested braces stay in the text; an empty block adds nothing.
  Run("probe { x { y } z }");
  Run("probe {}");
  ASSERT_EQ(g_probeCalls.size(), 3u);
  EXPECT_EQ(g_probeCalls[1], (std::vector<std::string>{"x { y } z "}));
  EXPECT_EQ(g_probeCalls[2], (std::vector<std::string>{}));
}

TEST_F(ConsoleTest, RegisteringAgainReplacesAndNamesAreCaseSensitive) {
  apConsoleRegisterCommand("probe", CmdOther);
  EXPECT_EQ(Run("probe"), LINES{"other"});
  EXPECT_EQ(Run("PROBE"), LINES{"Error: No such command: PROBE."});
  EXPECT_TRUE(g_probeCalls.empty());
  // A command may run another directly, without tokenising again.
  apConsoleRegisterCommand("probe", CmdProbe);
  apConsoleRegisterCommand("forward", CmdForward);
  EXPECT_EQ(Run("forward probe \"a b\" c"), LINES{});
  ASSERT_EQ(g_probeCalls.size(), 1u);
  EXPECT_EQ(g_probeCalls[0], (std::vector<std::string>{"a b", "c"}));
  EXPECT_EQ(Run("forward nothing x"), LINES{"Error: No such command: nothing."});
}

TEST_F(ConsoleTest, SetConvertsByTheKindOfTheCurrentValue) {
  struct {
    const char *line;
    const char *path;
    const char *json;  // expected tree value afterwards
    const char *error; // expected output, or ""
  } cases[] = {
      {"set /Config/Log/logMaxMsgsBeforeUpdate 500", "Log.logMaxMsgsBeforeUpdate", "500", ""},
      {"set /Config/Log/logMaxMsgsBeforeUpdate true", "Log.logMaxMsgsBeforeUpdate", "1", ""},
      {"set /Config/Log/logMaxMsgsBeforeUpdate 5e2", "Log.logMaxMsgsBeforeUpdate", "1",
       "Error: Wrong value in config variable 'Log.logMaxMsgsBeforeUpdate': could not convert '5e2' to type of the "
       "variable int"},
      {"set /Config/Video/Scale 1", "Video.Scale", "1.0", ""},
      {"set /Config/Video/VSync 2", "Video.VSync", "true", ""},
      {"set /Config/Video/Name '\"q\"'", "Video.Name", "\"\\\"q\\\"\"", ""},
      {"set /Config/Video/Modes x", "Video.Modes", "[\"x\"]", ""},
      {"set /Config/Video/Modes a , b", "Video.Modes", "[\"a\",\"b\"]", ""},
      {"set /Config/Video/Modes a,b", "Video.Modes", "[\"a\",\"b\"]", ""},
      {"set /Config/Video/VSync 1 , 0", "Video.VSync", "true",
       "Error: Wrong value: could not convert '1, 0' to type of the variable bool"},
      {"set /Config/Video/Nothing 1", "Video.Nothing", "null",
       "Error: Wrong value: could not convert '1' to type of the variable null"},
      {"set /Config/Video/VSync 1 2", "Video.VSync", "true", "Error: Syntax error. Expected ',', but 2 was given."},
      {"set a", "Video.VSync", "true", "Error: The set command requires at least 2 arguments, but provided 1."},
      {"set /Config/Video/NoSuchName 1", "Video.VSync", "true", "Error: No such variable: NoSuchName"},
      {"set /Config/NoSuchSection/x 1", "Video.VSync", "true", "Error: Config provider: No such directory: NoSuchSection"},
  };
  for (const auto &c : cases) {
    LINES expected;
    if (*c.error) expected.push_back(c.error);
    EXPECT_EQ(Run(c.line), expected) << c.line;
    EXPECT_EQ(CfgDump(Value(c.path)), c.json) << c.line;
  }
  // A path the provider refused is still recorded as set from the console.
  EXPECT_TRUE(apGetConfig()->header.HasConsoleSetPath("Video.NoSuchName"));
  EXPECT_TRUE(apGetConfig()->header.HasConsoleSetPath("Video.Nothing"));
}

TEST_F(ConsoleTest, SetRecordsTheDottedPathOnceAndTheVariableRereads) {
  apCFG_VAR_INT var("Log.logMaxMsgsBeforeUpdate", 7);
  var.Register();
  apCfgVarsApply();
  EXPECT_EQ(var.Get(), 1000);
  Run("set /Config/Log/logMaxMsgsBeforeUpdate 500");
  Run("set /Config/Log/logMaxMsgsBeforeUpdate 500");
  EXPECT_EQ(var.Get(), 500);
  const auto &paths = apGetConfig()->header.consoleSetPaths;
  ASSERT_EQ(paths.Length(), 1);
  EXPECT_STREQ(paths[0].CStr(), "Log.logMaxMsgsBeforeUpdate");
}

TEST_F(ConsoleTest, GetPrintsJsonTextAndRefusesDirectories) {
  EXPECT_EQ(Run("get /Config/Video/Name"), LINES{"\"abc\""});
  EXPECT_EQ(Run("get /Config/Video/Modes"), LINES{"\"a\""});
  EXPECT_EQ(Run("get /Config/CONFIG/Threads/EngineAffinityMask"), LINES{"3"});
  EXPECT_EQ(Run("get /Config/Video/"),
            LINES{"Error: Wrong name: reference to directory. Should you remove a trailing '/'?"});
  EXPECT_EQ(Run("get /Config"), LINES{"Error: Wrong name: reference to provider."});
  EXPECT_EQ(Run("get /"), LINES{"Error: Wrong name: reference to root directory."});
  EXPECT_EQ(Run("get /Config/CONFIG/Threads"), LINES{"Error: No such variable: Threads"});
  EXPECT_EQ(Run("get"), LINES{"Error: The get command requires an argument."});
  // The launcher's login values never reach the console output (it is logged).
  LINES shown = Run("get /Config/EpicLoginConfig/password");
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].find("hunter2"), std::string::npos);
}

TEST_F(ConsoleTest, SetErrorsNeverShowLoginValues) {
  // Console output is logged, so a refused login value must not appear in
  // the error, whichever check refuses it.
  struct {
    const char *current;  // the password's value before the set, as JSON
    const char *line;
    const char *error;    // expected output, the value masked
  } cases[] = {
      {"1", "set /Config/EpicLoginConfig/password '\"hunter2\"'",
       "Error: Wrong value in config variable 'EpicLoginConfig.password': could not convert '***' to type of the "
       "variable int"},
      {"1.5", "set /Config/EpicLoginConfig/password hunter2", nullptr},
      {"true", "set /Config/EpicLoginConfig/password hunter2 , hunter3",
       "Error: Wrong value: could not convert '***' to type of the variable bool"},
      {"null", "set /Config/EpicLoginConfig/password hunter2",
       "Error: Wrong value: could not convert '***' to type of the variable null"},
      {"\"x\"", "set /Config/EpicLoginConfig/password hunter2 hunter3",
       "Error: Syntax error. Expected ',', but *** was given."},
  };
  for (const auto &c : cases) {
    apGetConfig()->SetJson("EpicLoginConfig.password", CfgParse(c.current));
    ClearCaptured();
    LINES lines = Run(c.line);
    ASSERT_EQ(lines.size(), 1u) << c.line;
    if (c.error) {
      EXPECT_EQ(lines[0], c.error) << c.line;
    } else {
      // The parser's own message quotes the text it stopped at: it goes too.
      EXPECT_EQ(lines[0].rfind("Error: Failed to parse json in cfgvar 'EpicLoginConfig.password': (1, ", 0), 0u)
          << lines[0];
      EXPECT_NE(lines[0].find("json = ***"), std::string::npos) << lines[0];
    }
    EXPECT_EQ(lines[0].find("hunter"), std::string::npos) << lines[0];
    for (const std::string &logged : Logged()) EXPECT_EQ(logged.find("hunter"), std::string::npos) << logged;
  }
  // The same refusals on an ordinary variable do show the value.
  EXPECT_EQ(Run("set /Config/Video/VSync 1 2"), LINES{"Error: Syntax error. Expected ',', but 2 was given."});
}

TEST_F(ConsoleTest, CdPwdAndLsWalkTheTree) {
  EXPECT_EQ(Run("ls"), LINES{"Config/"});
  EXPECT_EQ(Run("pwd"), LINES{"/"});
  EXPECT_EQ(Run("cd /Nothing"), LINES{"Error: No such provider: Nothing"});
  EXPECT_EQ(Run("cd .."), LINES{"/"});
  EXPECT_EQ(Run("cd /Config/Video"), LINES{"/Config/Video/"});
  EXPECT_EQ(console->GetPrompt("[\\w]"), "[/Config/Video/]");
  EXPECT_EQ(Run("get Name"), LINES{"\"abc\""});
  EXPECT_EQ(Run("cd ../CONFIG"), LINES{"/Config/CONFIG/"});
  // Directories and values merge in byte order: "Threads " before "Threads/",
  // Z before a.
  EXPECT_EQ(Run("ls"), (LINES{"Threads ", "Threads/", "Z", "a"}));
  EXPECT_EQ(Run("ls T*"), (LINES{"Threads ", "Threads/"}));
  EXPECT_EQ(Run("ls *~Z|a"), (LINES{"Threads ", "Threads/"}));
  EXPECT_EQ(Run("get Threads/EngineAffinityMask"), LINES{"3"});
  EXPECT_EQ(Run("mkdir x"), LINES{"Error: Making directories is not supported"});
  EXPECT_EQ(Run("cd"), LINES{"/"});
  EXPECT_EQ(Run("mkdir x"), LINES{"Error: Making of directories is supported in providers only."});
}

TEST_F(ConsoleTest, ANewlyAppliedDocumentIsShownAndOldDirectoriesStayValid) {
  Run("cd /Config/Video");
  ASSERT_TRUE(apCfgApplyJson(CfgParse(R"({"Video": {"Fresh": 7}})"), "game.cfg", &storage));
  EXPECT_EQ(Run("get /Config/Video/Fresh"), LINES{"7"});
  // The console's directory names the view it was opened in until it is
  // opened again.
  EXPECT_EQ(Run("get Fresh"), LINES{"Error: No such variable: Fresh"});
  EXPECT_EQ(Run("cd /Config/Video"), LINES{"/Config/Video/"});
  EXPECT_EQ(Run("get Fresh"), LINES{"7"});
}

TEST_F(ConsoleTest, DisabledLogCommandsOnlyLog) {
  EXPECT_EQ(Run("log_file a b"), LINES{});
  EXPECT_TRUE(WasLogged("This command is disabled!"));
  EXPECT_EQ(Run("debugbreak"), LINES{"Calling osDebugBreak"});
}

class ConsoleScriptTest : public ConsoleTest {
protected:
  void SetUp() override {
    ConsoleTest::SetUp();
    dsARRAY<dsSTRING> path;
    path.Add(dsSTRING(dir.Path().c_str()));
    apGetConfig()->SetStringArray("ConCfg.ExecPath", path);
  }
  qdmtest::TempDir dir;
};

TEST_F(ConsoleScriptTest, ScriptMessagesNameFileAndLine) {
  dir.Write("test.concfg", "// settings\r\nset /Config/Video/VSync true\n\nfoo\ncd /Config/Video\n");
  // The search joins with a backslash, as the engine's own paths do.
  std::string shown = dir.Path() + "\\test.concfg";
  EXPECT_EQ(Run("exec test"),
            (LINES{"Error: " + shown + ": Line 4: No such command: foo.", shown + ": Line 5: /Config/Video/"}));
  EXPECT_EQ(CfgDump(Value("Video.VSync")), "true");
  // The script ran in the calling console.
  EXPECT_EQ(Run("pwd"), LINES{"/Config/Video/"});
  EXPECT_EQ(Run("exec missing"), LINES{"Error: Could not open missing"});
  EXPECT_EQ(Run("exec"), LINES{"Error: The exec command requires an argument."});
}

TEST_F(ConsoleScriptTest, ExecRefusesEndlessNesting) {
  dir.Write("self.concfg", "probe\nexec self\n");
  std::vector<std::string> lines = Run("exec self");
  EXPECT_EQ(g_probeCalls.size(), size_t(apCONSOLE_MAX_EXEC_DEPTH));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("nested more than 16 deep"), std::string::npos) << lines[0];
}

TEST_F(ConsoleScriptTest, AutoexecRunsTheListedScriptsWhenEnabled) {
  dir.Write("auto.concfg", "set /Config/Video/Scale 3\n");
  dsARRAY<dsSTRING> scripts;
  scripts.Add(dsSTRING("auto"));
  apGetConfig()->SetStringArray("ConCfg.AutoexecScripts", scripts);
  apConsoleRunAutoexec();
  EXPECT_EQ(CfgDump(Value("Video.Scale")), "1.5");
  apGetConfig()->SetBool("ConCfg.RunAutoexec", true);
  apConsoleRunAutoexec();
  EXPECT_EQ(CfgDump(Value("Video.Scale")), "3.0");
}

}  // namespace
