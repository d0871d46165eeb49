// ConfigManager natives and their binding through the script system's hook.
#include "gs/kvl/gs_kvl_config_manager.h"

#include "common/ap/config/ap_cfg_header.h"
#include "common/ap/config/ap_cfg_read.h"
#include "common/ap/config/ap_config.h"
#include "common/ap/log/ap_log.h"
#include "kvl/runtime/kvl_class.h"
#include "kvl/runtime/kvl_member_table.h"

// ---------------------------------------------------------------------------
// Helpers
// ---------------------------------------------------------------------------

namespace {

dsSTRING SectionKey(const char *section, const char *key) {
  dsSTRING path(section);
  path += '.';
  path += key;
  return path;
}

// Script-visible errors are logged on "kvl/errors" and raised with the same text.
#define gsCFG_RAISE(call, format, arg)                                 \
  do {                                                                 \
    apLOG(apLOG_LEVEL_ERROR, "kvl/errors", format, (arg));             \
    (call).SetNativeError(dsSTRING::Format(format, (arg)).CStr());     \
  } while (0)

// The text of a string argument. Paths built from anything else could reach
// the whole tree, so other values are refused.
bool TextArg(gsCFG_SCRIPT_CALL &call, int32_t index, dsSTRING &out) {
  gsCFG_SCRIPT_VALUE v = call.Arg(index);
  if (v.tag != gsCFG_VAL_STRING) {
    gsCFG_RAISE(call, "Argument %d must be a text", int(index + 1));
    return false;
  }
  out = v.text;
  return true;
}

bool IsJsonClass(uint32_t hash) {
  return hash == gsKVL_JSON_CLASS_HASH || hash == gsKVL_JSON_ARRAY_CLASS_HASH || hash == gsKVL_JSON_OBJ_CLASS_HASH;
}

void SetElement(gsCFG_SCRIPT_VALUE &e, int32_t v) { e.tag = gsCFG_VAL_INT; e.i = v; }
void SetElement(gsCFG_SCRIPT_VALUE &e, float v) { e.tag = gsCFG_VAL_FLOAT; e.f = v; }
void SetElement(gsCFG_SCRIPT_VALUE &e, bool v) { e.tag = gsCFG_VAL_BOOL; e.b = v; }

template <class T>
void FillArray(const dsARRAY<T> &values, dsARRAY<gsCFG_SCRIPT_VALUE> &out) {
  out.Clear();
  for (const T &v : values) {
    gsCFG_SCRIPT_VALUE e;
    SetElement(e, v);
    out.Add(e);
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Array builders
// ---------------------------------------------------------------------------

void gsCfgKvlArrayInt(const char *section, const char *key, dsARRAY<gsCFG_SCRIPT_VALUE> &out) {
  dsARRAY<int32_t> values;
  apCfgReadIntArray(apGetConfig(), SectionKey(section, key).CStr(), values);
  FillArray(values, out);
}

void gsCfgKvlArrayFloat(const char *section, const char *key, dsARRAY<gsCFG_SCRIPT_VALUE> &out) {
  dsARRAY<float> values;
  apCfgReadFloatArray(apGetConfig(), SectionKey(section, key).CStr(), values);
  FillArray(values, out);
}

void gsCfgKvlArrayBool(const char *section, const char *key, dsARRAY<gsCFG_SCRIPT_VALUE> &out) {
  dsARRAY<bool> values;
  apCfgReadBoolArray(apGetConfig(), SectionKey(section, key).CStr(), values);
  FillArray(values, out);
}

void gsCfgKvlArrayString(const char *section, const char *key, dsARRAY<gsCFG_SCRIPT_VALUE> &out) {
  dsARRAY<dsSTRING> values;
  apCfgReadStringArray(apGetConfig(), SectionKey(section, key).CStr(), values);
  out.Clear();
  for (const dsSTRING &v : values) {
    gsCFG_SCRIPT_VALUE e;
    e.tag = gsCFG_VAL_STRING;
    e.text = v;
    out.Add(e);
  }
}

// ---------------------------------------------------------------------------
// Natives
// ---------------------------------------------------------------------------

bool gsCfgNativeGetVariable(gsCFG_SCRIPT_CALL &call) {
  // The runtime does not check this declaration, so the count is checked
  // here before any argument is read.
  if (call.ArgCount() < 3) {
    call.ReportArgCountMismatch(3);
    return true;
  }
  gsCFG_SCRIPT_TYPE type = call.TypeArg(0);
  if (!type.validDataType) {
    gsCFG_RAISE(call, "Type %s should be a valid data type", type.name.CStr());
    return true;
  }
  dsSTRING section, key;
  if (!TextArg(call, 1, section) || !TextArg(call, 2, key)) return true;
  dsSTRING path = SectionKey(section.CStr(), key.CStr());
  const apCONFIG *config = apGetConfig();

  switch (type.kind) {
    case gsCFG_TYPE_INT: {
      int32_t v = 0;
      apCfgReadInt(config, path.CStr(), v);
      call.ReturnInt(v);
      return false;
    }
    case gsCFG_TYPE_BOOL: {
      bool v = false;
      apCfgReadBool(config, path.CStr(), v);
      call.ReturnBool(v);
      return false;
    }
    case gsCFG_TYPE_FLOAT: {
      float v = 0.0f;
      apCfgReadFloat(config, path.CStr(), v);
      call.ReturnFloat(v);
      return false;
    }
    case gsCFG_TYPE_STRING: {
      dsJSON v = apCfgGetValue(config, path.CStr());
      if (v.IsNull()) {
        apLOG(apLOG_LEVEL_ERROR, "cfg", "Fail to find cfg value at '%s'", path.CStr());
        call.ReturnString("");
      } else {
        call.ReturnString(v.GetString().CStr());
      }
      return false;
    }
    case gsCFG_TYPE_CLASS: {
      if (!type.isArrayClass) {
        gsCFG_RAISE(call, "Unsupported object type: %s", type.name.CStr());
        return true;
      }
      dsARRAY<gsCFG_SCRIPT_VALUE> elements;
      switch (type.elementKind) {
        case gsCFG_TYPE_INT: gsCfgKvlArrayInt(section.CStr(), key.CStr(), elements); break;
        case gsCFG_TYPE_BOOL: gsCfgKvlArrayBool(section.CStr(), key.CStr(), elements); break;
        case gsCFG_TYPE_FLOAT: gsCfgKvlArrayFloat(section.CStr(), key.CStr(), elements); break;
        case gsCFG_TYPE_STRING: gsCfgKvlArrayString(section.CStr(), key.CStr(), elements); break;
        default:
          gsCFG_RAISE(call, "Unsupported type of array's elements, got: %s", type.elementName.CStr());
          return true;
      }
      call.ReturnArray(type.elementKind, elements);
      return false;
    }
    default:
      gsCFG_RAISE(call, "Unsupported generic type: %s", type.name.CStr());
      return true;
  }
}

bool gsCfgNativeSetVariable(gsCFG_SCRIPT_CALL &call) {
  if (call.ArgCount() != 3) {
    call.ReportArgCountMismatch(3);
    return true;
  }
  dsSTRING section, key;
  if (!TextArg(call, 0, section) || !TextArg(call, 1, key)) return true;
  gsCFG_SCRIPT_VALUE value = call.Arg(2);
  switch (value.tag) {
    case gsCFG_VAL_INT: apCfgSetIntValue(section.CStr(), key.CStr(), value.i); return false;
    case gsCFG_VAL_BOOL: apCfgSetBoolValue(section.CStr(), key.CStr(), value.b); return false;
    case gsCFG_VAL_FLOAT: apCfgSetFloatValue(section.CStr(), key.CStr(), value.f); return false;
    case gsCFG_VAL_STRING: apCfgSetStringValue(section.CStr(), key.CStr(), value.text.CStr()); return false;
    case gsCFG_VAL_OBJECT:
      if (value.classHash == 0) {
        apLOG(apLOG_LEVEL_ERROR, "kvl/errors", "Null object for config variable setter is given");
        call.SetNativeError("Null object for config variable setter is given");
        return true;
      }
      if (IsJsonClass(value.classHash)) {
        // The tree takes a copy: the script keeps its object, and later edits
        // to it must not change values behind the variables' backs.
        if (apCONFIG *config = apGetConfig())
          config->SetJson(SectionKey(section.CStr(), key.CStr()).CStr(), value.json.DeepCopy());
        return false;
      }
      break;
    default:
      break;
  }
  gsCFG_RAISE(call, "Unsupported kvl type for config variable setter: %s", value.typeName.CStr());
  return true;
}

static bool SaveSettings(gsCFG_SCRIPT_CALL &call, bool sync) {
  if (call.ArgCount() != 1) {
    call.ReportArgCountMismatch(1);
    return true;
  }
  dsSTRING name;
  if (!TextArg(call, 0, name)) return true;
  apCfgSaveSection(apGetConfig(), name.CStr(), sync);
  return false;
}

bool gsCfgNativeSaveSettings(gsCFG_SCRIPT_CALL &call) { return SaveSettings(call, false); }
bool gsCfgNativeSaveSettingsSync(gsCFG_SCRIPT_CALL &call) { return SaveSettings(call, true); }

bool gsCfgNativeGetValueJson(gsCFG_SCRIPT_CALL &call) {
  if (call.ArgCount() != 1) {
    call.ReportArgCountMismatch(1);
    return true;
  }
  dsSTRING path;
  if (!TextArg(call, 0, path)) return true;
  dsJSON value;
  if (!apCfgTryGetValue(apGetConfig(), path.CStr(), value) || value.GetKind() == dsJSON_NULL) {
    call.ReturnJson(dsJSON());
    return false;
  }
  // A copy: changes a script makes to it must go through SetVariable, which
  // lets the variables re-read.
  call.ReturnJson(value.DeepCopy());
  return false;
}

// ---------------------------------------------------------------------------
// Binding
// ---------------------------------------------------------------------------

namespace {

const gsCFG_SCRIPT_BINDER *s_binder = nullptr;
kvlCLASS *s_boundClass = nullptr;  // weak: the script system owns the class

constexpr uint32_t kGetVariable = kvlNameHash("GetVariable");
constexpr uint32_t kSetVariable = kvlNameHash("SetVariable");
constexpr uint32_t kSaveSettings = kvlNameHash("SaveSettings");
constexpr uint32_t kSaveSettingsSync = kvlNameHash("SaveSettingsSync");
constexpr uint32_t kGetValueJson = kvlNameHash("GetValueJson");

struct MEMBER_DECLARATION {
  uint32_t hash;
  gsCFG_DECLARATION decl;
};

const MEMBER_DECLARATION kDeclarations[] = {
    {kGetVariable, {-1, nullptr, {nullptr, nullptr, nullptr}}},
    {kSetVariable, {3, "void", {"dsSTRING", "dsSTRING", "kvlVAL"}}},
    {kSaveSettings, {1, "void", {"dsSTRING", nullptr, nullptr}}},
    {kSaveSettingsSync, {1, "void", {"dsSTRING", nullptr, nullptr}}},
    {kGetValueJson, {1, "kvlOBJ<gsKVL_JSON>", {"dsSTRING", nullptr, nullptr}}},
};

// The binding's signature checker: true on a mismatch.
bool CheckDeclaration(kvlFUNC_SIGNATURE &function) {
  const uint32_t nameHash = kvlNameHash(function.GetName());
  for (const MEMBER_DECLARATION &d : kDeclarations) {
    if (d.hash != nameHash) continue;
    if (d.decl.argCount < 0) return false;
    return s_binder && s_binder->checkDeclaration && !s_binder->checkDeclaration(function, d.decl);
  }
  return false;
}

template <bool (*NATIVE)(gsCFG_SCRIPT_CALL &)>
bool Thunk(kvlCONTEXT *context, kvlOBJECT *object, int32_t argc, kvlVAL *args, kvlVAL *result) {
  const gsCFG_THUNK_ARGS thunkArgs = {context, object, argc, args, result};
  gsCFG_SCRIPT_CALL *call = s_binder && s_binder->callFromThunk ? s_binder->callFromThunk(thunkArgs) : nullptr;
  if (!call) return true;
  if (!call->HasNativePart()) {
    call->ReportMissingNativePart();
    return true;
  }
  return NATIVE(*call);
}

// The member table of ConfigManager; the slots receive the member indices.
class CONFIG_MANAGER_TABLE : public kvlMEMBER_TABLE {
public:
  CONFIG_MANAGER_TABLE() {
    AddFunction(kGetVariable, Thunk<gsCfgNativeGetVariable>, CheckDeclaration, SlotOffset(getVariable));
    AddFunction(kSetVariable, Thunk<gsCfgNativeSetVariable>, CheckDeclaration, SlotOffset(setVariable));
    AddFunction(kSaveSettings, Thunk<gsCfgNativeSaveSettings>, CheckDeclaration, SlotOffset(saveSettings));
    AddFunction(kSaveSettingsSync, Thunk<gsCfgNativeSaveSettingsSync>, CheckDeclaration,
                SlotOffset(saveSettingsSync));
    AddFunction(kGetValueJson, Thunk<gsCfgNativeGetValueJson>, CheckDeclaration, SlotOffset(getValueJson));
  }
  int32_t getVariable = -1, setVariable = -1, saveSettings = -1, saveSettingsSync = -1, getValueJson = -1;
};

void OnClassLoaded(kvlCLASS &scriptClass) {
  s_boundClass = &scriptClass;
  if (s_binder && s_binder->setNativeHooks) s_binder->setNativeHooks(scriptClass);
  CONFIG_MANAGER_TABLE table;
  kvlBindMemberTable(table, scriptClass);
}

}  // namespace

void gsConfigManagerSetBinder(const gsCFG_SCRIPT_BINDER *binder) { s_binder = binder; }

bool gsConfigManagerInit() {
  if (s_binder && s_binder->addClassLoaded) s_binder->addClassLoaded(gsCONFIG_MANAGER_CLASS_HASH, OnClassLoaded);
  return true;
}

void gsConfigManagerDone() {
  if (s_binder && s_binder->removeClassLoaded)
    s_binder->removeClassLoaded(gsCONFIG_MANAGER_CLASS_HASH, OnClassLoaded);
  s_boundClass = nullptr;
}

kvlCLASS *gsConfigManagerBoundClass() { return s_boundClass; }
