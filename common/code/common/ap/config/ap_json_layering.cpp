// JSON layering with directives and path look-ups over dsJSON documents.
#include "common/ap/config/ap_json_layering.h"

#include <cstring>

#include "common/ap/log/ap_log.h"

namespace {

const char *kChannel = "ap/json";

bool IsNullValue(const dsJSON &v) { return v.IsNull() || v.GetKind() == dsJSON_NULL; }

bool IsDirectiveObject(const dsJSON &v) {
  if (v.GetKind() != dsJSON_OBJECT) return false;
  dsJSON_ITERATOR it(v);
  if (it.IsEnd()) return false;
  const char *key = it.KeyCStr();
  return key[0] == '$' && strcmp(key, "$default") != 0;
}

bool IsEmptyString(const dsJSON &v) {
  if (v.GetKind() != dsJSON_STRING) return false;
  return v.GetString().IsEmpty();
}

// Layers overlay onto result in place; false when a directive fails.
bool LayerInto(dsJSON &result, const dsJSON &overlay, const char *path) {
  for (dsJSON_ITERATOR it(overlay); !it.IsEnd(); it.Next()) {
    const char *key = it.KeyCStr();
    dsJSON value = it.Value();
    dsJSON current = result.Get(key);

    if (IsDirectiveObject(value)) {
      dsJSON_ITERATOR first(value);
      bool isRemove = strcmp(first.KeyCStr(), "$remove") == 0;
      dsJSON newValue;
      if (!dsJsonApplyMergeOperator(current, value, newValue)) {
        if (isRemove && IsNullValue(current)) {
          // Removing what is not there leaves the document as the overlay
          // wants it; losing every other layer over it would not.
          apLOG(apLOG_LEVEL_ERROR, kChannel, "'$remove' of '%s%s' which has no value: skipped", path, key);
          continue;
        }
        apLOG(apLOG_LEVEL_ERROR, kChannel, "Directive '%s' failed at '%s%s'", first.KeyCStr(), path, key);
        return false;
      }
      if (IsNullValue(newValue))
        result.Remove(key);
      else
        result.Set(key, newValue);
      continue;
    }

    if (value.GetKind() == dsJSON_OBJECT) {
      if (current.GetKind() == dsJSON_OBJECT) {
        dsJSON inner = current.DeepCopy();
        dsSTRING innerPath = dsSTRING::Format("%s%s/", path, key);
        if (!LayerInto(inner, value, innerPath.CStr())) return false;
        result.Set(key, inner);
      } else {
        result.Set(key, value.DeepCopy());
      }
      continue;
    }

    if ((IsNullValue(value) || IsEmptyString(value)) && current.GetKind() == dsJSON_OBJECT) continue;
    // A null handle stands for JSON null here, as the overlay asked for one.
    result.Set(key, value.IsNull() ? dsJSON::MakeNull() : value.DeepCopy());
  }
  return true;
}

}  // namespace

bool dsJsonApplyMergeOperator(const dsJSON &current, const dsJSON &directive, dsJSON &newValue) {
  newValue.Reset();
  dsJSON_ITERATOR it(directive);
  if (it.IsEnd()) return false;
  const char *name = it.KeyCStr();
  dsJSON arg = it.Value();

  if (strcmp(name, "$replace") == 0) {
    if (arg.GetKind() != dsJSON_OBJECT) return false;
    newValue = arg.DeepCopy();
    return true;
  }
  if (strcmp(name, "$append") == 0) {
    dsJSON list;
    if (IsNullValue(current))
      list = dsJSON::MakeArray();
    else if (current.GetKind() == dsJSON_ARRAY)
      list = current.DeepCopy();
    else {
      // Only an array can grow; any other value stays as it is and the
      // layers above it still apply.
      newValue = current;
      return true;
    }
    if (arg.GetKind() == dsJSON_ARRAY) {
      for (int32_t i = 0; i < arg.Size(); ++i) list.Append(arg.At(i).DeepCopy());
    } else {
      list.Append(arg.IsNull() ? dsJSON::MakeNull() : arg.DeepCopy());
    }
    newValue = list;
    return true;
  }
  if (strcmp(name, "$remove") == 0) {
    bool remove = arg.GetKind() == dsJSON_BOOL && arg.GetBool();
    if (!remove && !current.IsNull()) newValue = current;
    return !IsNullValue(current);
  }
  return false;
}

dsJSON dsJsonLayer(const dsJSON &base, const dsJSON &overlay) {
  dsJSON result = base.DeepCopy();
  if (result.GetKind() != dsJSON_OBJECT) result = dsJSON::MakeObject();
  if (!LayerInto(result, overlay, "")) return dsJSON();
  return result;
}

dsJSON dsJsonGetPath(const dsJSON &root, const char *path) {
  if (!path) return dsJSON();
  dsJSON node = root;
  const char *part = path;
  for (;;) {
    const char *slash = strchr(part, '/');
    size_t n = slash ? static_cast<size_t>(slash - part) : strlen(part);
    if (node.GetKind() != dsJSON_OBJECT) return dsJSON();
    dsSTRING key(part, static_cast<int32_t>(n));
    node = node.Get(key.CStr());
    if (node.IsNull()) return dsJSON();
    if (!slash) return node;
    part = slash + 1;
  }
}

namespace {

apJSON_RESOLVE_PASS g_resolvePass = nullptr;
apJSON_RESOLVE_FINISH g_resolveFinish = nullptr;
constexpr int32_t kMaxResolvePasses = 64;

}  // namespace

void apJsonSetResolveHooks(apJSON_RESOLVE_PASS pass, apJSON_RESOLVE_FINISH finish) {
  g_resolvePass = pass;
  g_resolveFinish = finish;
}

bool dsJsonResolve(const dsJSON &document, dsJSON &result) {
  dsJSON doc = document.DeepCopy();
  if (!g_resolvePass || !g_resolveFinish) {
    apLOG(apLOG_LEVEL_ERROR, kChannel, "JSON references cannot be resolved: no resolver is installed");
    result = doc;
    return false;
  }
  bool ok = true;
  for (int32_t pass = 0;; ++pass) {
    if (pass == kMaxResolvePasses) {
      apLOG(apLOG_LEVEL_ERROR, kChannel, "JSON references still changing after %d passes", kMaxResolvePasses);
      result = doc;
      return false;
    }
    bool changed = false, errors = false;
    doc = g_resolvePass(doc, changed, errors);
    if (errors) ok = false;
    if (!changed) break;
  }
  result = g_resolveFinish(doc);
  return ok;
}
