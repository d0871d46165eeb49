// Configuration registry and variables: registration, the presence pass,
// conversions of every variable class, dotted paths, sets and re-reads.
#include <memory>

#include "ap_cfg_test_util.h"
#include "common/ap/services/ap_hooks.h"
#include "common/ap/config/ap_cfg_engine_vars.h"
#include "common/ap/config/ap_cfg_var.h"

namespace {

using RegistryTest = CfgFixture;

TEST_F(RegistryTest, AbsentValueTakesTheDefaultAndWritesItIntoTheTree) {
  apCFG_VAR_INT var("S.K", 5);
  ASSERT_TRUE(apCfgApplyJson(CfgParse("{}"), "game.cfg", nullptr));
  EXPECT_EQ(CfgDump(apGetConfig()->tree), R"({"S":{"K":5}})");
  EXPECT_EQ(var.Get(), 5);
  EXPECT_TRUE(var.IsStored());
  EXPECT_FALSE(var.IsInTree());
  EXPECT_FALSE(var.IsTreeValueCompatible());
  EXPECT_FALSE(apGetConfig()->notApplied);
}

TEST_F(RegistryTest, IncompatibleValueIsConvertedAndKeptInTheTree) {
  apCFG_VAR_INT var("S.K", 5);
  apCFG_VAR_INT good("S.N", 5);
  apCfgApplyJson(CfgParse(R"({"S":{"K":"text","N":9}})"), "game.cfg", nullptr);
  EXPECT_EQ(var.Get(), 0);
  EXPECT_TRUE(var.IsStored());
  EXPECT_TRUE(var.IsInTree());
  EXPECT_FALSE(var.IsTreeValueCompatible());
  EXPECT_EQ(CfgDump(Value("S.K")), R"("text")");
  EXPECT_EQ(good.Get(), 9);
  EXPECT_TRUE(good.IsTreeValueCompatible());
}

TEST_F(RegistryTest, ScalarConversions) {
  apCFG_VAR_BOOL b("V.b", false);
  apCFG_VAR_INT i("V.i", 7);
  apCFG_VAR_INT64 i64("V.i64", 0);
  apCFG_VAR_FLOAT f("V.f", 1.5f);
  apCFG_VAR_STRING s("V.s", "x");
  apCFG_VAR_ENUM e("V.e", apCfgSoundOutputNames, 3, 1);
  struct CASE {
    const char *doc;
    bool b;
    int32_t i;
    int64_t i64;
    float f;
    const char *s;
    int32_t e;
  } cases[] = {
      {R"({"V":{"b":2,"i":3.7,"i64":8589934593,"f":true,"s":12,"e":"Stereo"}})", true, 0, 8589934593LL, 0.0f, "12", 0},
      {R"({"V":{"b":true,"i":true,"i64":false,"f":3,"s":"abc","e":"7point1"}})", true, 1, 0, 3.0f, "abc", 2},
      {R"({"V":{"b":null,"i":8589934593,"i64":null,"f":0.25,"s":null,"e":"5point1"}})", false, 1, 0, 0.25f, "null", 1},
      {R"({"V":{"b":"true","i":null,"i64":"1","f":"1","s":[1],"e":5}})", false, 0, 0, 0.0f, "[\n   1\n]", 0},
  };
  for (const CASE &c : cases) {
    apCfgApplyJson(CfgParse(c.doc), "game.cfg", nullptr);
    EXPECT_EQ(b.Get(), c.b) << c.doc;
    EXPECT_EQ(i.Get(), c.i) << c.doc;
    EXPECT_EQ(i64.Get(), c.i64) << c.doc;
    EXPECT_EQ(f.Get(), c.f) << c.doc;
    EXPECT_STREQ(s.Get().CStr(), c.s) << c.doc;
    EXPECT_EQ(e.Get(), c.e) << c.doc;
  }
}

TEST_F(RegistryTest, DefaultsOfEveryClassAreStored) {
  apCFG_VAR_BOOL b("D.b", true);
  apCFG_VAR_FLOAT f("D.f", 0.5f);
  apCFG_VAR_STRING s("D.s", "text");
  apCFG_VAR_ENUM e("D.e", apCfgVideoShowNames, 3, 2);
  apCFG_VAR_ENUM outside("D.outside", apCfgVideoShowNames, 3, 7);
  apCFG_VAR_JSON j("D.j");
  apCFG_VAR_INT_ARRAY ia("D.ia", {1, 2});
  apCFG_VAR_STRING_ARRAY sa("D.sa", {""});
  apCfgApplyJson(CfgParse("{}"), "game.cfg", nullptr);
  EXPECT_EQ(CfgDump(Value("D")),
            R"({"b":true,"f":0.5,"s":"text","e":"on_shift","outside":"","j":null,"ia":[1,2],"sa":[""]})");
  EXPECT_EQ(j.GetKind(), dsJSON_NULL);
  EXPECT_EQ(outside.Get(), 0);  // "" names no entry
}

TEST_F(RegistryTest, JsonVariableSharesTheTreeValue) {
  apCFG_VAR_JSON j("Log");
  apCfgApplyJson(CfgParse(R"({"Log":{"a":1}})"), "game.cfg", nullptr);
  EXPECT_EQ(j.GetKind(), dsJSON_OBJECT);
  EXPECT_EQ(j.Get().Raw(), Value("Log").Raw());
}

TEST_F(RegistryTest, SectionVariableDoesNotHideTheDefaultsOfItsKeys) {
  apCFG_VAR_JSON section("L");
  apCFG_VAR_INT key("L.n", 3);
  apCfgApplyJson(CfgParse("{}"), "game.cfg", nullptr);
  EXPECT_EQ(key.Get(), 3);
  EXPECT_EQ(CfgDump(section.Get()), R"({"n":3})");
}

TEST_F(RegistryTest, ArrayVariables) {
  apCFG_VAR_INT_ARRAY ia("A.ia", {9});
  apCFG_VAR_STRING_ARRAY sa("A.sa", {"keep", "me"});
  apCfgApplyJson(CfgParse(R"({"A":{"ia":[1,true,2.5,"x",-4],"sa":[1,"two",true]}})"), "game.cfg", nullptr);
  ASSERT_EQ(ia.Get().Length(), 5);
  int32_t expected[] = {1, 1, 0, 0, -4};
  for (int32_t k = 0; k < 5; ++k) EXPECT_EQ(ia.Get()[k], expected[k]);
  ASSERT_EQ(sa.Get().Length(), 3);
  EXPECT_STREQ(sa.Get()[0].CStr(), "1");
  EXPECT_STREQ(sa.Get()[1].CStr(), "two");
  EXPECT_STREQ(sa.Get()[2].CStr(), "true");

  // A value of another kind is reported and keeps the elements.
  apCfgApplyJson(CfgParse(R"({"A":{"ia":5,"sa":{"x":1}}})"), "game.cfg", nullptr);
  EXPECT_EQ(ia.Get().Length(), 5);
  EXPECT_EQ(sa.Get().Length(), 3);
  EXPECT_TRUE(WasLogged("(0): CFG_VAR \"A.ia\" is not an array"));
  EXPECT_TRUE(WasLogged("(0): CFG_VAR \"A.sa\" is not an array"));
}

TEST_F(RegistryTest, FloatArrayKeepsItsValuesWhenGivenANumber) {
  ASSERT_EQ(apCfgVars::Video_AspectList.Get().Length(), 8);
  EXPECT_EQ(apCfgVars::Video_AspectList.GetKind(), 3);
  apCFG_VAR_FLOAT_ARRAY aspects("Video.AspectList", {1.5f, 1.3333f, 1.6666f, 1.25f, 1.7777f, 1.6f, 1.5625f, 2.34f});
  apCfgApplyJson(CfgParse(R"({"Video":{"AspectList":1.5}})"), "game.cfg", nullptr);
  EXPECT_TRUE(WasLogged("(0): CFG_VAR \"Video.AspectList\" is not an array"));
  ASSERT_EQ(aspects.Get().Length(), 8);
  EXPECT_FLOAT_EQ(aspects.Get()[7], 2.34f);

  apCfgApplyJson(CfgParse(R"({"Video":{"AspectList":[2, 1.25, "x"]}})"), "game.cfg", nullptr);
  ASSERT_EQ(aspects.Get().Length(), 3);
  EXPECT_FLOAT_EQ(aspects.Get()[0], 2.0f);
  EXPECT_FLOAT_EQ(aspects.Get()[1], 1.25f);
  EXPECT_FLOAT_EQ(aspects.Get()[2], 0.0f);
  aspects.Store();
  EXPECT_EQ(CfgDump(Value("Video.AspectList")), "[2.0,1.25,0.0]");
}

TEST_F(RegistryTest, SetByPathReReadsEveryVariableTheNameStartsWith) {
  apCFG_VAR_INT mask("CONFIG.Threads.EngineAffinityMask", 0);
  apCFG_VAR_INT maskDll("CONFIG.Threads.EngineAffinityMaskWithDllServer", 0);
  apCFG_VAR_INT other("CONFIG.Threads.EnginePriority", 0);
  apCfgApplyJson(CfgParse(R"({"CONFIG":{"Threads":{}}})"), "game.cfg", nullptr);
  // The second key is set behind the registry's back; only a re-read shows it.
  Value("CONFIG.Threads").Set("EngineAffinityMaskWithDllServer", dsJSON::MakeInt(3));
  Value("CONFIG.Threads").Set("EnginePriority", dsJSON::MakeInt(4));
  EXPECT_TRUE(apGetConfig()->SetInt("CONFIG.Threads.EngineAffinityMask", 7));
  EXPECT_EQ(mask.Get(), 7);
  EXPECT_EQ(maskDll.Get(), 3);
  EXPECT_EQ(other.Get(), 0);
  // Blanks around the pieces name the same variable.
  EXPECT_TRUE(apGetConfig()->SetInt(" CONFIG . Threads..EnginePriority ", 6));
  EXPECT_EQ(other.Get(), 6);
}

TEST_F(RegistryTest, SettersOfEveryKind) {
  apCFG_VAR_BOOL b("S.b", false);
  apCFG_VAR_FLOAT f("S.f", 0.0f);
  apCFG_VAR_STRING s("S.s", "");
  apCFG_VAR_STRING_ARRAY sa("S.sa", {});
  apCFG_VAR_JSON j("S.j");
  apCfgApplyJson(CfgParse(R"({"S":{}})"), "game.cfg", nullptr);
  apCfgSetBoolValue("S", "b", true);
  apCfgSetFloatValue("S", "f", 2.5f);
  apCfgSetStringValue("S", "s", "hello");
  dsARRAY<dsSTRING> texts;
  texts.Add(dsSTRING("a"));
  texts.Add(dsSTRING("b"));
  apGetConfig()->SetStringArray("S.sa", texts);
  dsJSON obj = CfgParse(R"({"x":1})");
  apGetConfig()->SetJson("S.j", obj);
  EXPECT_TRUE(b.Get());
  EXPECT_EQ(f.Get(), 2.5f);
  EXPECT_STREQ(s.CStr(), "hello");
  ASSERT_EQ(sa.Get().Length(), 2);
  EXPECT_STREQ(sa.Get()[1].CStr(), "b");
  EXPECT_EQ(j.Get().Raw(), obj.Raw());
}

TEST_F(RegistryTest, SetBeforeTheFirstApplyChangesNothing) {
  apCFG_VAR_INT var("S.K", 5);
  EXPECT_TRUE(apGetConfig()->notApplied);
  EXPECT_FALSE(apGetConfig()->SetInt("S.K", 9));
  EXPECT_FALSE(apGetConfig()->SetInt("Top", 9));
  EXPECT_EQ(var.Get(), 5);
  EXPECT_TRUE(apGetConfig()->tree.IsNull());
  EXPECT_EQ(CountLogged("Fail to find cfg value at 'S.K'. Value doesn't exist."), 1);
}

TEST_F(RegistryTest, SetWithAMissingParentLeavesTheTreeAndStillDropsTheConsolePath) {
  apCfgApplyJson(CfgParse(R"({"A":{"b":1}})"), "game.cfg", nullptr);
  apCONFIG *config = apGetConfig();
  config->header.AddConsoleSetPath("X.y.z");
  EXPECT_FALSE(config->SetInt("X.y.z", 1));
  EXPECT_FALSE(config->header.HasConsoleSetPath("X.y.z"));
  EXPECT_EQ(CfgDump(config->tree).find("X"), std::string::npos);
  EXPECT_TRUE(WasLogged("Fail to find cfg value at 'X.y.z'. Value doesn't exist."));
  // A leaf cannot hold members.
  EXPECT_FALSE(config->SetInt("A.b.c", 1));
  EXPECT_EQ(CfgDump(Value("A")), R"({"b":1})");
}

TEST_F(RegistryTest, DottedPaths) {
  apCfgApplyJson(CfgParse(R"({"A":{"b":{"c":3}}, "":{"x":1}})"), "game.cfg", nullptr);
  const apCONFIG *config = apGetConfig();
  EXPECT_EQ(CfgDump(apCfgGetValue(config, " A . b .c ")), "3");
  EXPECT_EQ(CfgDump(apCfgGetValue(config, "A..b...c.")), "3");
  EXPECT_EQ(apCfgGetValue(config, "").Raw(), config->tree.Raw());
  EXPECT_EQ(CfgDump(apCfgGetValue(config, "  .x")), "1");  // a blank piece is the empty key
  EXPECT_TRUE(apCfgHasValue(config, "A.b.c"));
  EXPECT_FALSE(apCfgHasValue(config, ""));
  EXPECT_FALSE(apCfgHasValue(config, "A.q"));

  dsJSON parent;
  dsSTRING key;
  apCfgFindParent(config, "A.b.missing", parent, key);
  EXPECT_EQ(CfgDump(parent), R"({"c":3})");
  EXPECT_STREQ(key.CStr(), "missing");
  apCfgFindParent(config, "..", parent, key);
  EXPECT_TRUE(parent.IsNull());
  EXPECT_TRUE(WasLogged("Path must not be empty"));
  EXPECT_FALSE(apGetConfig()->SetInt("", 1));

  // 33 pieces are refused, not written past the piece table.
  std::string deep;
  for (int k = 0; k < 33; ++k) deep += "p.";
  EXPECT_TRUE(apCfgGetValue(config, deep.c_str()).IsNull());
  EXPECT_TRUE(WasLogged("Path '" + deep + "' has more than 32 pieces"));
}

TEST_F(RegistryTest, MakeParentCreatesMissingObjects) {
  apCfgApplyJson(CfgParse(R"({"A":1})"), "game.cfg", nullptr);
  dsJSON parent;
  dsSTRING key;
  EXPECT_TRUE(apCfgMakeParent(apGetConfig(), "N.M.k", parent, key));
  EXPECT_EQ(CfgDump(Value("N")), R"({"M":{}})");
  EXPECT_FALSE(apCfgMakeParent(apGetConfig(), "", parent, key));
  // A variable below a leaf stores nothing but still counts as stored.
  apCFG_VAR_INT var("A.x", 4);
  var.Store();
  EXPECT_TRUE(var.IsStored());
  EXPECT_EQ(CfgDump(Value("A")), "1");
}

TEST_F(RegistryTest, SameNameTwiceReadsOneValue) {
  apCFG_VAR_BOOL first("Multiplayer.IsDedicatedServer", false, true);
  apCFG_VAR_BOOL second("Multiplayer.IsDedicatedServer", false);
  EXPECT_EQ(apGetConfig()->count, 2);
  apCfgApplyJson(CfgParse(R"({"Multiplayer":{"IsDedicatedServer":true}})"), "server.cfg", nullptr);
  EXPECT_TRUE(first.Get());
  EXPECT_TRUE(second.Get());
  EXPECT_TRUE(first.IsDeclared());
  EXPECT_FALSE(second.IsDeclared());
}

TEST_F(RegistryTest, TableHoldsAtMost1024AndReportsTheRest) {
  std::vector<std::unique_ptr<apCFG_VAR_INT>> vars;
  for (int k = 0; k < apCFG_MAX_VARS + 2; ++k)
    vars.push_back(std::make_unique<apCFG_VAR_INT>(("T.v" + std::to_string(k)).c_str(), k));
  EXPECT_EQ(apGetConfig()->count, apCFG_MAX_VARS);
  EXPECT_EQ(apGetConfigVars()[apCFG_MAX_VARS - 1], vars[apCFG_MAX_VARS - 1].get());
  EXPECT_TRUE(WasLogged("Too many configuration variables: 'T.v1024' is not registered (the table holds 1024)"));
  EXPECT_TRUE(WasLogged("Too many configuration variables: 'T.v1025' is not registered (the table holds 1024)"));
  // A variable that leaves frees its place.
  vars[0].reset();
  EXPECT_EQ(apGetConfig()->count, apCFG_MAX_VARS - 1);
  EXPECT_EQ(apGetConfigVars()[0], vars[1].get());
  EXPECT_TRUE(vars[apCFG_MAX_VARS]->Register());
  EXPECT_EQ(apGetConfig()->count, apCFG_MAX_VARS);
}

TEST_F(RegistryTest, ReloadIsIgnoredUntilTheFirstApplyAndShutdownKeepsValues) {
  apCFG_VAR_INT var("S.K", 5);
  apCfgReloadVars("S");
  EXPECT_EQ(var.Get(), 5);
  apCfgApplyJson(CfgParse(R"({"S":{"K":8}})"), "game.cfg", nullptr);
  EXPECT_STREQ(apGetConfig()->configName.CStr(), "game.cfg");
  apCfgShutdown();
  EXPECT_EQ(apGetConfig(), nullptr);
  EXPECT_EQ(var.Get(), 8);
}

TEST_F(RegistryTest, VersionComesFromTheHeaderOnlyWhenItIsAnInt) {
  apCfgApplyJson(CfgParse(R"({"cfg_header":{"version":3}})"), "a", nullptr);
  EXPECT_EQ(apGetConfig()->cfgVersion, 3);
  apCfgApplyJson(CfgParse(R"({"cfg_header":{"version":"4"}})"), "b", nullptr);
  EXPECT_EQ(apGetConfig()->cfgVersion, 3);
}

TEST_F(RegistryTest, ADocumentThatIsNotAnObjectIsReportedAndReplaced) {
  apCFG_VAR_INT var("S.K", 5);
  apCfgApplyJson(CfgParse("[1,2]"), "broken.cfg", nullptr);
  EXPECT_EQ(var.Get(), 5);
  EXPECT_EQ(CfgDump(apGetConfig()->tree), R"({"S":{"K":5}})");
  EXPECT_TRUE(WasLogged("Configuration 'broken.cfg' is a array, not an object: an empty configuration is used"));
}

TEST_F(RegistryTest, PlatformCoreReadsBoolsThroughItsHook) {
  apCfgApplyJson(CfgParse(R"({"Debug":{"AutomationMode":true,"Text":"x"}})"), "game.cfg", nullptr);
  EXPECT_TRUE(apConfigBool("Debug.AutomationMode", false));
  EXPECT_TRUE(apConfigBool("Debug.Text", true));     // not a bool: the default
  EXPECT_FALSE(apConfigBool("Debug.Missing", false));
  EXPECT_EQ(Logged().size(), 0u);
  apCfgShutdown();
  EXPECT_TRUE(apConfigBool("Debug.AutomationMode", true));
  apSetConfigBoolHook(nullptr);
}

TEST_F(RegistryTest, SecretsAreRecognisedAndStripped) {
  struct {
    const char *path;
    bool secret;
  } cases[] = {{"EpicLoginConfig.password", true}, {"epiclogInconfig . Password", true},
               {"EpicLoginConfig.refreshToken", true}, {"EpicLoginConfig", true},
               {"", true}, {"EpicLoginConfig.provider", false},
               {"EpicLoginConfig.userName", false}, {"Video.password", false}};
  for (const auto &c : cases) EXPECT_EQ(apCfgIsSecretPath(c.path), c.secret) << c.path;
  dsJSON doc = CfgParse(R"({"EpicLoginConfig":{"provider":"epic","password":"p","accessToken":"t"},"V":{"password":1}})");
  apCfgStripSecrets(doc);
  EXPECT_EQ(CfgDump(doc), R"({"EpicLoginConfig":{"provider":"epic"},"V":{"password":1}})");
}

}  // namespace
