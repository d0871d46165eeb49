// The cfg_header record of the registry: the baseline copy of the applied
// document, the save maps that tie save keys to sections, the profile storage
// and the paths last set from the console. It lets the user's changes be saved
// per section (only what differs from the document) and loaded back.
#pragma once

#include <cstdint>

#include "common/ap/config/ap_cfg_storage.h"
#include "common/ds/ds_json.h"
#include "common/ds/ds_array.h"
#include "common/ds/ds_string.h"

class apCONFIG;

// One save map entry: a save key and the section it saves.
struct apCFG_SAVE_ENTRY {
  dsSTRING key;
  dsSTRING section;
};

/*
 * apCFG_HEADER
 *
 * Rebuilt at every apply from the document's "cfg_header" section. The maps
 * are sorted by key in byte order with unique keys and only grow across
 * applies. consoleSetPaths keeps no order: a removal moves the last entry into
 * the freed place.
 */
class apCFG_HEADER {
public:
  apCFG_HEADER() = default;
  ~apCFG_HEADER();
  apCFG_HEADER(const apCFG_HEADER &) = delete;
  apCFG_HEADER &operator=(const apCFG_HEADER &) = delete;

  // Building
  // Takes the baseline and the save maps from document and the storage
  // (a reference is taken; null means the default storage).
  void Read(const dsJSON &document, apCFG_STORAGE *newStorage);
  void Clear();

  // Sections
  // The members of the section that differ from the baseline, wrapped in the
  // section's objects, without the console-set paths; empty when nothing is left.
  dsJSON BuildSection(const apCONFIG &config, const char *sectionPath) const;
  // Resets the section to the baseline, then merges the stored section when
  // its "cfg_version" matches the registry's.
  void LoadSection(apCONFIG &config, const apCFG_SAVE_ENTRY &entry);
  const apCFG_SAVE_ENTRY *FindSaveEntry(const char *key) const;

  // Console-set paths
  void AddConsoleSetPath(const char *path);
  void RemoveConsoleSetPath(const char *path);
  bool HasConsoleSetPath(const char *path) const;
  // Removes every console-set path from document (whose root is the tree's root).
  void RemoveConsoleSetPaths(dsJSON &document) const;

  // Storage calls with an empty tag list
  void StorageSave(const char *key, const dsJSON &document, bool flag);
  dsJSON StorageLoad(const char *key);

  dsJSON baseline;
  dsARRAY<apCFG_SAVE_ENTRY> saveMap;
  dsARRAY<apCFG_SAVE_ENTRY> userSaveMap;
  apCFG_STORAGE *storage = nullptr;
  dsARRAY<dsSTRING> consoleSetPaths;
};

// Saves the section of save key through the registry's storage: only what
// differs from the loaded document, with "cfg_version". A key neither map
// holds does nothing (false).
bool apCfgSaveSection(apCONFIG *config, const char *saveKey, bool flag);
// Loads the sections of a save key (every saveMap entry for an empty key, a
// userSaveMap entry only for its own key), then lets every variable re-read.
void apCfgLoadSections(const char *saveKey);
// The same without the variables' re-read (the start-up's first load).
void apCfgLoadSectionsNoApply(const char *saveKey);
// Merges a stored section document into the tree when its "cfg_version"
// equals the registry's; false when it was ignored.
bool apCfgMergeSection(const dsJSON &stored);
