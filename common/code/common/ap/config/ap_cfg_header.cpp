// The cfg_header record: save maps, the baseline document, per-section saves
// of the user's changes and loading them back.
#include "common/ap/config/ap_cfg_header.h"

#include <cstring>

#include "common/ap/config/ap_config.h"
#include "common/ap/log/ap_log.h"

// ---------------------------------------------------------------------------
// Default storage
// ---------------------------------------------------------------------------

static apCFG_DEFAULT_STORAGE_FACTORY s_defaultStorageFactory = nullptr;

void apCfgSetDefaultStorageFactory(apCFG_DEFAULT_STORAGE_FACTORY factory) { s_defaultStorageFactory = factory; }

apCFG_STORAGE *apCfgMakeDefaultStorage() { return s_defaultStorageFactory ? s_defaultStorageFactory() : nullptr; }

// ---------------------------------------------------------------------------
// Building
// ---------------------------------------------------------------------------

apCFG_HEADER::~apCFG_HEADER() { Clear(); }

void apCFG_HEADER::Clear() {
  baseline.Reset();
  saveMap.Clear();
  userSaveMap.Clear();
  consoleSetPaths.Clear();
  if (storage) storage->Release();
  storage = nullptr;
}

// Index of key in a map sorted by key, or the negative insertion point - 1.
static int32_t FindKey(const dsARRAY<apCFG_SAVE_ENTRY> &map, const char *key) {
  int32_t lo = 0, hi = map.Length() - 1;
  while (lo <= hi) {
    int32_t mid = (lo + hi) / 2;
    int c = strcmp(map[mid].key.CStr(), key);
    if (c == 0) return mid;
    if (c < 0) lo = mid + 1;
    else hi = mid - 1;
  }
  return -(lo + 1);
}

static void InsertStringMembers(dsARRAY<apCFG_SAVE_ENTRY> &map, const dsJSON &object) {
  for (dsJSON_ITERATOR it(object); !it.IsEnd(); it.Next()) {
    dsJSON value = it.Value();
    if (value.GetKind() != dsJSON_STRING) continue;
    int32_t at = FindKey(map, it.KeyCStr());
    if (at >= 0) {
      value.GetString(map[at].section);
    } else {
      apCFG_SAVE_ENTRY entry{it.Key(), value.GetString()};
      map.Insert(-at - 1, entry);
    }
  }
}

void apCFG_HEADER::Read(const dsJSON &document, apCFG_STORAGE *newStorage) {
  baseline = document.DeepCopy();
  dsJSON header = document.Get("cfg_header");
  dsJSON save = header.Get("saveMap");
  if (save.GetKind() == dsJSON_OBJECT) {
    InsertStringMembers(saveMap, save);
    dsJSON user = header.Get("userSaveMap");
    if (user.GetKind() == dsJSON_OBJECT) InsertStringMembers(userSaveMap, user);
  }
  apCFG_STORAGE *old = storage;
  if (newStorage) {
    newStorage->AddRef();
    storage = newStorage;
  } else {
    storage = apCfgMakeDefaultStorage();
  }
  if (old) old->Release();
}

const apCFG_SAVE_ENTRY *apCFG_HEADER::FindSaveEntry(const char *key) const {
  int32_t at = FindKey(saveMap, key ? key : "");
  if (at >= 0) return &saveMap[at];
  at = FindKey(userSaveMap, key ? key : "");
  return at >= 0 ? &userSaveMap[at] : nullptr;
}

// ---------------------------------------------------------------------------
// Console-set paths
// ---------------------------------------------------------------------------

void apCFG_HEADER::AddConsoleSetPath(const char *path) {
  if (!HasConsoleSetPath(path)) consoleSetPaths.Add(dsSTRING(path));
}

void apCFG_HEADER::RemoveConsoleSetPath(const char *path) {
  for (int32_t i = 0; i < consoleSetPaths.Length(); ++i) {
    if (consoleSetPaths[i] == (path ? path : "")) {
      consoleSetPaths.RemoveAtFast(i);
      return;
    }
  }
}

bool apCFG_HEADER::HasConsoleSetPath(const char *path) const {
  for (const dsSTRING &p : consoleSetPaths)
    if (p == (path ? path : "")) return true;
  return false;
}

void apCFG_HEADER::RemoveConsoleSetPaths(dsJSON &document) const {
  dsARRAY<dsSTRING> pieces;
  for (const dsSTRING &path : consoleSetPaths) {
    if (!apCfgSplitPath(path.CStr(), pieces) || pieces.IsEmpty()) continue;
    dsJSON cur = document;
    for (int32_t i = 0; i + 1 < pieces.Length() && !cur.IsNull(); ++i) cur = cur.Get(pieces[i].CStr());
    cur.Remove(pieces.Back().CStr());
  }
}

// ---------------------------------------------------------------------------
// Storage calls
// ---------------------------------------------------------------------------

void apCFG_HEADER::StorageSave(const char *key, const dsJSON &document, bool flag) {
  if (!storage) {
    apLOG(apLOG_LEVEL_ERROR, "cfg", "No profile storage: the settings of '%s' are not saved", key ? key : "");
    return;
  }
  storage->Save(key, document, flag);
}

dsJSON apCFG_HEADER::StorageLoad(const char *key) {
  dsJSON out;
  if (!storage) {
    apLOG(apLOG_LEVEL_ERROR, "cfg", "No profile storage: the settings of '%s' are not loaded", key ? key : "");
    return out;
  }
  storage->Load(out, key);
  return out;
}

// ---------------------------------------------------------------------------
// Sections
// ---------------------------------------------------------------------------

dsJSON apCFG_HEADER::BuildSection(const apCONFIG &config, const char *sectionPath) const {
  dsARRAY<dsSTRING> pieces;
  if (!apCfgSplitPath(sectionPath, pieces)) return dsJSON();
  dsJSON base = baseline;
  dsJSON live = config.tree;
  for (const dsSTRING &piece : pieces) {
    base = base.GetKind() == dsJSON_OBJECT ? base.Get(piece.CStr()) : dsJSON();
    live = live.GetKind() == dsJSON_OBJECT ? live.Get(piece.CStr()) : dsJSON();
  }
  if (live.IsNull() || live.GetKind() == dsJSON_NULL) return dsJSON();
  dsJSON result = dsJSON::Diff(live, base);
  if (result.IsNull()) return dsJSON();
  for (int32_t i = pieces.Length() - 1; i >= 0; --i) {
    dsJSON wrap = dsJSON::MakeObject();
    wrap.Set(pieces[i].CStr(), result);
    result = static_cast<dsJSON &&>(wrap);
  }
  RemoveConsoleSetPaths(result);
  // The store launcher's credentials pass only into the running settings;
  // they must never reach the user's saved files.
  apCfgStripSecrets(result);
  if (result.Size() == 0) return dsJSON();
  return result;
}

bool apCfgMergeSection(const dsJSON &stored) {
  apCONFIG *config = apGetConfig();
  if (!config) return false;
  dsJSON version = stored.Get("cfg_version");
  int32_t v = version.GetKind() == dsJSON_INT ? int32_t(version.GetInt()) : 0;
  if (v != config->cfgVersion) return false;
  dsJSON::Merge(config->tree, stored);
  return true;
}

void apCFG_HEADER::LoadSection(apCONFIG &config, const apCFG_SAVE_ENTRY &entry) {
  // Earlier changes to the section are dropped first, so a stored section
  // that is ignored leaves the document's values, not stale ones.
  dsJSON original = baseline.Get(entry.section.CStr());
  if (!original.IsNull() && config.tree.GetKind() == dsJSON_OBJECT)
    config.tree.Set(entry.section.CStr(), original.DeepCopy());
  dsJSON stored = StorageLoad(entry.key.CStr());
  if (stored.IsNull() || stored.GetKind() == dsJSON_NULL || stored.Size() == 0) return;
  apCfgMergeSection(stored);
}

bool apCfgSaveSection(apCONFIG *config, const char *saveKey, bool flag) {
  if (!config) return false;
  const apCFG_SAVE_ENTRY *entry = config->header.FindSaveEntry(saveKey);
  if (!entry) return false;
  dsJSON result = config->header.BuildSection(*config, entry->section.CStr());
  if (!result.IsNull() && result.GetKind() != dsJSON_NULL)
    result.Set("cfg_version", dsJSON::MakeInt(config->cfgVersion));
  config->header.StorageSave(saveKey, result, flag);
  return true;
}

void apCfgLoadSectionsNoApply(const char *saveKey) {
  apCONFIG *config = apGetConfig();
  if (!config) return;
  const char *key = saveKey ? saveKey : "";
  apCFG_HEADER &header = config->header;
  for (int32_t i = 0; i < header.saveMap.Length(); ++i)
    if (!key[0] || header.saveMap[i].key == key) header.LoadSection(*config, header.saveMap[i]);
  for (int32_t i = 0; i < header.userSaveMap.Length(); ++i)
    if (key[0] && header.userSaveMap[i].key == key) header.LoadSection(*config, header.userSaveMap[i]);
}

void apCfgLoadSections(const char *saveKey) {
  apCfgLoadSectionsNoApply(saveKey);
  apCfgVarsApply();
}
