// Script log calls: the "scripts/" channel, argument kinds checked on every
// call, each call written at its own level, trailing nulls dropped.
#include "kvl_game/log/kvl_log_calls.h"
#include "kvl_game_runtime_test_util.h"

namespace {

class KvlLogCalls : public KvlGameRuntimeFixture {
protected:
  // category, format, then ten values (the ones not given are null objects).
  bool Log(const char *function, const char *category, const char *format, std::vector<kvlVAL> values) {
    std::vector<kvlVAL> args = {Str(category), Str(format)};
    for (kvlVAL &v : values) args.push_back(v);
    while (args.size() < 12) args.push_back(Null());
    return CallGlobal(function, args);
  }
};

TEST_F(KvlLogCalls, ScriptMessagesGoToTheScriptsChannelAtTheirOwnLevel) {
  ASSERT_FALSE(Log("Log", "ai", "%d units of %s", {Int(5), Str("ore")}));
  ASSERT_FALSE(Log("LogError", "ai", "%d units of %s", {Int(6), Str("gas")}));
  ASSERT_FALSE(Log("LogWarning", "ai", "%d units of %s", {Int(7), Str("ice")}));
  ASSERT_FALSE(Log("LogCritical", "ai", "flag %d %.1f", {Bool(true), Float(2.5f)}));
  EXPECT_EQ(Logged("scripts/ai"),
            (std::vector<std::string>{"5 units of ore", "6 units of gas", "7 units of ice", "flag 1 2.5"}));
  EXPECT_EQ(LoggedLevels("scripts/ai"), (std::vector<int32_t>{3, 5, 4, 6}));
  EXPECT_TRUE(Logged("ai").empty());
}

TEST_F(KvlLogCalls, ArgumentKindsAreCheckedOnEveryCall) {
  // A leading null has no log kind: refused, reported every time, nothing raised.
  for (int i = 0; i < 2; ++i) EXPECT_FALSE(Log("Log", "ui", "%d", {Null(), Int(5)}));
  EXPECT_EQ(Logged("log").size(), 2u);
  EXPECT_NE(Logged("log")[0].find("Arg0 has undefined type. Full log str: '%d'"), std::string::npos);
  // Registered as (int): a later call with a string for that format is refused
  // instead of being written as an integer.
  ASSERT_FALSE(Log("Log", "ui", "value %d", {Int(1)}));
  ASSERT_FALSE(Log("Log", "ui", "value %d", {Str("oops")}));
  ASSERT_FALSE(Log("Log", "ui", "value %d", {Int(2)}));
  EXPECT_EQ(Logged("scripts/ui"), (std::vector<std::string>{"value 1", "value 2"}));
  EXPECT_EQ(Logged("log").size(), 3u);
  // A format the kinds do not fit is refused by the logger.
  ASSERT_FALSE(Log("Log", "ui", "%s", {Int(3)}));
  EXPECT_EQ(Logged("scripts/ui").size(), 2u);
}

TEST_F(KvlLogCalls, TrailingNullsAreTheValuesAScriptLeftOut) {
  kvlVAL args[10];
  for (kvlVAL &v : args) v.SetNullObj();
  args[0].SetInt(5);
  args[1].SetString("x");
  EXPECT_EQ(kvlLogArgCount(args, 10), 2);
  args[4] = Obj(recorder);  // a live object ends the run
  EXPECT_EQ(kvlLogArgCount(args, 10), 5);
  EXPECT_EQ(gsKVL_LOG_CALL_CACHE::Get(3, "c", "%d %s %d %d %d", args, 10), apLOG_INVALID_ID);
}

}  // namespace
