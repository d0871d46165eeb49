// Debug variable classes: their member tables, binders and the step's two
// global functions.
#include "kvl_game/debug/kvl_game_dbg_vars.h"

#include "kvl_game/binding/kvl_game_object_types.h"
#include "kvl_game/binding/kvl_game_binding.h"
#include "kvl_game/startup/kvl_game_bind_util.h"
#include "kvl_game/values/kvl_game_box_color.h"

dsWEAK_PTR<kvlCLASS> &kvlDBG_VAR::Class() {
  static dsWEAK_PTR<kvlCLASS> cls;
  return cls;
}

namespace {

using COLOR_OBJ = kvlOBJ<kvlCOLOR>;

dsSTRING GetName(kvlDBG_VAR &v) { return v.name; }
void SetName(kvlDBG_VAR &v, const dsSTRING &s) { v.name = s; }
dsSTRING GetTooltip(kvlDBG_VAR &v) { return v.tooltip; }
void SetTooltip(kvlDBG_VAR &v, const dsSTRING &s) { v.tooltip = s; }

bool GetBool(kvlDBG_VAR &) { return false; }
void SetBool(kvlDBG_VAR &, bool) {}
float GetFloat(kvlDBG_VAR &) { return 0.0f; }
void SetFloat(kvlDBG_VAR &, float) {}
int32_t GetInt(kvlDBG_VAR &) { return 0; }
void SetInt(kvlDBG_VAR &, int32_t) {}
dsSTRING GetString(kvlDBG_VAR &) { return dsSTRING(); }
void SetString(kvlDBG_VAR &, const dsSTRING &) {}
kvlGAME_ARRAY GetList(kvlDBG_VAR &) {
  kvlTYPE_INFO stringType;
  stringType.InitString();
  return {kvlArrayCreateOfType(stringType)};
}
// Each call makes a new Color, so a script changing the one it got changes
// nothing here.
COLOR_OBJ GetColor(kvlDBG_VAR &) { return kvlMakeObj(kvlCOLOR()); }
void SetColor(kvlDBG_VAR &, COLOR_OBJ) {}

constexpr uint32_t kName = kvlGameKey("name", 0xc3634219u);
constexpr uint32_t kTooltip = kvlGameKey("tooltip", 0xdfb3ebeeu);
constexpr uint32_t kGet = kvlGameKey("Get", 0xd41d0a1fu);
constexpr uint32_t kSet = kvlGameKey("Set", 0x5d0276e9u);

struct BASE_TABLE : kvlMEMBER_TABLE {
  int32_t name = -1, tooltip = -1;
  BASE_TABLE() {
    AddVar(kName, kvlGameGetter<GetName>, kvlGameSetter<SetName, dsSTRING>, kvlGAME_VAR_FIELD, SlotOffset(name));
    AddVar(kTooltip, kvlGameGetter<GetTooltip>, kvlGameSetter<SetTooltip, dsSTRING>, kvlGAME_VAR_FIELD,
           SlotOffset(tooltip));
  }
};

// Get and Set of one kind.
template <auto GET, auto SET>
struct TYPED_TABLE : kvlMEMBER_TABLE {
  int32_t get = -1, set = -1;
  TYPED_TABLE() {
    AddFunction(kGet, kvlGameThunk<GET>, kvlGameSigCheck<GET>, SlotOffset(get));
    AddFunction(kSet, kvlGameThunk<SET>, kvlGameSigCheck<SET>, SlotOffset(set));
  }
};

struct TRIGGER_TABLE : TYPED_TABLE<GetBool, SetBool> {
  int32_t onTriggered = -1;
  TRIGGER_TABLE() { AddEvent(kvlGameKey("OnTriggered", 0x41e954f8u), SlotOffset(onTriggered)); }
};

struct STRING_LIST_TABLE : TYPED_TABLE<GetString, SetString> {
  int32_t getList = -1;
  STRING_LIST_TABLE() {
    AddFunction(kvlGameKey("GetList", 0x9763b0cau), kvlGameThunk<GetList>, kvlGameSigCheck<GetList>,
                SlotOffset(getList));
  }
};

bool TriggerCreated(kvlOBJECT *object) {
  const kvlOBJ_REF hold = kvlObjRefMake(object);
  if (auto *host = static_cast<kvlDBG_VAR_TRIGGER *>(kvlGetNative<kvlDBG_VAR>(object))) host->owner.Set(object);
  return false;
}

enum KIND { BASE, BOOL, FLOAT, INT, ENUM, STRING, TRIGGER, STRING_LIST, COLOR, KIND_COUNT };
const uint32_t kHashes[KIND_COUNT] = {
    kvlGameKey("DbgVarBase", 0xbb32eb94u),   kvlGameKey("DbgVarBool", 0x9b017909u),
    kvlGameKey("DbgVarFloat", 0x7b0b3773u),  kvlGameKey("DbgVarInt", 0xade77149u),
    kvlGameKey("DbgVarEnum", 0xfb8a6fc6u),   kvlGameKey("DbgVarString", 0x396c7b41u),
    kvlGameKey("DbgVarTrigger", 0x0bd783e0u), kvlGameKey("DbgVarStringList", 0x62d05a94u),
    kvlGameKey("DbgVarColor", 0xe636276du)};

dsWEAK_PTR<kvlCLASS> &KindClass(int32_t kind) {
  static dsWEAK_PTR<kvlCLASS> classes[KIND_COUNT];
  return kind == BASE ? kvlDBG_VAR::Class() : classes[kind];
}

template <int32_t KIND_INDEX, class HOST, class TABLE>
void Bind(kvlCLASS &cls) {
  KindClass(KIND_INDEX).Set(&cls);
  kvlGameSetHostHooks<HOST>(cls);
  if constexpr (KIND_INDEX == TRIGGER) cls.SetCreateHook(TriggerCreated);
  static TABLE table;
  kvlBindMemberTable(table, cls);
}

// The step's two global functions, known to scripts by their keys alone.
constexpr uint32_t kNullObjectKey = 0x171186d0u;
constexpr uint32_t kIgnoreOneKey = 0x03267848u;

bool NullObject(kvlCONTEXT *context, kvlOBJECT *, int32_t argc, kvlVAL *, kvlVAL *result) {
  if (argc != 0) return context->ReportArgCountMismatch(argc, 0);
  kvlClearNativeError();
  result->SetNullObj();
  return false;
}
bool IgnoreOne(kvlCONTEXT *context, kvlOBJECT *, int32_t argc, kvlVAL *, kvlVAL *) {
  if (argc != 1) return context->ReportArgCountMismatch(argc, 1);
  kvlClearNativeError();
  return false;
}

}  // namespace

bool kvlGameDbgVarsInit() {
  kvlSYSTEM *system = kvlGetSystem();
  if (!system) {
    apLOG(apLOG_LEVEL_ERROR, "kvl", "Debug variables can't be registered: the script system is not running");
    return false;
  }
  system->AddClassLoadedCallback(kHashes[BASE], Bind<BASE, kvlDBG_VAR, BASE_TABLE>);
  system->AddClassLoadedCallback(kHashes[BOOL], Bind<BOOL, kvlDBG_VAR, TYPED_TABLE<GetBool, SetBool>>);
  system->AddClassLoadedCallback(kHashes[FLOAT], Bind<FLOAT, kvlDBG_VAR, TYPED_TABLE<GetFloat, SetFloat>>);
  system->AddClassLoadedCallback(kHashes[INT], Bind<INT, kvlDBG_VAR, TYPED_TABLE<GetInt, SetInt>>);
  system->AddClassLoadedCallback(kHashes[ENUM], Bind<ENUM, kvlDBG_VAR, TYPED_TABLE<GetInt, SetInt>>);
  system->AddClassLoadedCallback(kHashes[STRING], Bind<STRING, kvlDBG_VAR, TYPED_TABLE<GetString, SetString>>);
  system->AddClassLoadedCallback(kHashes[TRIGGER], Bind<TRIGGER, kvlDBG_VAR_TRIGGER, TRIGGER_TABLE>);
  system->AddClassLoadedCallback(kHashes[STRING_LIST], Bind<STRING_LIST, kvlDBG_VAR, STRING_LIST_TABLE>);
  system->AddClassLoadedCallback(kHashes[COLOR], Bind<COLOR, kvlDBG_VAR, TYPED_TABLE<GetColor, SetColor>>);
  kvlGameAddGlobalNative(*system, kNullObjectKey, NullObject);
  kvlGameAddGlobalNative(*system, kIgnoreOneKey, IgnoreOne);
  return true;
}

void kvlGameDbgVarsDone() {
  for (int32_t kind = BASE; kind < KIND_COUNT; ++kind) kvlGameUnbindClass(kHashes[kind], KindClass(kind));
  if (kvlSYSTEM *system = kvlGetSystem()) {
    system->RemoveGlobalObjectCallback(kNullObjectKey);
    system->RemoveGlobalObjectCallback(kIgnoreOneKey);
  }
}
