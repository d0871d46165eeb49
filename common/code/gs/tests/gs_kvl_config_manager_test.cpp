// The ConfigManager natives, called through a fake script call, and their
// binding to a script class through the binder hook.
#include <string>
#include <vector>

#include "ap_cfg_test_util.h"
#include "common/ap/config/ap_cfg_var.h"
#include "common/ds/ds_name_hash.h"
#include "gs/kvl/gs_kvl_config_manager.h"
#include "kvl/runtime/kvl_class.h"

namespace {

// Records what a native returned and raised.
class FakeCall : public gsCFG_SCRIPT_CALL {
public:
  int32_t ArgCount() const override { return int32_t(args.size()) + (hasType ? 1 : 0); }
  bool HasNativePart() const override { return nativePart; }
  gsCFG_SCRIPT_VALUE Arg(int32_t index) const override {
    ++argReads;
    int32_t at = index - (hasType ? 1 : 0);
    return at >= 0 && at < int32_t(args.size()) ? args[at] : gsCFG_SCRIPT_VALUE();
  }
  gsCFG_SCRIPT_TYPE TypeArg(int32_t) const override { return type; }
  void ReturnInt(int32_t v) override { result = "int:" + std::to_string(v); }
  void ReturnBool(bool v) override { result = std::string("bool:") + (v ? "true" : "false"); }
  void ReturnFloat(float v) override { result = "float:" + std::to_string(v); }
  void ReturnString(const char *v) override { result = std::string("string:") + v; }
  void ReturnArray(gsCFG_TYPE_KIND, const dsARRAY<gsCFG_SCRIPT_VALUE> &elements) override {
    result = "array:";
    for (const gsCFG_SCRIPT_VALUE &e : elements) {
      switch (e.tag) {
        case gsCFG_VAL_INT: result += std::to_string(e.i); break;
        case gsCFG_VAL_BOOL: result += e.b ? "true" : "false"; break;
        case gsCFG_VAL_FLOAT: result += std::to_string(e.f); break;
        default: result += e.text.CStr(); break;
      }
      result += ",";
    }
  }
  void ReturnJson(const dsJSON &v) override {
    json = v;
    result = "json:" + CfgDump(v);
  }
  void SetNativeError(const char *text) override { error = text; }
  void ReportArgCountMismatch(int32_t expected) override { error = "count:" + std::to_string(expected); }
  void ReportMissingNativePart() override { error = "no native part"; }

  static gsCFG_SCRIPT_VALUE Text(const char *t) {
    gsCFG_SCRIPT_VALUE v;
    v.tag = gsCFG_VAL_STRING;
    v.text = t;
    return v;
  }

  bool hasType = false;
  gsCFG_SCRIPT_TYPE type;
  std::vector<gsCFG_SCRIPT_VALUE> args;
  bool nativePart = true;
  mutable int argReads = 0;
  std::string result, error;
  dsJSON json;
};

const char kDoc[] = R"({"cfg_header":{"version":1,"saveMap":{"video":"Video"}},
  "S":{"i":7,"t":true,"f":2.5,"s":"5","n":null,"ai":[1,"x",3],"ai2":[4,true],"as":[1,true],"af":[1,0.5],
       "ab":[0,true,null],"one":3}, "Video":{"MinWidth":500}})";

class ScriptTest : public CfgFixture {
protected:
  void SetUp() override {
    CfgFixture::SetUp();
    apCfgApplyJson(CfgParse(kDoc), "game.cfg", &storage);
  }
  void TearDown() override {
    apCfgShutdown();
    CfgFixture::TearDown();
  }
  FakeCall GetVariable(gsCFG_TYPE_KIND kind, const char *key, bool array = false,
                       gsCFG_TYPE_KIND element = gsCFG_TYPE_OTHER) {
    FakeCall call;
    call.hasType = true;
    call.type.kind = kind;
    call.type.validDataType = true;
    call.type.name = "T";
    call.type.isArrayClass = array;
    call.type.elementKind = element;
    call.type.elementName = "E";
    call.args = {FakeCall::Text("S"), FakeCall::Text(key)};
    gsCfgNativeGetVariable(call);
    return call;
  }
  struct NoRelease : MemoryStorage {} storage;  // lives on the fixture
};

// One GetVariable call of a case table: the kind asked for (the element kind
// for arrays), the key under "S", what the call returns as FakeCall writes it,
// and the line it must log (nullptr where the case expects none).
struct GetVariableCase {
  gsCFG_TYPE_KIND kind;
  const char *key;
  const char *result;
  const char *logged;
};

TEST_F(ScriptTest, GetVariableScalars) {
  const GetVariableCase cases[] = {
      {gsCFG_TYPE_INT, "s", "int:0", "Fail to read cfg value at 'S.s'"},
      {gsCFG_TYPE_INT, "t", "int:1", nullptr},
      {gsCFG_TYPE_BOOL, "f", "bool:false", "Fail to read cfg value at 'S.f'"},
      {gsCFG_TYPE_BOOL, "n", "bool:false", nullptr},
      {gsCFG_TYPE_FLOAT, "i", "float:7.000000", nullptr},
      {gsCFG_TYPE_STRING, "i", "string:7", nullptr},
      {gsCFG_TYPE_STRING, "missing", "string:", "Fail to find cfg value at 'S.missing'"},
  };
  for (const auto &c : cases) {
    size_t before = Logged().size();
    FakeCall call = GetVariable(c.kind, c.key);
    EXPECT_EQ(call.result, c.result) << c.key;
    EXPECT_EQ(call.error, "") << c.key;
    std::vector<std::string> lines = Logged();
    if (c.logged) {
      EXPECT_TRUE(WasLogged(c.logged)) << c.key;
    } else {
      EXPECT_EQ(lines.size(), before) << c.key;
    }
  }
  EXPECT_TRUE(WasLogged("Fail to find cfg value at 'S.missing'. Value doesn't exist."));
}

TEST_F(ScriptTest, GetVariableArrays) {
  const GetVariableCase cases[] = {
      {gsCFG_TYPE_INT, "ai", "array:", "Fail to read cfg value at 'S.ai'. One of array values can't be read."},
      {gsCFG_TYPE_INT, "one", "array:", "Fail to read cfg value at 'S.one'. Value must be an array."},
      {gsCFG_TYPE_INT, "ai2", "array:4,1,", nullptr},
      {gsCFG_TYPE_STRING, "as", "array:1,true,", nullptr},
      {gsCFG_TYPE_FLOAT, "af", "array:1.000000,0.500000,", nullptr},
      {gsCFG_TYPE_BOOL, "ab", "array:false,true,false,", nullptr},
  };
  for (const auto &c : cases) {
    FakeCall call = GetVariable(gsCFG_TYPE_CLASS, c.key, true, c.kind);
    EXPECT_EQ(call.result, c.result) << c.key;
    if (c.logged) {
      EXPECT_TRUE(WasLogged(c.logged)) << c.key;
    }
  }
}

TEST_F(ScriptTest, GetVariableErrorsAreRaised) {
  FakeCall notArray = GetVariable(gsCFG_TYPE_CLASS, "i");
  EXPECT_EQ(notArray.error, "Unsupported object type: T");
  FakeCall classElements = GetVariable(gsCFG_TYPE_CLASS, "ai", true, gsCFG_TYPE_CLASS);
  EXPECT_EQ(classElements.error, "Unsupported type of array's elements, got: E");
  FakeCall generic = GetVariable(gsCFG_TYPE_OTHER, "i");
  EXPECT_EQ(generic.error, "Unsupported generic type: T");
  EXPECT_TRUE(WasLogged("Unsupported generic type: T"));

  FakeCall invalid;
  invalid.hasType = true;
  invalid.type.name = "Bad";
  invalid.args = {FakeCall::Text("S"), FakeCall::Text("i")};
  EXPECT_TRUE(gsCfgNativeGetVariable(invalid));
  EXPECT_EQ(invalid.error, "Type Bad should be a valid data type");

  // Too few arguments: reported before any is read.
  FakeCall shortCall;
  shortCall.hasType = true;
  shortCall.type.validDataType = true;
  shortCall.args = {FakeCall::Text("S")};
  EXPECT_TRUE(gsCfgNativeGetVariable(shortCall));
  EXPECT_EQ(shortCall.error, "count:3");
  EXPECT_EQ(shortCall.argReads, 0);

  // A section that is not a text cannot turn the path into the whole tree.
  FakeCall number;
  number.hasType = true;
  number.type.validDataType = true;
  number.type.kind = gsCFG_TYPE_STRING;
  gsCFG_SCRIPT_VALUE n;
  n.tag = gsCFG_VAL_INT;
  number.args = {n, n};
  EXPECT_TRUE(gsCfgNativeGetVariable(number));
  EXPECT_EQ(number.error, "Argument 2 must be a text");
  EXPECT_EQ(number.result, "");
}

TEST_F(ScriptTest, SetVariable) {
  apCFG_VAR_INT i("S.i", 0);
  apCFG_VAR_STRING s("S.s", "");
  apCFG_VAR_JSON j("S.obj");
  apCfgVarsApply();
  gsCFG_SCRIPT_VALUE v;
  v.tag = gsCFG_VAL_INT;
  v.i = 42;
  FakeCall call;
  call.args = {FakeCall::Text("S"), FakeCall::Text("i"), v};
  EXPECT_FALSE(gsCfgNativeSetVariable(call));
  EXPECT_EQ(i.Get(), 42);

  call.args[1] = FakeCall::Text("s");
  call.args[2] = FakeCall::Text("hello");
  EXPECT_FALSE(gsCfgNativeSetVariable(call));
  EXPECT_STREQ(s.CStr(), "hello");

  // A JSON object is copied in: the script's later edits stay its own.
  gsCFG_SCRIPT_VALUE obj;
  obj.tag = gsCFG_VAL_OBJECT;
  obj.classHash = gsKVL_JSON_OBJ_CLASS_HASH;
  obj.json = CfgParse(R"({"k":1})");
  call.args[1] = FakeCall::Text("obj");
  call.args[2] = obj;
  EXPECT_FALSE(gsCfgNativeSetVariable(call));
  obj.json.Set("k", dsJSON::MakeInt(2));
  EXPECT_EQ(CfgDump(Value("S.obj")), R"({"k":1})");
  EXPECT_EQ(CfgDump(j.Get()), R"({"k":1})");

  struct {
    gsCFG_SCRIPT_VALUE value;
    const char *error;
  } bad[] = {{gsCFG_SCRIPT_VALUE(), "Unsupported kvl type for config variable setter: "},
             {gsCFG_SCRIPT_VALUE(), "Null object for config variable setter is given"},
             {gsCFG_SCRIPT_VALUE(), "Unsupported kvl type for config variable setter: Widget"}};
  bad[0].value.tag = gsCFG_VAL_TYPE_INFO;
  bad[1].value.tag = gsCFG_VAL_OBJECT;
  bad[2].value.tag = gsCFG_VAL_OBJECT;
  bad[2].value.classHash = kvlNameHash("Widget");
  bad[2].value.typeName = "Widget";
  for (const auto &c : bad) {
    FakeCall b;
    b.args = {FakeCall::Text("S"), FakeCall::Text("i"), c.value};
    EXPECT_TRUE(gsCfgNativeSetVariable(b));
    EXPECT_EQ(b.error, c.error);
    EXPECT_TRUE(WasLogged(c.error));
  }
  EXPECT_EQ(i.Get(), 42);

  FakeCall two;
  two.args = {FakeCall::Text("S"), FakeCall::Text("i")};
  EXPECT_TRUE(gsCfgNativeSetVariable(two));
  EXPECT_EQ(two.error, "count:3");
}

TEST_F(ScriptTest, GetValueJsonGivesACopyOrNull) {
  FakeCall call;
  call.args = {FakeCall::Text("Video")};
  EXPECT_FALSE(gsCfgNativeGetValueJson(call));
  EXPECT_EQ(call.result, R"(json:{"MinWidth":500})");
  call.json.Set("MinWidth", dsJSON::MakeInt(1));
  EXPECT_EQ(CfgDump(Value("Video.MinWidth")), "500");

  for (const char *path : {"Video.Nothing", "S.n"}) {
    FakeCall none;
    none.args = {FakeCall::Text(path)};
    gsCfgNativeGetValueJson(none);
    EXPECT_TRUE(none.json.IsNull()) << path;
  }
  FakeCall noArgs;
  EXPECT_TRUE(gsCfgNativeGetValueJson(noArgs));
  EXPECT_EQ(noArgs.error, "count:1");
}

TEST_F(ScriptTest, SaveSettingsPassesTheSyncFlag) {
  apGetConfig()->SetInt("Video.MinWidth", 640);
  FakeCall call;
  call.args = {FakeCall::Text("video")};
  EXPECT_FALSE(gsCfgNativeSaveSettingsSync(call));
  EXPECT_TRUE(storage.lastFlag);
  EXPECT_FALSE(gsCfgNativeSaveSettings(call));
  EXPECT_FALSE(storage.lastFlag);
  EXPECT_EQ(storage.saved["video"], R"({"Video":{"MinWidth":640},"cfg_version":1})");
}

// The script system's side, as a test stands in for it.
struct FakeScriptSystem {
  static inline void (*loaded)(kvlCLASS &) = nullptr;
  static inline int hooks = 0;
  static inline std::vector<uint32_t> checked;
  static inline bool declarationsMatch = true;
  static inline FakeCall *current = nullptr;  // the call behind the next thunk
  static inline const gsCFG_SCRIPT_BINDER binder = {
      [](uint32_t hash, void (*cb)(kvlCLASS &)) { if (hash == gsCONFIG_MANAGER_CLASS_HASH) loaded = cb; },
      [](uint32_t, void (*cb)(kvlCLASS &)) { if (loaded == cb) loaded = nullptr; },
      [](kvlCLASS &) { ++hooks; },
      [](const gsCFG_THUNK_ARGS &) -> gsCFG_SCRIPT_CALL * { return current; },
      [](kvlFUNC_SIGNATURE &function, const gsCFG_DECLARATION &) {
        checked.push_back(kvlNameHash(function.GetName()));
        return declarationsMatch;
      },
  };
};

TEST_F(ScriptTest, BindingThroughTheHook) {
  // The stand-in keeps its counts in statics: start them afresh for each run.
  FakeScriptSystem::loaded = nullptr;
  FakeScriptSystem::hooks = 0;
  FakeScriptSystem::checked.clear();
  FakeScriptSystem::declarationsMatch = true;
  FakeScriptSystem::current = nullptr;
  kvlCLASS *cls = new kvlCLASS(nullptr, nullptr);
  cls->SetName("ConfigManager");
  for (const char *name : {"GetValueJson", "SetVariable", "GetVariable", "SaveSettings", "SaveSettingsSync"})
    cls->AddNativeFunction(name, kvlNameHash(name));

  EXPECT_TRUE(gsConfigManagerInit());  // no binder yet: nothing to do
  gsConfigManagerSetBinder(&FakeScriptSystem::binder);
  EXPECT_TRUE(gsConfigManagerInit());
  ASSERT_NE(FakeScriptSystem::loaded, nullptr);
  FakeScriptSystem::loaded(*cls);  // the class loads
  EXPECT_EQ(gsConfigManagerBoundClass(), cls);
  EXPECT_EQ(FakeScriptSystem::hooks, 1);
  // GetVariable accepts any declaration; the other four are checked.
  EXPECT_EQ(FakeScriptSystem::checked.size(), 4u);

  int32_t index = cls->FindMemberByHash(kvlNameHash("GetValueJson"));
  ASSERT_EQ(index, 0);
  kvlNATIVE_THUNK thunk = static_cast<kvlNATIVE_FUNCTION *>(cls->GetMember(index)->GetFunction())->thunk;
  ASSERT_NE(thunk, nullptr);
  FakeCall call;
  call.args = {FakeCall::Text("Video.MinWidth")};
  FakeScriptSystem::current = &call;
  EXPECT_FALSE(thunk(nullptr, nullptr, 1, nullptr, nullptr));
  EXPECT_EQ(call.result, "json:500");
  call.nativePart = false;
  EXPECT_TRUE(thunk(nullptr, nullptr, 1, nullptr, nullptr));
  EXPECT_EQ(call.error, "no native part");
  FakeScriptSystem::current = nullptr;
  EXPECT_TRUE(thunk(nullptr, nullptr, 1, nullptr, nullptr));  // no call behind the thunk: an error, not a crash

  // A declaration the binder rejects is reported, and the thunk still binds.
  FakeScriptSystem::declarationsMatch = false;
  kvlCLASS *other = new kvlCLASS(nullptr, nullptr);
  other->SetName("ConfigManager");
  other->AddNativeFunction("SaveSettings", kvlNameHash("SaveSettings"));
  FakeScriptSystem::loaded(*other);
  EXPECT_NE(static_cast<kvlNATIVE_FUNCTION *>(other->GetMember(0)->GetFunction())->thunk, nullptr);
  FakeScriptSystem::declarationsMatch = true;

  gsConfigManagerDone();
  EXPECT_EQ(FakeScriptSystem::loaded, nullptr);
  EXPECT_EQ(gsConfigManagerBoundClass(), nullptr);
  gsConfigManagerSetBinder(nullptr);
  other->Release();
  cls->Release();
}

}  // namespace
