// The file-name search: finds files by name, by folder and name, or by full
// path across every registered plugin without touching the disk, and opens
// them through the plugin that listed them.
#pragma once

#include <cstdint>
#include <shared_mutex>

#include "common/ds/ds_array.h"
#include "common/ds/ds_string.h"
#include "engine/fio/search/fnm_cache.h"
#include "engine/fio/search/fnm_plugin.h"

class apSTREAM;

// Priorities of the plugin kinds: lower values are asked first, so a packed
// block shadows a loose file of the same folder and name.
constexpr int32_t fnmPRIORITY_CACHE_BLOCK = 20;
constexpr int32_t fnmPRIORITY_LINK_BLOCK = 21;
constexpr int32_t fnmPRIORITY_FOLDER = 30;

/*
  fnmSEARCH: one sorted cache per registered plugin, kept in ascending
  priority (a new plugin goes before those of equal priority). A rescan holds
  the lock exclusively for the whole scan and build; every lookup, and every
  plugin Open a lookup makes, holds it shared. Names compare case-blind;
  found paths keep the case stored in the record. The process-wide object
  comes from fnmGetSearch; tests may make their own.
*/
class fnmSEARCH {
public:
  fnmSEARCH() = default;
  ~fnmSEARCH();
  fnmSEARCH(const fnmSEARCH &) = delete;
  fnmSEARCH &operator=(const fnmSEARCH &) = delete;

  // Plugins: the search never owns or destroys them. Register does not scan.
  void Register(fnmPlugin *plugin, int32_t priority);
  void Unregister(fnmPlugin *plugin);
  bool IsRegistered(fnmPlugin *plugin) const;

  // Scanning. Without clear, earlier records stay: a file removed from the
  // source is still found until a rescan with clear.
  void Rescan(fnmPlugin *plugin, bool recursive, bool clear);
  // Every plugin in priority order.
  void RescanAll(bool recursive, bool clear);

  // Lookups: the first cache in priority order that answers. out is left
  // unchanged when none does.
  bool FindFileByName(const dsSTRING_REF &name, dsSTRING &out) const;
  // folder is normalised ('/' becomes '\') and matches as a prefix: the
  // file may lie in any folder below it.
  bool FindFile(const dsSTRING_REF &folder, const dsSTRING_REF &name, dsSTRING &out) const;
  // A folder whose last component is name; out is its full text.
  bool FindFolderByName(const dsSTRING_REF &name, dsSTRING &out) const;
  // True when a file lies directly in folder (with or without its trailing
  // '\'; '/' is not a separator here).
  bool FolderExists(const dsSTRING_REF &folder) const;
  // The number of records of that name in the first plugin that has any.
  int32_t CountFiles(const dsSTRING_REF &name) const;
  // The stored spelling of a path the search knows: same folder and name
  // ignoring case ('/' or '\' separators). False when no record matches.
  bool ResolveCase(const dsSTRING_REF &path, dsSTRING &out) const;

  // Opening: a new stream reference (the caller releases it) or null. When a
  // plugin cannot open its record, the next plugin is asked.
  apSTREAM *OpenFileByName(const dsSTRING_REF &name) const;
  // folder is a prefix as given: it must already use '\'.
  apSTREAM *OpenFile(const dsSTRING_REF &folder, const dsSTRING_REF &name) const;
  // Only records whose folder equals the path's folder (no sub-folders).
  apSTREAM *OpenFileByPath(const dsSTRING_REF &path) const;

  // The caches, for the folder iterator (which takes no lock).
  int32_t CacheCount() const { return caches_.Length(); }
  const fnmCACHE &CacheAt(int32_t index) const { return *caches_[index]; }

private:
  fnmCACHE *FindCache(fnmPlugin *plugin) const;

  dsARRAY<fnmCACHE *> caches_;
  mutable std::shared_mutex lock_;
};

// The process-wide search, made on first use and kept to the end of the
// process.
fnmSEARCH *fnmGetSearch();

// Shortcuts through the process-wide search.
bool fnmFileExists(const dsSTRING_REF &path);
bool fnmFindFileByName(const dsSTRING_REF &name, dsSTRING &out);
bool fnmFindFile(const dsSTRING_REF &folder, const dsSTRING_REF &name, dsSTRING &out);
bool fnmFolderExists(const dsSTRING_REF &folder);
bool fnmFindFolderByName(const dsSTRING_REF &name, dsSTRING &out);
int32_t fnmCountFiles(const dsSTRING_REF &name);
apSTREAM *fnmOpenFileByName(const dsSTRING_REF &name);
apSTREAM *fnmOpenFile(const dsSTRING_REF &folder, const dsSTRING_REF &name);
apSTREAM *fnmOpenFileByPath(const dsSTRING_REF &path);
// OpenFileByPath, else the path opened on disk for reading.
apSTREAM *fnmOpenFileOrDisk(const dsSTRING_REF &path);
// The file layer's case lookup: when an open of path missed on a
// case-sensitive disk, the spelling the search recorded for it. False when
// the search knows no such file.
bool fnmResolveCase(const dsSTRING_REF &path, dsSTRING &out);
