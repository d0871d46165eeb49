// Typed readers of the configuration tree by dotted path.
#include "common/ap/config/ap_cfg_read.h"

#include "common/ap/config/ap_config.h"
#include "common/ds/ds_json.h"
#include "common/ap/log/ap_log.h"

namespace {

// The scalar conversions: true when v converts.
bool ToInt(const dsJSON &v, int32_t &out) {
  out = 0;
  switch (v.GetKind()) {
    case dsJSON_INT: out = int32_t(uint32_t(uint64_t(v.GetInt()))); return true;
    case dsJSON_BOOL: out = v.GetBool() ? 1 : 0; return true;
    default: return false;
  }
}

bool ToBool(const dsJSON &v, bool &out) {
  out = false;
  switch (v.GetKind()) {
    case dsJSON_INT:
    case dsJSON_BOOL: out = v.GetBool(); return true;
    case dsJSON_NULL: return true;
    default: return false;
  }
}

bool ToFloat(const dsJSON &v, float &out) {
  out = 0.0f;
  switch (v.GetKind()) {
    case dsJSON_INT:
    case dsJSON_FLOAT: out = v.GetFloat(); return true;
    default: return false;
  }
}

template <class T, bool (*CONVERT)(const dsJSON &, T &)>
bool ReadScalar(const apCONFIG *config, const char *path, T &out) {
  dsJSON v = apCfgGetValue(config, path);
  if (v.IsNull()) {
    out = T();
    apLOG(apLOG_LEVEL_ERROR, "cfg", "Fail to find cfg value at '%s'", path ? path : "");
    return false;
  }
  if (!CONVERT(v, out)) {
    apLOG(apLOG_LEVEL_ERROR, "cfg", "Fail to read cfg value at '%s'", path ? path : "");
    return false;
  }
  return true;
}

// The array, or an empty handle after the not-an-array message.
dsJSON GetArray(const apCONFIG *config, const char *path) {
  dsJSON v = apCfgGetValue(config, path);
  if (v.GetKind() == dsJSON_ARRAY) return v;
  apLOG(apLOG_LEVEL_ERROR, "cfg", "Fail to read cfg value at '%s'. Value must be an array.", path ? path : "");
  return dsJSON();
}

template <class T, bool (*CONVERT)(const dsJSON &, T &)>
bool ReadArray(const apCONFIG *config, const char *path, dsARRAY<T> &out) {
  out.Clear();
  dsJSON array = GetArray(config, path);
  if (array.IsNull()) return false;
  for (int32_t i = 0; i < array.Size(); ++i) {
    T value;
    if (!CONVERT(array.At(i), value)) {
      out.Clear();
      apLOG(apLOG_LEVEL_ERROR, "cfg", "Fail to read cfg value at '%s'. One of array values can't be read.",
            path ? path : "");
      return false;
    }
    out.Add(value);
  }
  return true;
}

}  // namespace

bool apCfgReadInt(const apCONFIG *config, const char *path, int32_t &out) {
  return ReadScalar<int32_t, ToInt>(config, path, out);
}
bool apCfgReadBool(const apCONFIG *config, const char *path, bool &out) {
  return ReadScalar<bool, ToBool>(config, path, out);
}
bool apCfgReadFloat(const apCONFIG *config, const char *path, float &out) {
  return ReadScalar<float, ToFloat>(config, path, out);
}

bool apCfgReadIntArray(const apCONFIG *config, const char *path, dsARRAY<int32_t> &out) {
  return ReadArray<int32_t, ToInt>(config, path, out);
}
bool apCfgReadFloatArray(const apCONFIG *config, const char *path, dsARRAY<float> &out) {
  return ReadArray<float, ToFloat>(config, path, out);
}
bool apCfgReadBoolArray(const apCONFIG *config, const char *path, dsARRAY<bool> &out) {
  return ReadArray<bool, ToBool>(config, path, out);
}

bool apCfgReadStringArray(const apCONFIG *config, const char *path, dsARRAY<dsSTRING> &out) {
  out.Clear();
  dsJSON array = GetArray(config, path);
  if (array.IsNull()) return false;
  for (int32_t i = 0; i < array.Size(); ++i) out.Add(array.At(i).GetString());
  return true;
}
