// Configuration reads from scripts: the typed functions, their errors, the
// text form, and the JSON form handing out a copy.
#include <algorithm>

#include "common/ap/config/ap_config.h"
#include "kvl_game/config/kvl_config_natives.h"
#include "kvl_game_runtime_test_util.h"

static_assert(kvlCFG_GET_BOOL_HASH == 0x9E07D6A0u && kvlCFG_GET_INT_HASH == 0xAF16EBA4u &&
                  kvlCFG_GET_FLOAT_HASH == 0x1867C436u && kvlCFG_GET_STR_HASH == 0xABDAAE1Au &&
                  kvlCFG_GET_JSON_HASH == 0x1475A863u,
              "the published keys of the configuration functions");

namespace {

// The script Json class as the JSON library would make it: the test's own
// stand-in holding the value it was given.
class JSON_HOST : public kvlNATIVE_HOST {
public:
  dsJSON value;
};
kvlCLASS *g_jsonClass = nullptr;
kvlOBJ_REF MakeJson(const dsJSON &value) {
  kvlOBJ_REF out;
  kvlOBJECT_INIT init;
  init.nativeInit = [value](kvlCONTEXT *, kvlOBJECT *o) {
    (new (o->GetHostBlock()) JSON_HOST())->value = value;
    return false;
  };
  kvlGetSystem()->CreateObject(nullptr, g_jsonClass, init, out);
  return out;
}

class KvlConfigNatives : public KvlGameRuntimeFixture {
protected:
  void SetUp() override {
    apCfgShutdown();
    KvlGameRuntimeFixture::SetUp();
    dsJSON_ERROR error;
    dsJSON doc = dsJSON::Parse(
        "{\"KVL\":{\"Runtime\":{\"Pools\":{\"MaxSize\":256000,\"Enabled\":true}}},"
        "\"T\":{\"zero\":0,\"three\":3,\"real\":1.5,\"yes\":true,\"text\":\"hi\",\"obj\":{\"a\":1}}}",
        &error);
    ASSERT_FALSE(error.failed);
    apCfgApplyJson(doc, "test.cfg", nullptr);
    kvlCLASS *json = NewClass("Json");
    json->SetNativeHooks(
        [](kvlCONTEXT *, kvlOBJECT *o) {
          new (o->GetHostBlock()) JSON_HOST();
          return false;
        },
        []() { return uint32_t(sizeof(JSON_HOST)); }, []() { return uint32_t(alignof(JSON_HOST)); });
    g_jsonClass = Commit(json);
  }
  void TearDown() override {
    kvlCfgSetJsonMaker(nullptr);
    KvlGameRuntimeFixture::TearDown();
    apCfgShutdown();
  }
  std::string Read(const char *function, const char *path) {
    kvlVAL r;
    const bool failed = CallGlobal(function, {Str(path)}, &r);
    return failed ? "error" : Show(r);
  }
};

TEST_F(KvlConfigNatives, TypedReadsAndTheirFailures) {
  const struct {
    const char *function, *path, *expected;
  } cases[] = {
      {"GetConfigVarInt", "KVL.Runtime.Pools.MaxSize", "256000"},
      {"GetConfigVarBool", "KVL.Runtime.Pools.Enabled", "true"},
      {"GetConfigVarBool", "T.zero", "false"},
      {"GetConfigVarBool", "T.text", "error"},
      {"GetConfigVarInt", "T.yes", "1"},
      {"GetConfigVarInt", "T.real", "error"},
      {"GetConfigVarFloat", "T.three", "3"},
      {"GetConfigVarFloat", "T.yes", "error"},
      {"GetConfigVarFloat", "T.missing", "error"},
      {"GetConfigVarStr", "T.text", "'hi'"},
      {"GetConfigVarStr", "T.obj", "'{\"a\":1}'"},
      {"GetConfigVarStr", "T.missing", "error"},
  };
  for (const auto &c : cases) EXPECT_EQ(Read(c.function, c.path), c.expected) << c.function << " " << c.path;
  EXPECT_TRUE(CallGlobal("GetConfigVarBool", {Str("T.text")}));
  EXPECT_NE(Pending().find("Invalid config variable: 'T.text'"), std::string::npos) << Pending();
  EXPECT_TRUE(CallGlobal("GetConfigVarInt", {Int(4)}));  // a path must be text
  // A missing value is named on "cfg" and fails the call on "kvl/errors".
  EXPECT_EQ(Read("GetConfigVarInt", "T.absent"), "error");
  const std::vector<std::string> cfg = Logged("cfg");
  EXPECT_NE(std::find(cfg.begin(), cfg.end(), "Fail to find cfg value at 'T.absent'"), cfg.end());
  const std::vector<std::string> errors = Logged("kvl/errors");
  EXPECT_NE(std::find(errors.begin(), errors.end(), "Invalid config variable: 'T.absent'"), errors.end());
}

TEST_F(KvlConfigNatives, TheJsonFormIsACopyOfTheConfiguration) {
  kvlVAL r;
  EXPECT_TRUE(CallGlobal("GetConfigVarJson", {Str("T.obj")}, &r));  // no Json class maker yet
  kvlCfgSetJsonMaker(&MakeJson);
  ASSERT_FALSE(CallGlobal("GetConfigVarJson", {Str("T.obj")}, &r)) << Pending();
  JSON_HOST *host = kvlGetNative<JSON_HOST>(r.GetObjRef());
  ASSERT_NE(host, nullptr);
  EXPECT_EQ(host->value.Get("a").GetInt(), 1);
  // Writing through the script's object leaves the live configuration as it was.
  host->value.Set("a", dsJSON::MakeInt(99));
  EXPECT_EQ(Read("GetConfigVarStr", "T.obj"), "'{\"a\":1}'");
  kvlVAL none;
  EXPECT_TRUE(CallGlobal("GetConfigVarJson", {Str("T.none")}, &none));
  EXPECT_NE(Show(none), "object");
}

}  // namespace
