// Start-up arguments: splitting, option grouping, the two command lists, the
// start-up settings, the launcher rewrite, and the console line helpers.
#include <string>
#include <vector>

#include "ap_cfg_test_util.h"
#include "common/ap/config/ap_cfg_engine_vars.h"
#include "common/ap/console/ap_console_line.h"
#include "common/ap/paths/ap_sandbox.h"
#include "common/ap/startup/ap_startup_args.h"

namespace {

std::vector<std::string> V(const dsARRAY<dsSTRING> &a) {
  std::vector<std::string> v;
  for (const dsSTRING &s : a) v.push_back(s.CStr());
  return v;
}

typedef std::vector<std::string> LIST;

TEST(ApStartupArgs, SplittingJoinsQuotedRuns) {
  struct CASE {
    const char *text;
    LIST args;
  } cases[] = {
      {"a \"b c\" d", {"a", "b c", "d"}},
      {"\"x  y\"", {"x  y"}},
      {"  a   b ", {"a", "b"}},
      {"a \"open never closed", {"a"}},
      {"\"a \"b c\"", {"\"a", "b c"}},
      {"\"\"", {""}},
  };
  for (const CASE &c : cases) {
    dsARRAY<dsSTRING> args;
    apSplitArgs(c.text, " ", args);
    EXPECT_EQ(V(args), c.args) << c.text;
  }
}

TEST(ApStartupArgs, GroupingIntoOptions) {
  apSTARTUP_ARGS args;
  args.SetCommandLine("-level -5 --x ---y -.5 v - a b");
  const auto &o = args.GetOptions();
  ASSERT_EQ(o.Length(), 5);
  EXPECT_STREQ(o[0].name.CStr(), "level");
  EXPECT_EQ(V(o[0].values), LIST{"-5"});
  EXPECT_STREQ(o[1].name.CStr(), "x");
  EXPECT_EQ(V(o[1].values), LIST{""});  // every option has at least one value
  EXPECT_STREQ(o[2].name.CStr(), "-y");
  EXPECT_STREQ(o[3].name.CStr(), ".5");
  EXPECT_EQ(V(o[3].values), LIST{"v"});
  EXPECT_STREQ(o[4].name.CStr(), "");
  EXPECT_EQ(V(o[4].values), (LIST{"a", "b"}));
}

class StartupArgsTest : public CfgFixture {};

TEST_F(StartupArgsTest, CommandsGoToTheirLists) {
  struct CASE {
    const char *line;
    LIST startup, normal;
  } cases[] = {
      {"-set Video.VSync 0", {}, {"set \"Video.VSync\" \"0\""}},
      {"--startup -set a b", {"set \"a\" \"b\""}, {}},
      {"-exec autoexec.concfg -kvlexec tools.x", {}, {"exec autoexec.concfg", "kvlexec tools.x"}},
      {"-cmd quit -startup -cmd x -automation", {"x"}, {"quit"}},
      {"-set a b c", {}, {"set \"a\" \"b\" \"c\""}},
      {"-set a \"two words\"", {}, {"set \"a\" \"two words\""}},
      {"-set a say\"hi\"", {}, {"set \"a\" 'say\"hi\"'"}},
  };
  for (const CASE &c : cases) {
    apSTARTUP_ARGS args;
    args.SetCommandLine(c.line);
    dsSTRING cfg = "game.cfg";
    ASSERT_TRUE(args.BuildCommands(cfg)) << c.line;
    EXPECT_EQ(V(args.GetCommands(0)), c.startup) << c.line;
    EXPECT_EQ(V(args.GetCommands(1)), c.normal) << c.line;
    EXPECT_STREQ(cfg.CStr(), "game.cfg");
  }
}

TEST_F(StartupArgsTest, FailuresAndSideSettings) {
  apSTARTUP_ARGS args;
  args.SetCommandLine("-exec first -set a");
  dsSTRING cfg;
  EXPECT_FALSE(args.BuildCommands(cfg));
  EXPECT_TRUE(WasLogged("Missed command \"set\" parameter value \"value\""));
  EXPECT_EQ(V(args.GetCommands(1)), LIST{"exec first"});  // built before the failure, kept

  // A value no quoted console token can carry is refused, not passed on.
  apSTARTUP_ARGS both;
  both.SetArgs([] {
    dsARRAY<dsSTRING> a;
    for (const char *t : {"-set", "x", "a\"b'c"}) a.Add(dsSTRING(t));
    return a;
  }());
  EXPECT_FALSE(both.BuildCommands(cfg));
  for (const std::string &t : Logged()) EXPECT_EQ(t.find("a\"b'c"), std::string::npos) << t;

  apSTARTUP_ARGS side;
  side.SetCommandLine("-cfg other.cfg -sbx test");
  ASSERT_TRUE(side.BuildCommands(cfg));
  EXPECT_STREQ(cfg.CStr(), "other.cfg");
  EXPECT_STREQ(apSandboxGetNameOverride().CStr(), "test");
  // A name that would leave the sandbox root is refused; the last good one stays.
  side.SetCommandLine("-sandbox ../../etc");
  ASSERT_TRUE(side.BuildCommands(cfg));
  EXPECT_STREQ(apSandboxGetNameOverride().CStr(), "test");
  for (const char *bad : {"", ".", "..", "a/b", "a\\b", "c:x", "/abs"}) EXPECT_FALSE(apSandboxSetName(bad)) << bad;
  apSandboxClearName();
}

TEST_F(StartupArgsTest, StartupOptionsWriteSettings) {
  apCfgRegisterEngineVars();
  apCfgApplyJson(CfgParse("{}"), "game.cfg", nullptr);
  dsSTRING cfg;
  ASSERT_TRUE(apCmdLineParse({"-level town -editor -fulldump -dont_send_crashdump -parent_hwnd 77", nullptr}, cfg));
  EXPECT_TRUE(apStartupArgsInit());
  EXPECT_EQ(CfgDump(Value("Level.File")), "\"town\"");
  EXPECT_EQ(CfgDump(Value("CONFIG.editor")), "true");
  EXPECT_EQ(CfgDump(Value("CONFIG.levelName")), "\"\"");
  EXPECT_EQ(CfgDump(Value("ShowErrors.DumpMode")), "1");
  EXPECT_EQ(CfgDump(Value("ShowErrors.DontSendCrashDump")), "true");
  EXPECT_EQ(CfgDump(Value("CONFIG.parent_hwnd")), "\"77\"");
  apStartupArgsFree();

  ASSERT_TRUE(apCmdLineParse({"-benchmark", nullptr}, cfg));
  apStartupArgsInit();
  EXPECT_EQ(CfgDump(Value("Level.File")), CfgDump(Value("CONFIG.benchmarkLevel")));
  EXPECT_EQ(CfgDump(Value("GAME_CONFIG.gameMode")), "\"BenchmarkDemo\"");
  EXPECT_EQ(CfgDump(Value("GAME_CONFIG.serverIP")), "\"localhost\"");
  EXPECT_EQ(CfgDump(Value("Multiplayer.DllServerRunMode")), "\"run\"");
  apStartupArgsFree();
}

TEST_F(StartupArgsTest, RunningNeedsARunner) {
  apSTARTUP_ARGS args;
  args.SetCommandLine("-cmd a -cmd b");
  dsSTRING cfg;
  ASSERT_TRUE(args.BuildCommands(cfg));
  EXPECT_TRUE(args.HasNoCommands(0));
  EXPECT_FALSE(args.HasNoCommands(1));
  EXPECT_FALSE(args.RunCommands(1));
  static std::vector<std::string> ran;
  ran.clear();
  apStartupArgsSetCommandRunner([](const dsARRAY<dsSTRING> &c) {
    ran = V(c);
    return true;
  });
  EXPECT_TRUE(args.RunCommands(1));
  EXPECT_EQ(ran, (LIST{"a", "b"}));
  apStartupArgsSetCommandRunner(nullptr);
}

TEST_F(StartupArgsTest, LauncherRewrite) {
  dsARRAY<dsSTRING> args;
  EXPECT_FALSE(apConvertEpicArgs("-AUTH_LOGIN=me -fulldump", args));
  EXPECT_TRUE(args.IsEmpty());

  // Values stay whole arguments: spaces or dashes inside cannot become options.
  ASSERT_TRUE(apConvertEpicArgs("-AUTH_LOGIN=me -AUTH_PASSWORD=\"p w -cmd quit\" -fulldump -epiclocale", args));
  EXPECT_EQ(V(args), (LIST{"--startup", "--set", "/Config/EpicLoginConfig/provider", "epic", "--set",
                           "/Config/EpicLoginConfig/login", "me", "--set", "/Config/EpicLoginConfig/password",
                           "p w -cmd quit", "--set", "/Config/Language/StartupLocaleName", ""}));
  dsSTRING cfg;
  ASSERT_TRUE(apCmdLineParse({nullptr, &args}, cfg));
  const apSTARTUP_ARGS *parsed = apGetStartupArgs();
  EXPECT_TRUE(parsed->HasNoCommands(1));
  EXPECT_EQ(V(parsed->GetCommands(0)),
            (LIST{"set \"/Config/EpicLoginConfig/provider\" \"epic\"", "set \"/Config/EpicLoginConfig/login\" \"me\"",
                  "set \"/Config/EpicLoginConfig/password\" \"p w -cmd quit\"",
                  "set \"/Config/Language/StartupLocaleName\" \"\""}));
  apStartupArgsFree();
  for (const std::string &t : Logged()) EXPECT_EQ(t.find("p w"), std::string::npos) << t;
}

TEST(ApConsoleLine, SplittingScripts) {
  struct CASE {
    const char *text;
    LIST lines;
  } cases[] = {
      {"a\nb\n", {"a", "b"}},
      {"a\n\nb", {"a", "", "b"}},
      {"a \\\nb\r\nc", {"a b", "c"}},
  };
  for (const CASE &c : cases) {
    dsARRAY<dsSTRING> lines;
    apConsoleSplitLines(c.text, lines);
    EXPECT_EQ(V(lines), c.lines) << c.text;
  }
}

TEST(ApConsoleLine, Tokens) {
  struct CASE {
    const char *line;
    LIST tokens;
  } cases[] = {
      {"say \"a b\"", {"say", "a b"}},
      {"a\"b\"c", {"a", "b", "c"}},
      {"{a,b}", {"{", "a", ",", "b", "", "}"}},
      {"x=1", {"x", "", "=", "1"}},
      {"x = 1", {"x", "=", "1"}},
      {"word // comment here", {"word"}},
      {"''", {""}},
      {"a\\ b", {"a b"}},
      {"a/b", {"a/b"}},
  };
  for (const CASE &c : cases) {
    dsARRAY<dsSTRING> tokens;
    dsSTRING error;
    EXPECT_TRUE(apConsoleTokenize(c.line, tokens, &error)) << c.line;
    EXPECT_EQ(V(tokens), c.tokens) << c.line;
  }
  dsARRAY<dsSTRING> tokens;
  dsSTRING error;
  EXPECT_FALSE(apConsoleTokenize("say \"open", tokens, &error));
  EXPECT_STREQ(error.CStr(), "No closing quote.");
  EXPECT_TRUE(tokens.IsEmpty());
  EXPECT_FALSE(apConsoleTokenize("x '", tokens, nullptr));
}

TEST(ApConsoleLine, OptionShapesAndUsageLayout) {
  EXPECT_TRUE(apArgIsLongOption("--help"));
  EXPECT_FALSE(apArgIsLongOption("--"));
  EXPECT_TRUE(apArgIsShortOption("-h"));
  for (const char *no : {"-5", "-", "--", "-hh"}) EXPECT_FALSE(apArgIsShortOption(no)) << no;

  std::string description(150, 'd');
  std::string line = std::string("  cmd   - ") + description + "\n";
  std::string out = apCmdLineWrapUsage(line.c_str(), description.c_str()).CStr();
  std::string expected = line.substr(0, 79) + "\n" + std::string(10, ' ') + std::string(69, 'd') + "\n" +
                         std::string(10, ' ') + std::string(12, 'd') + "\n";
  EXPECT_EQ(out, expected);
  EXPECT_EQ(std::string(apCmdLineWrapUsage("  x   - one\n\ntwo\n", "one\n\ntwo").CStr()),
            "  x   - one\n" + std::string(8, ' ') + "two\n");
  EXPECT_STREQ(apCmdLineWrapUsage("line", "absent").CStr(), "");
}

}  // namespace
