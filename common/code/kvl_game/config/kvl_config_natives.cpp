// The configuration-reading script functions.
#include "kvl_game/config/kvl_config_natives.h"

#include "common/ap/config/ap_config.h"
#include "common/ap/log/ap_log.h"
#include "kvl/runtime/kvl_context.h"
#include "kvl/runtime/kvl_error.h"
#include "kvl_game/startup/kvl_game_bind_util.h"

namespace {

kvlCFG_JSON_MAKER g_jsonMaker = nullptr;

// The value at the path; null for a missing path, and for the launcher's
// secrets, which no script may read.
dsJSON Find(const char *path) {
  if (!path || apCfgIsSecretPath(path)) return dsJSON();
  return apCfgGetValue(apGetConfig(), path);
}

bool Invalid(const char *path) { return kvlReportRuntimeErrorF("Invalid config variable: '%s'", path); }

// A missing value is named on "cfg" before the script error, as a value of
// the wrong kind is by the typed reads.
bool Invalid(const char *path, bool found) {
  if (!found) apLOG(apLOG_LEVEL_ERROR, "cfg", "Fail to find cfg value at '%s'", path);
  return Invalid(path);
}

bool PathArg(kvlCONTEXT *context, int32_t argc, kvlVAL *args, const char *&path, bool &failed) {
  failed = false;
  if (argc != 1) {
    failed = context->ReportArgCountMismatch(argc, 1);
    return false;
  }
  kvlClearNativeError();
  if (args[0].GetTag() != kvlVAL_STRING) {
    failed = kvlReportRuntimeError("a configuration path must be a string");
    return false;
  }
  path = args[0].GetString().CStr();
  return true;
}

#define CFG_PROLOGUE                                 \
  const char *path = nullptr;                        \
  bool failed = false;                               \
  if (!PathArg(context, argc, args, path, failed)) return failed;

bool GetBool(kvlCONTEXT *context, kvlOBJECT *, int32_t argc, kvlVAL *args, kvlVAL *r) {
  CFG_PROLOGUE
  bool v = false;
  const bool ok = kvlCfgReadBool(path, v);
  const bool found = ok || !Find(path).IsNull();
  r->SetBool(ok && v);
  return ok ? false : Invalid(path, found);
}

bool GetInt(kvlCONTEXT *context, kvlOBJECT *, int32_t argc, kvlVAL *args, kvlVAL *r) {
  CFG_PROLOGUE
  int32_t v = 0;
  const bool ok = kvlCfgReadInt(path, v);
  const bool found = ok || !Find(path).IsNull();
  r->SetInt(ok ? v : 0);
  return ok ? false : Invalid(path, found);
}

bool GetFloat(kvlCONTEXT *context, kvlOBJECT *, int32_t argc, kvlVAL *args, kvlVAL *r) {
  CFG_PROLOGUE
  float v = 0.0f;
  const bool ok = kvlCfgReadFloat(path, v);
  const bool found = ok || !Find(path).IsNull();
  r->SetFloat(ok ? v : 0.0f);
  return ok ? false : Invalid(path, found);
}

bool GetStr(kvlCONTEXT *context, kvlOBJECT *, int32_t argc, kvlVAL *args, kvlVAL *r) {
  CFG_PROLOGUE
  dsJSON v = Find(path);
  if (v.IsNull()) {
    r->SetString("");
    apLOG(apLOG_LEVEL_ERROR, "cfg", "Fail to find cfg value at '%s'", path);
    return Invalid(path);
  }
  dsSTRING text;
  if (v.GetKind() == dsJSON_STRING) v.GetString(text);
  else dsJSON::Dump(v, text, false, 0);
  r->SetString(static_cast<dsSTRING &&>(text));
  return false;
}

bool GetJson(kvlCONTEXT *context, kvlOBJECT *, int32_t argc, kvlVAL *args, kvlVAL *r) {
  CFG_PROLOGUE
  dsJSON v = Find(path);
  if (v.IsNull()) {
    r->SetNullObj();
    return Invalid(path);
  }
  if (!g_jsonMaker) {
    r->SetNullObj();
    return kvlReportRuntimeError("the script Json class is not available");
  }
  // A copy: writes through the script object must not reach the live
  // configuration, which only the engine's own setters may change.
  r->SetObjRef(g_jsonMaker(v.DeepCopy()));
  return false;
}

}  // namespace

void kvlCfgSetJsonMaker(kvlCFG_JSON_MAKER maker) { g_jsonMaker = maker; }

bool kvlCfgReadBool(const char *path, bool &out) {
  dsJSON v = Find(path);
  if (v.IsNull()) return false;
  if (v.GetKind() == dsJSON_BOOL) out = v.GetBool();
  else if (v.GetKind() == dsJSON_INT) out = v.GetInt() != 0;
  else {
    apLOG(apLOG_LEVEL_ERROR, "cfg", "Fail to read cfg value at '%s'", path);
    return false;
  }
  return true;
}

bool kvlCfgReadInt(const char *path, int32_t &out) {
  dsJSON v = Find(path);
  if (v.IsNull()) return false;
  if (v.GetKind() == dsJSON_INT) out = int32_t(uint32_t(uint64_t(v.GetInt())));
  else if (v.GetKind() == dsJSON_BOOL) out = v.GetBool() ? 1 : 0;
  else {
    apLOG(apLOG_LEVEL_ERROR, "cfg", "Fail to read cfg value at '%s'", path);
    return false;
  }
  return true;
}

bool kvlCfgReadFloat(const char *path, float &out) {
  dsJSON v = Find(path);
  if (v.IsNull()) return false;
  if (v.GetKind() == dsJSON_INT || v.GetKind() == dsJSON_FLOAT) out = v.GetFloat();
  else {
    apLOG(apLOG_LEVEL_ERROR, "cfg", "Fail to read cfg value at '%s'", path);
    return false;
  }
  return true;
}

bool gsKvlLibConfigVarInit() {
  kvlSYSTEM *system = kvlGetSystem();
  if (!system) return true;
  kvlGameAddGlobalNative(*system, kvlCFG_GET_BOOL_HASH, &GetBool);
  kvlGameAddGlobalNative(*system, kvlCFG_GET_INT_HASH, &GetInt);
  kvlGameAddGlobalNative(*system, kvlCFG_GET_FLOAT_HASH, &GetFloat);
  kvlGameAddGlobalNative(*system, kvlCFG_GET_STR_HASH, &GetStr);
  kvlGameAddGlobalNative(*system, kvlCFG_GET_JSON_HASH, &GetJson);
  return true;
}

void gsKvlLibConfigVarDone() {}
