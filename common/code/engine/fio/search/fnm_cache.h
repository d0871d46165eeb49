// The sorted cache the file-name search keeps for one plugin: its records
// and three arrays derived from them, so that every lookup is a bisection.
#pragma once

#include <cstdint>

#include "common/ds/ds_array.h"
#include "common/ds/ds_string.h"
#include "engine/fio/search/fnm_plugin.h"

// One distinct last folder component and the slot in folders it names.
struct fnmFOLDER_NAME {
  int32_t slot;
  dsSTRING name;
};

// A record index with the length of that record's folder.
struct fnmFOLDER_ENTRY {
  int32_t record;
  int32_t folderLength;
};

/*
  fnmCACHE: only records is filled by the plugin; Build derives the rest.
  Comparisons are case-blind (fnm_text.h).
    records     ordered by name, then folder; no two equal in both
    byFolder    one per record, ordered by folder
    folders     one record index per distinct folder, ordered by folder
    folderNames last folder components, ordered, one per distinct component
*/
struct fnmCACHE {
  dsARRAY<int32_t> folders;
  dsARRAY<fnmFOLDER_NAME> folderNames;
  dsARRAY<fnmFOLDER_ENTRY> byFolder;
  dsARRAY<fnmFILE_RECORD> records;
  fnmPlugin *plugin = nullptr;
  int32_t priority = 0;

  // Sorts and de-duplicates records and rebuilds the derived arrays.
  void Build();
  // Empties every array (the records' strings are freed).
  void Clear();

  // Lookups (no allocation)
  // The records named name: [*outFirst, *outEnd).
  void NameRange(const char *name, int32_t nameLength, int32_t *outFirst, int32_t *outEnd) const;
  // The first record of that name whose name matches exactly among those
  // whose folder begins with prefix, else the last such record; -1 when none.
  int32_t FindRecord(const char *name, int32_t nameLength, const char *prefix, int32_t prefixLength) const;
  // The record of that name whose folder equals folder (whole text): the
  // exact-case one when there is one, else the first; -1 when none.
  int32_t FindRecordIn(const char *name, int32_t nameLength, const char *folder, int32_t folderLength) const;
  // Index into folders of the folder equal to folder, or -1.
  int32_t FindFolder(const char *folder, int32_t folderLength) const;
  // Index into folderNames: the first exactly equal entry, else the last
  // equal one ignoring case; -1 when none.
  int32_t FindFolderName(const char *name, int32_t nameLength) const;
  // The positions of byFolder whose folder begins with prefix:
  // [*outFirst, *outLast], empty as {0, -1}.
  void FolderRange(const char *prefix, int32_t prefixLength, int32_t *outFirst, int32_t *outLast) const;
};
