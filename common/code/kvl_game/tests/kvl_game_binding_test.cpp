// The binding frame: kvlGameLibInit's pools and registrations, the generated
// thunks and signature checks, member records, stub setters, and the ".kvo"
// class table.
#include <cstring>

#include "engine/resources/desc/library/res_desc_library.h"
#include "kvl/runtime/config/kvl_cfg_vars.h"
#include "kvl/runtime/memory/kvl_object_pool.h"
#include "kvl_game/binding/kvl_game_binding.h"
#include "kvl_game/binding/kvl_game_desc_classes.h"
#include "kvl_game/binding/kvl_game_json_convert.h"
#include "kvl_game/binding/kvl_game_lib.h"
#include "kvl_game_test_util.h"

namespace {

// A small host class of the tests' own, bound through the same templates as
// the library's classes.
class PROBE_HOST : public kvlNATIVE_HOST {
public:
  static constexpr uint32_t CLASS_HASH = kvlNameHash("Probe");
  static constexpr const char *TYPE_NAME = "kvlOBJ<PROBE_HOST>";
  static dsWEAK_PTR<kvlCLASS> &Class() {
    static dsWEAK_PTR<kvlCLASS> cls;
    return cls;
  }
  float level = 0.0f;
  int32_t calls = 0;
};

int32_t Twice(PROBE_HOST &h, int32_t x) {
  ++h.calls;
  return 2 * x;
}
float Mix(PROBE_HOST &h, kvlOBJ<PROBE_HOST> other, float t) {
  const PROBE_HOST *o = other.Host();
  if (!o) {
    kvlGAME_FAIL("Argument 'other' is null");
    return 0.0f;
  }
  return h.level + (o->level - h.level) * t;
}
int32_t Count(PROBE_HOST &h) { return h.calls; }

struct PROBE_TABLE : kvlMEMBER_TABLE {
  int32_t level = -1, twice = -1, mix = -1, count = -1, missing = -1;
  PROBE_TABLE() {
    AddVar(kvlNameHash("level"), kvlGameGetFloat<PROBE_HOST, &PROBE_HOST::level>,
           kvlGameSetFloat<PROBE_HOST, &PROBE_HOST::level>, kvlGAME_VAR_FIELD, SlotOffset(level));
    AddFunction(kvlNameHash("Twice"), kvlGameThunk<Twice>, kvlGameSigCheck<Twice>, SlotOffset(twice));
    AddFunction(kvlNameHash("Mix"), kvlGameThunk<Mix>, kvlGameSigCheck<Mix>, SlotOffset(mix));
    AddVar(kvlNameHash("count"), kvlGameGetter<Count>, kvlGameStubSetter, kvlGAME_VAR_GETTER_ONLY, SlotOffset(count));
    AddFunction(kvlNameHash("Missing"), kvlGameThunk<Count>, kvlGameSigCheck<Count>, SlotOffset(missing));
  }
};

class KvlGameBinding : public KvlGameFixture {
protected:
  void TearDown() override {
    PROBE_HOST::Class().Reset();
    SetPools(false, 0);  // the variables' own defaults
    KvlGameFixture::TearDown();
  }
  static void SetPools(bool enabled, int32_t maxSize) {
    kvlCfgVars::KVL_Runtime_Pools_Enabled.SetFromJson(dsJSON::MakeBool(enabled));
    kvlCfgVars::KVL_Runtime_Pools_MaxSize.SetFromJson(dsJSON::MakeInt(maxSize));
  }
  kvlCLASS *Builtin(const char *name) {
    kvlCLASS *const *slot = sys->FindClassByName(name);
    return slot ? *slot : nullptr;
  }

  // Declares Probe with `twiceParam` as the type of Twice's parameter, binds
  // PROBE_TABLE on it; the table's result.
  bool BindProbe(PROBE_TABLE &table, const kvlTYPE_INFO &twiceParam, kvlCLASS **out) {
    kvlCLASS *cls = NewClass("Probe");
    kvlTYPE_INFO self = ClassType(cls);
    cls->AddNativeVar("level", Type(kvlTYPE_FLOAT));
    cls->AddNativeVar("count", Type(kvlTYPE_INT));
    AddMembers(cls, {{"Twice", kvlNameHash("Twice"), {twiceParam}, Type(kvlTYPE_INT)},
                     {"Mix", kvlNameHash("Mix"), {self, Type(kvlTYPE_FLOAT)}, Type(kvlTYPE_FLOAT)}});
    Commit(cls);
    PROBE_HOST::Class().Set(cls);
    cls->SetNativeHooks(kvlGameConstructHost<PROBE_HOST>, kvlGameHostSize<PROBE_HOST>, kvlGameHostAlign);
    cls->SetCreateHook(kvlGameObjectCreated);
    *out = cls;
    return kvlBindMemberTable(table, *cls);
  }
};

TEST_F(KvlGameBinding, LibInitPoolsTheSixBuiltinClassesAndDoneGivesThemBack) {
  const char *names[] = {"delegate", "array", "dict", "ArrayIterator", "DictIterator", "EnumIterator"};
  struct CASE {
    bool enabled;
    int32_t maxSize;
    int32_t blocks;  // 0: no pool
  } cases[] = {{true, 256000, 1000}, {true, 500, 500}, {false, 256000, 0}};
  for (const CASE &c : cases) {
    SetPools(c.enabled, c.maxSize);
    kvlALLOCATOR *before = Builtin("array")->GetPool();
    ASSERT_TRUE(kvlGameLibInit());
    for (const char *name : names) {
      kvlCLASS *cls = Builtin(name);
      ASSERT_NE(cls, nullptr) << name;
      auto *pool = dynamic_cast<kvlOBJECT_POOL *>(cls->GetPool());
      if (!c.blocks) {
        EXPECT_EQ(cls->GetPool(), name == std::string("array") ? before : cls->GetPool()) << name;
        EXPECT_EQ(pool, nullptr) << name;
        continue;
      }
      ASSERT_NE(pool, nullptr) << name;
      EXPECT_EQ(pool->GetOwnedCount(), c.blocks) << name;
      EXPECT_EQ(std::string(pool->GetName().CStr()),
                std::string(dsSTRING::Format("%dB pool for '%s'", int32_t(pool->GetBlockSize()), name).CStr()));
      EXPECT_EQ(pool->GetBlockSize(), int64_t(cls->GetInstanceSize())) << name;
    }
    // Objects of a pooled class come from its pool and go back to it.
    if (c.blocks) {
      auto *pool = dynamic_cast<kvlOBJECT_POOL *>(Builtin("array")->GetPool());
      kvlTYPE_INFO intType = Type(kvlTYPE_INT);
      {
        kvlOBJ_REF array = kvlArrayCreateOfType(intType);
        EXPECT_EQ(pool->GetInUseCount(), 1);
      }
      EXPECT_EQ(pool->GetInUseCount(), 0);
    }
    kvlGameLibDone();
    for (const char *name : names) EXPECT_EQ(dynamic_cast<kvlOBJECT_POOL *>(Builtin(name)->GetPool()), nullptr);
  }
}

TEST_F(KvlGameBinding, BitFunctionsAndStringCrc32BindOnGlobalAndCompute) {
  ASSERT_TRUE(kvlGameLibInit());
  const kvlTYPE_INFO i = Type(kvlTYPE_INT), s = Type(kvlTYPE_STRING);
  struct CASE {
    const char *name;
    uint32_t key;
    std::vector<kvlVAL> args;
    int32_t expected;
  } cases[] = {
      {"BitAnd", kvlNameHash("BitAnd"), {Int(0x0F0F), Int(0x00FF)}, 0x000F},
      {"BitOr", kvlNameHash("BitOr"), {Int(1), Int(2)}, 3},
      {"BitXor", kvlNameHash("BitXor"), {Int(-1), Int(0)}, -1},
      {"BitShiftLeft", kvlNameHash("BitShiftLeft"), {Int(1), Int(33)}, 2},
      {"BitShiftRight", kvlNameHash("BitShiftRight"), {Int(-8), Int(1)}, -4},
      {"BitNot", kvlNameHash("BitNot"), {Int(0)}, -1},
      {"StringCrc32", 0xd7ca23e5u, {Str("123456789"), Int(0)}, int32_t(0xCBF43926u)},
  };
  kvlNATIVE_FUNCTION *crc = nullptr;
  for (const CASE &c : cases) {
    std::vector<kvlTYPE_INFO> params(c.args.size(), i);
    if (c.key == 0xd7ca23e5u) params[0] = s;
    kvlNATIVE_FUNCTION *fn = DeclareGlobal({c.name, c.key, params, i});
    ASSERT_NE(fn->thunk, nullptr) << c.name;
    EXPECT_EQ(CallGlobal(fn, c.args).GetInt(), c.expected) << c.name;
    if (c.key == 0xd7ca23e5u) crc = fn;
  }
  // The CRC continued from a first text's CRC is the CRC of both joined.
  const int32_t first = CallGlobal(crc, {Str("12345"), Int(0)}).GetInt();
  EXPECT_EQ(CallGlobal(crc, {Str("6789"), Int(first)}).GetInt(), int32_t(0xCBF43926u));
}

TEST_F(KvlGameBinding, MemberTableBindsThunksVarsAndReportsWhatIsMissing) {
  PROBE_TABLE table;
  kvlCLASS *cls = nullptr;
  // Missing's declaration is absent: logged with the hash, slot -1, and the
  // table still binds.
  ASSERT_TRUE(BindProbe(table, Type(kvlTYPE_INT), &cls));
  EXPECT_EQ(table.missing, -1);
  EXPECT_TRUE(WasLogged("kvl/errors",
                        dsSTRING::Format("Can't bind function 'Probe.0x%08x': no such native function declaration",
                                         kvlNameHash("Missing"))
                            .CStr()));
  EXPECT_EQ(table.twice, cls->FindMemberByHash(kvlNameHash("Twice")));
  EXPECT_EQ(table.level, cls->FindMemberByHash(kvlNameHash("level")));
  EXPECT_GE(table.mix, 0);

  kvlOBJ_REF a, b;
  ASSERT_FALSE(sys->MakeObj(nullptr, cls, a));
  ASSERT_FALSE(sys->MakeObj(nullptr, cls, b));
  kvlVAL r;
  const kvlVAL three = Int(3);
  ASSERT_FALSE(a->CallFunctionByHash(kvlNameHash("Twice"), 1, &three, &r)) << Pending();
  EXPECT_EQ(r.GetInt(), 6);
  ASSERT_FALSE(a->SetVarByHash(kvlNameHash("level"), Float(1.0f))) << Pending();
  ASSERT_FALSE(b->SetVarByHash(kvlNameHash("level"), Float(3.0f))) << Pending();
  const kvlVAL mixArgs[2] = {Obj(b), Float(0.5f)};
  ASSERT_FALSE(a->CallFunctionByHash(kvlNameHash("Mix"), 2, mixArgs, &r)) << Pending();
  EXPECT_FLOAT_EQ(r.GetFloat(), 2.0f);
  ASSERT_FALSE(a->GetVarByHash(kvlNameHash("count"), r)) << Pending();
  EXPECT_EQ(r.GetInt(), 1);

  // One argument too many: refused at the call with the exact call text,
  // the native not run.
  const kvlVAL two[2] = {Int(1), Int(2)};
  EXPECT_TRUE(a->CallFunctionByHash(kvlNameHash("Twice"), 2, two, &r));
  EXPECT_TRUE(WasLogged("kvl/errors",
                        "Arguments count mismatch while calling function Probe.Twice(arg0 : int) : int\n"
                        "Arguments provided 2, expected 1"))
      << Pending();
  EXPECT_EQ(kvlGetNative<PROBE_HOST>(a)->calls, 1);

  // A null object argument is the native's own error, not a crash.
  const kvlVAL nullArgs[2] = {Obj(kvlOBJ_REF()), Float(0.5f)};
  EXPECT_TRUE(a->CallFunctionByHash(kvlNameHash("Mix"), 2, nullArgs, &r));
  EXPECT_TRUE(WasLogged("kvl/errors", "Argument 'other' is null"));

  // A getter-only var refuses assignment with the stub text (trailing space).
  EXPECT_TRUE(a->SetVarByHash(kvlNameHash("count"), Int(7)));
  EXPECT_TRUE(WasLogged("kvl/errors", "Stub setter called for getter-only native var 'Probe.count' "));
  EXPECT_EQ(kvlGetNativeError().code, kvlERROR_RUNTIME);

  // A method on a disposed object: the null-host report, native not run.
  a->Dispose(true);
  EXPECT_TRUE(b->CallFunctionByHash(kvlNameHash("Twice"), 1, &three, &r) == false);
  EXPECT_TRUE(a->CallFunctionByHash(kvlNameHash("Twice"), 1, &three, &r));
  EXPECT_TRUE(WasLogged("kvl/errors", "Object of class 'Probe' has null or disposed host"));
}

TEST_F(KvlGameBinding, SignatureChecksCompareKindsThenNames) {
  struct CASE {
    const char *what;
    int32_t kind;
    bool binds;
  } cases[] = {{"int", kvlTYPE_INT, true}, {"float", kvlTYPE_FLOAT, false}, {"string", kvlTYPE_STRING, false}};
  for (const CASE &c : cases) {
    kvlSystemDone();
    ASSERT_TRUE(kvlSystemInit(256));
    sys = kvlGetSystem();
    PROBE_HOST::Class().Reset();
    PROBE_TABLE table;
    kvlCLASS *cls = nullptr;
    EXPECT_EQ(BindProbe(table, Type(c.kind), &cls), c.binds) << c.what;
    if (!c.binds) {
      EXPECT_TRUE(WasLogged("kvl", dsSTRING::Format("Argument 'arg0' type mismatch while binding function "
                                                    "'Probe.Twice(arg0 : %s) : int'\nC++ = int, KVL = %s",
                                                    c.what, c.what)
                                       .CStr()))
          << c.what;
    }
    // The other records bind whatever one of them did.
    EXPECT_GE(table.mix, 0) << c.what;
  }
}

TEST_F(KvlGameBinding, ValuesConvertToJsonAndJsonObjectsShareTheirValue) {
  dsJSON out;
  ASSERT_TRUE(kvlGameValueToJson(Int(5), out));
  EXPECT_EQ(out.GetKind(), dsJSON_INT);
  EXPECT_EQ(out.GetInt(), 5);
  ASSERT_TRUE(kvlGameValueToJson(Float(0.5f), out));
  EXPECT_EQ(out.GetKind(), dsJSON_FLOAT);
  EXPECT_EQ(out.GetFloat(), 0.5f);
  kvlVAL yes;
  yes.SetBool(true);
  ASSERT_TRUE(kvlGameValueToJson(yes, out));
  EXPECT_EQ(out.GetKind(), dsJSON_BOOL);
  EXPECT_TRUE(out.GetBool());
  ASSERT_TRUE(kvlGameValueToJson(Str("text"), out));
  EXPECT_EQ(std::string(out.GetString().CStr()), "text");

  // JsonObj itself, and a class derived from JsonArray: the value is shared.
  kvlCLASS *obj = Commit(NewClass("JsonObj"));
  kvlCLASS *array = Commit(NewClass("JsonArray"));
  kvlCLASS *derived = Commit(NewClass("Inventory", array));
  kvlCLASS *other = Commit(NewClass("Vector3d"));
  for (kvlCLASS *cls : {obj, array, other})
    cls->SetNativeHooks(kvlGameConstructHost<kvlGAME_JSON_HOST>, kvlGameHostSize<kvlGAME_JSON_HOST>, kvlGameHostAlign);
  for (kvlCLASS *cls : {obj, derived}) {
    kvlOBJ_REF ref;
    ASSERT_FALSE(sys->MakeObj(nullptr, cls, ref)) << cls->GetName();
    kvlGAME_JSON_HOST *host = kvlGetNative<kvlGAME_JSON_HOST>(ref);
    ASSERT_NE(host, nullptr);
    host->json = dsJSON::MakeObject();
    ASSERT_TRUE(kvlGameValueToJson(Obj(ref), out)) << cls->GetName();
    EXPECT_EQ(out.Raw(), host->json.Raw());
    host->json.Set("later", dsJSON::MakeInt(1));
    EXPECT_EQ(out.Get("later").GetInt(), 1);
  }
  // Null objects fail silently; other classes and value kinds are errors.
  kvlClearNativeError();
  EXPECT_FALSE(kvlGameValueToJson(Obj(kvlOBJ_REF()), out));
  EXPECT_EQ(kvlGetNativeError().code, 0);
  kvlOBJ_REF vec;
  ASSERT_FALSE(sys->MakeObj(nullptr, other, vec));
  EXPECT_FALSE(kvlGameValueToJson(Obj(vec), out));
  EXPECT_EQ(Pending(), "Unsupported kvl class for Json construction : Vector3d");
  EXPECT_FALSE(kvlGameValueToJson(kvlVAL(), out));
  EXPECT_EQ(Pending(), std::string("Unsupported kvl type for Json construction: ") + kvlValTagName(0));
  EXPECT_TRUE(WasLogged("kvl/errors", Pending()));
}

TEST_F(KvlGameBinding, KvoClassTableStaysSortedWithoutDuplicates) {
  resGetKvoDescLibrary()->Clear();  // the start-up declared classes already
  resDESC_LIBRARY *library = resGetKvoDescLibrary();
  ASSERT_EQ(library, resGetKvoDescLibrary());  // one library, made on first use
  const dsDESC_FACTORY none = nullptr;
  EXPECT_TRUE(kvlGameDeclareDescClass(library, "object", "null", none, nullptr));
  for (const char *name : {"SplineLinear1d", "SplineCurve1d", "SplineBezier1d", "KvlDesc"})
    EXPECT_TRUE(kvlGameDeclareDescClass(library, name, "object", none, nullptr)) << name;
  EXPECT_FALSE(kvlGameDeclareDescClass(library, "SplineCurve1d", "object", none, nullptr));
  EXPECT_FALSE(kvlGameDeclareDescClass(library, "", "object", none, nullptr));
  // Resolving a class resolves its parent with it.
  for (const char *name : {"SplineBezier1d", "SplineCurve1d", "SplineLinear1d", "KvlDesc", "object"})
    EXPECT_TRUE(library->FindBrand(name) || library->ResolveRegistered(name, false)) << name;
  dsARRAY<dsPROP_DESC *> resolved;
  library->GetResolved(resolved);
  ASSERT_EQ(resolved.Length(), 5);
  for (int32_t i = 1; i < resolved.Length(); ++i)
    EXPECT_LT(std::strcmp(resolved[i - 1]->name.CStr(), resolved[i]->name.CStr()), 0);
  resGetKvoDescLibrary()->Clear();
}

}  // namespace
