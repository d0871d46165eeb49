// The configuration registry: creation and shutdown, dotted paths, reads and
// sets by path, applying a document and re-reading variables.
#include "common/ap/config/ap_config.h"

#include <cstring>

#include "common/ap/services/ap_hooks.h"
#include "common/ap/config/ap_cfg_var.h"
#include "common/ap/log/ap_log.h"

static apCONFIG *s_config = nullptr;

// ---------------------------------------------------------------------------
// Registry
// ---------------------------------------------------------------------------

apCONFIG::apCONFIG() { memset(vars, 0, sizeof(vars)); }

apCONFIG::~apCONFIG() = default;

apCONFIG *apGetConfig() { return s_config; }

apCONFIG *apGetOrCreateConfig() {
  if (!s_config) s_config = new apCONFIG;
  return s_config;
}

apCFG_VAR *const *apGetConfigVars() { return s_config ? s_config->vars : nullptr; }

void apCfgShutdown() {
  if (!s_config) return;
  s_config->configName.Clear();
  s_config->header.Clear();
  s_config->count = 0;
  s_config->tree.Reset();
  delete s_config;
  s_config = nullptr;
}

bool apCONFIG::AddVar(apCFG_VAR *var) {
  if (count >= apCFG_MAX_VARS) {
    apLOG(apLOG_LEVEL_ERROR, "cfg", "Too many configuration variables: '%s' is not registered (the table holds %d)",
          var->Name(), apCFG_MAX_VARS);
    return false;
  }
  vars[count++] = var;
  return true;
}

void apCONFIG::RemoveVar(apCFG_VAR *var) {
  for (int32_t i = 0; i < count; ++i) {
    if (vars[i] != var) continue;
    memmove(&vars[i], &vars[i + 1], sizeof(vars[0]) * size_t(count - i - 1));
    vars[--count] = nullptr;
    return;
  }
}

// ---------------------------------------------------------------------------
// Dotted paths
// ---------------------------------------------------------------------------

bool apCfgSplitPath(const char *path, dsARRAY<dsSTRING> &pieces) {
  pieces.Clear();
  const char *p = path ? path : "";
  while (*p) {
    const char *dot = strchr(p, '.');
    int32_t n = dot ? int32_t(dot - p) : int32_t(strlen(p));
    if (n > 0) {
      if (pieces.Length() == apCFG_MAX_PATH_PIECES) {
        apLOG(apLOG_LEVEL_ERROR, "cfg", "Path '%s' has more than %d pieces", path, apCFG_MAX_PATH_PIECES);
        pieces.Clear();
        return false;
      }
      dsSTRING piece(p, n);
      piece.Trim();
      pieces.Add(static_cast<dsSTRING &&>(piece));
    }
    if (!dot) break;
    p = dot + 1;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Reading by path
// ---------------------------------------------------------------------------

static void LogMissing(const char *path) {
  apLOG(apLOG_LEVEL_ERROR, "cfg", "Fail to find cfg value at '%s'. Value doesn't exist.", path ? path : "");
}

dsJSON apCfgGetValue(const apCONFIG *config, const char *path) {
  if (!config) return dsJSON();
  dsARRAY<dsSTRING> pieces;
  if (!apCfgSplitPath(path, pieces)) return dsJSON();
  dsJSON cur = config->tree;
  for (const dsSTRING &piece : pieces) {
    dsJSON next = cur.Get(piece.CStr());
    if (next.IsNull()) {
      LogMissing(path);
      return dsJSON();
    }
    cur = static_cast<dsJSON &&>(next);
  }
  return cur;
}

bool apCfgTryGetValue(const apCONFIG *config, const char *path, dsJSON &out) {
  out = apCfgGetValue(config, path);
  return !out.IsNull();
}

bool apCfgHasValue(const apCONFIG *config, const char *path) {
  if (!config) return false;
  dsARRAY<dsSTRING> pieces;
  if (!apCfgSplitPath(path, pieces) || pieces.IsEmpty()) return false;
  dsJSON cur = config->tree;
  for (const dsSTRING &piece : pieces) {
    cur = cur.Get(piece.CStr());
    if (cur.IsNull()) return false;
  }
  return true;
}

void apCfgFindParent(const apCONFIG *config, const char *path, dsJSON &parent, dsSTRING &key) {
  parent.Reset();
  key.Clear();
  dsARRAY<dsSTRING> pieces;
  if (!apCfgSplitPath(path, pieces)) return;
  if (pieces.IsEmpty()) {
    apLOG(apLOG_LEVEL_ERROR, "cfg", "Path must not be empty");
    return;
  }
  if (!config) return;
  dsJSON cur = config->tree;
  for (int32_t i = 0; i + 1 < pieces.Length(); ++i) {
    cur = cur.Get(pieces[i].CStr());
    if (cur.IsNull()) {
      LogMissing(path);
      return;
    }
  }
  parent = cur;
  key = pieces.Back();
}

bool apCfgMakeParent(apCONFIG *config, const char *path, dsJSON &parent, dsSTRING &key) {
  parent.Reset();
  key.Clear();
  dsARRAY<dsSTRING> pieces;
  if (!apCfgSplitPath(path, pieces)) return false;
  if (pieces.IsEmpty()) {
    apLOG(apLOG_LEVEL_ERROR, "cfg", "Path must not be empty");
    return false;
  }
  if (!config || config->tree.GetKind() != dsJSON_OBJECT) return false;
  dsJSON cur = config->tree;
  for (int32_t i = 0; i + 1 < pieces.Length(); ++i) {
    dsJSON next = cur.Get(pieces[i].CStr());
    // A null holds nothing, so it may become the object a path needs: a JSON
    // variable of a whole section stores null when the document lacks the
    // section, and the section's own variables must still find a home.
    if (next.IsNull() || next.GetKind() == dsJSON_NULL) {
      dsJSON made = dsJSON::MakeObject();
      next = made;
      cur.Set(pieces[i].CStr(), made);
    }
    // A leaf in the middle of the path cannot hold members: the path cannot
    // be made, and the leaf is not replaced.
    if (next.GetKind() != dsJSON_OBJECT) return false;
    cur = static_cast<dsJSON &&>(next);
  }
  parent = cur;
  key = pieces.Back();
  return true;
}

// ---------------------------------------------------------------------------
// Setting by path
// ---------------------------------------------------------------------------

bool apCONFIG::SetValue(const char *path, dsJSON value) {
  dsJSON parent;
  dsSTRING key;
  apCfgFindParent(this, path, parent, key);
  bool set = false;
  if (!parent.IsNull()) {
    set = parent.GetKind() == dsJSON_OBJECT && parent.Set(key.CStr(), value) == 0;
    // Variables are found by the canonical form of the path, so that
    // " Video . Show" re-reads the variable of "Video.Show" it has just set.
    dsARRAY<dsSTRING> pieces;
    apCfgSplitPath(path, pieces);
    dsSTRING canonical;
    for (int32_t i = 0; i < pieces.Length(); ++i) {
      if (i) canonical += '.';
      canonical += pieces[i];
    }
    apCfgReloadVars(canonical.CStr());
  }
  header.RemoveConsoleSetPath(path);
  return set;
}

bool apCONFIG::SetBool(const char *path, bool value) { return SetValue(path, dsJSON::MakeBool(value)); }
bool apCONFIG::SetInt(const char *path, int32_t value) { return SetValue(path, dsJSON::MakeInt(value)); }
bool apCONFIG::SetInt64(const char *path, int64_t value) { return SetValue(path, dsJSON::MakeInt(value)); }
bool apCONFIG::SetFloat(const char *path, float value) { return SetValue(path, dsJSON::MakeFloat(value)); }
bool apCONFIG::SetString(const char *path, const char *value) {
  return SetValue(path, dsJSON::MakeString(value ? value : ""));
}
bool apCONFIG::SetJson(const char *path, const dsJSON &value) { return SetValue(path, value); }

bool apCONFIG::SetStringArray(const char *path, const dsARRAY<dsSTRING> &values) {
  dsJSON array = dsJSON::MakeArray();
  for (const dsSTRING &v : values) array.Append(dsJSON::MakeString(v.CStr()));
  return SetValue(path, array);
}

static dsSTRING SectionKeyPath(const char *section, const char *key) {
  dsSTRING path(section ? section : "");
  path += '.';
  path += key ? key : "";
  return path;
}

void apCfgSetIntValue(const char *section, const char *key, int32_t value) {
  if (apCONFIG *c = apGetConfig()) c->SetInt(SectionKeyPath(section, key).CStr(), value);
}
void apCfgSetBoolValue(const char *section, const char *key, bool value) {
  if (apCONFIG *c = apGetConfig()) c->SetBool(SectionKeyPath(section, key).CStr(), value);
}
void apCfgSetFloatValue(const char *section, const char *key, float value) {
  if (apCONFIG *c = apGetConfig()) c->SetFloat(SectionKeyPath(section, key).CStr(), value);
}
void apCfgSetStringValue(const char *section, const char *key, const char *value) {
  if (apCONFIG *c = apGetConfig()) c->SetString(SectionKeyPath(section, key).CStr(), value);
}

// ---------------------------------------------------------------------------
// Applying and re-reading
// ---------------------------------------------------------------------------

// Marks what the tree holds for every variable and writes the compiled-in
// default of every variable whose path is absent.
static void PresencePass(apCONFIG &config) {
  for (int32_t i = 0; i < config.count; ++i) {
    apCFG_VAR *var = config.vars[i];
    if (apCfgHasValue(&config, var->Name())) {
      var->MarkInTree(var->IsCompatible(apCfgGetValue(&config, var->Name())));
    } else {
      var->Store();
    }
  }
}

void apCONFIG::ApplyTree(const dsJSON &document, const char *name, apCFG_STORAGE *storage) {
  dsJSON doc = document;
  if (doc.GetKind() != dsJSON_OBJECT) {
    // Every value lives under a section, so anything but an object would
    // leave the variables nowhere to store their defaults.
    apLOG(apLOG_LEVEL_ERROR, "cfg", "Configuration '%s' is a %s, not an object: an empty configuration is used",
          name ? name : "", doc.GetKindName());
    doc = dsJSON::MakeObject();
  }
  dsJSON version = doc.Get("cfg_header").Get("version");
  if (version.GetKind() == dsJSON_INT) cfgVersion = int32_t(version.GetInt());
  configName = name ? name : "";
  tree = doc;
  PresencePass(*this);
  notApplied = false;
  apCfgVarsApply();
  header.Read(tree, storage);
}

// The platform core below this library reads a few bools by name through its
// hook; it reads quietly, since it asks for keys a document may well lack.
static bool ConfigBoolHook(const char *name, bool defaultValue) {
  const apCONFIG *config = apGetConfig();
  if (!config || !apCfgHasValue(config, name)) return defaultValue;
  bool value = false;
  return apCfgGetValue(config, name).TryGetBool(value) ? value : defaultValue;
}

bool apCfgApplyJson(const dsJSON &document, const char *name, apCFG_STORAGE *storage) {
  apGetOrCreateConfig()->ApplyTree(document, name, storage);
  apSetConfigBoolHook(ConfigBoolHook);
  return true;
}

void apCfgVarsApply() {
  apCONFIG *config = apGetConfig();
  if (!config) return;
  for (int32_t i = 0; i < config->count; ++i) {
    apCFG_VAR *var = config->vars[i];
    var->SetFromJson(apCfgGetValue(config, var->Name()));
  }
}

void apCfgReloadVars(const char *pattern) {
  apCONFIG *config = apGetConfig();
  if (!config || config->notApplied) return;
  const char *p = pattern ? pattern : "";
  size_t n = strlen(p);
  for (int32_t i = 0; i < config->count; ++i) {
    apCFG_VAR *var = config->vars[i];
    if (strncmp(var->Name(), p, n) == 0) var->SetFromJson(apCfgGetValue(config, var->Name()));
  }
}

void apCfgVarsCheckTree() {
  apCONFIG *config = apGetConfig();
  if (!config) return;
  PresencePass(*config);
  config->notApplied = false;
}

void apCfgVarsRefresh() {
  apCfgVarsCheckTree();
  apCfgVarsApply();
}

// ---------------------------------------------------------------------------
// Secrets
// ---------------------------------------------------------------------------

static const char kSecretSection[] = "EpicLoginConfig";

static bool IsSecretKey(const char *key) {
  dsSTRING lower(key);
  lower.MakeLower();
  return lower.Find("password") >= 0 || lower.Find("token") >= 0;
}

bool apCfgIsSecretPath(const char *path) {
  dsARRAY<dsSTRING> pieces;
  apCfgSplitPath(path, pieces);
  if (pieces.IsEmpty()) return true;  // the whole tree holds the section
  dsSTRING first = pieces[0];
  first.MakeLower();
  dsSTRING section(kSecretSection);
  section.MakeLower();
  if (first != section) return false;
  if (pieces.Length() == 1) return true;  // the section as a whole holds them
  return IsSecretKey(pieces[1].CStr());
}

void apCfgStripSecrets(dsJSON &document) {
  dsJSON section = document.Get(kSecretSection);
  if (section.GetKind() != dsJSON_OBJECT) return;
  dsARRAY<dsSTRING> secret;
  for (dsJSON_ITERATOR it(section); !it.IsEnd(); it.Next())
    if (IsSecretKey(it.KeyCStr())) secret.Add(it.Key());
  for (const dsSTRING &key : secret) section.Remove(key.CStr());
}
