// Configuration variables: registration, conversions from tree values and
// storing compiled-in defaults.
#include "common/ap/config/ap_cfg_var.h"

#include <cstring>

#include "common/ap/config/ap_config.h"
#include "common/ap/log/ap_log.h"

// ---------------------------------------------------------------------------
// Base
// ---------------------------------------------------------------------------

apCFG_VAR::apCFG_VAR(const char *name, bool declared)
    : name(name), flags(declared ? FLAG_DECLARED : 0u) {
  Register();
}

bool apCFG_VAR::Register() {
  apCONFIG *config = apGetOrCreateConfig();
  for (int32_t i = 0; i < config->count; ++i)
    if (config->vars[i] == this) return true;
  // Joining a registry made again after a shutdown: nothing of the earlier
  // configuration carries over. (From the constructor this resets nothing.)
  ResetToDefault();
  flags &= FLAG_DECLARED;
  return config->AddVar(this);
}

apCFG_VAR::~apCFG_VAR() {
  if (apCONFIG *config = apGetConfig()) config->RemoveVar(this);
}

void apCFG_VAR::StoreJson(dsJSON value) {
  // Storing means the tree had nothing at the path: what an earlier document
  // held there no longer counts as present.
  flags = (flags | FLAG_STORED) & ~(FLAG_PRESENT | FLAG_COMPATIBLE);
  dsJSON parent;
  dsSTRING key;
  if (!apCfgMakeParent(apGetConfig(), Name(), parent, key)) return;
  parent.Set(key.CStr(), value);
}

// ---------------------------------------------------------------------------
// Scalars
// ---------------------------------------------------------------------------

void apCFG_VAR_BOOL::SetFromJson(const dsJSON &v) { value = v.GetBool(); }

void apCFG_VAR_INT::SetFromJson(const dsJSON &v) {
  value = int32_t(uint32_t(uint64_t(v.GetInt())));
}

void apCFG_VAR_INT64::SetFromJson(const dsJSON &v) { value = v.GetInt(); }

void apCFG_VAR_FLOAT::SetFromJson(const dsJSON &v) { value = v.GetFloat(); }

// ---------------------------------------------------------------------------
// Enumeration
// ---------------------------------------------------------------------------

void apCFG_VAR_ENUM::SetFromJson(const dsJSON &v) {
  dsSTRING text;
  v.GetString(text);
  value = 0;
  for (int32_t i = 0; i < nameCount; ++i) {
    if (text == names[i]) {
      value = i;
      return;
    }
  }
}

const char *apCFG_VAR_ENUM::GetValueName() const {
  return value >= 0 && value < nameCount ? names[value] : "";
}

void apCFG_VAR_ENUM::Store() { StoreJson(dsJSON::MakeString(GetValueName())); }

// ---------------------------------------------------------------------------
// JSON
// ---------------------------------------------------------------------------

void apCFG_VAR_JSON::Store() {
  value = dsJSON::MakeNull();
  StoreJson(dsJSON::MakeNull());
}

// ---------------------------------------------------------------------------
// Arrays
// ---------------------------------------------------------------------------

// A value that is not an array is reported and leaves the elements as they are.
static bool IsArrayOrReport(const dsJSON &v, const char *name) {
  if (v.GetKind() == dsJSON_ARRAY) return true;
  apLOG(apLOG_LEVEL_ERROR, "cfg", "%s(%d): CFG_VAR \"%s\" is not an array", "", 0, name);
  return false;
}

apCFG_VAR_INT_ARRAY::apCFG_VAR_INT_ARRAY(const char *name, std::initializer_list<int32_t> defaults, bool declared)
    : apCFG_VAR_TYPED(name, dsARRAY<int32_t>(), declared) {
  for (int32_t v : defaults) value.Add(v);
  defaultValue = value;
}

void apCFG_VAR_INT_ARRAY::SetFromJson(const dsJSON &v) {
  if (!IsArrayOrReport(v, Name())) return;
  int32_t n = v.Size();
  value.Resize(n);
  for (int32_t i = 0; i < n; ++i) value[i] = int32_t(uint32_t(uint64_t(v.At(i).GetInt())));
}

void apCFG_VAR_INT_ARRAY::Store() {
  dsJSON array = dsJSON::MakeArray();
  for (int32_t v : value) array.Append(dsJSON::MakeInt(v));
  StoreJson(array);
}

apCFG_VAR_FLOAT_ARRAY::apCFG_VAR_FLOAT_ARRAY(const char *name, std::initializer_list<float> defaults, bool declared)
    : apCFG_VAR_TYPED(name, dsARRAY<float>(), declared) {
  for (float v : defaults) value.Add(v);
  defaultValue = value;
}

void apCFG_VAR_FLOAT_ARRAY::SetFromJson(const dsJSON &v) {
  if (!IsArrayOrReport(v, Name())) return;
  int32_t n = v.Size();
  value.Resize(n);
  for (int32_t i = 0; i < n; ++i) value[i] = v.At(i).GetFloat();
}

void apCFG_VAR_FLOAT_ARRAY::Store() {
  dsJSON array = dsJSON::MakeArray();
  for (float v : value) array.Append(dsJSON::MakeFloat(v));
  StoreJson(array);
}

apCFG_VAR_STRING_ARRAY::apCFG_VAR_STRING_ARRAY(const char *name, std::initializer_list<const char *> defaults,
                                               bool declared)
    : apCFG_VAR_TYPED(name, dsARRAY<dsSTRING>(), declared) {
  for (const char *v : defaults) value.Add(dsSTRING(v));
  defaultValue = value;
}

void apCFG_VAR_STRING_ARRAY::SetFromJson(const dsJSON &v) {
  if (!IsArrayOrReport(v, Name())) return;
  int32_t n = v.Size();
  value.Resize(n, dsSTRING());
  for (int32_t i = 0; i < n; ++i) v.At(i).GetString(value[i]);
}

void apCFG_VAR_STRING_ARRAY::Store() {
  dsJSON array = dsJSON::MakeArray();
  for (const dsSTRING &v : value) array.Append(dsJSON::MakeString(v.CStr()));
  StoreJson(array);
}
