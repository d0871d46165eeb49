// The template folder filter of the folder scan: templates are folders whose
// names end in ".tpl", and the search records each as one entry instead of
// listing its contents. Duplicate template folders (same name, different
// places) are reported; empty duplicates are removed from the disk only when
// the filter's owner asked for it.
#pragma once

#include <cstdint>

#include "common/ds/ds_hash_map.h"
#include "common/ds/ds_string.h"
#include "engine/fio/search/fnm_folder_plugin.h"

/*
  fnmTPL_FOLDER_FILTER: a map from template folder name (exact case) to its
  record in the current scan, emptied at the start of every scan, so
  duplicates are found within one scan only.
*/
class fnmTPL_FOLDER_FILTER : public fnmFOLDER_FILTER {
public:
  // A scan is a read of the disk: with deleteEmptyDuplicates false (the
  // default) no folder is ever removed, and an empty duplicate is only
  // reported.
  explicit fnmTPL_FOLDER_FILTER(bool deleteEmptyDuplicates = false) : deleteEmpty_(deleteEmptyDuplicates) {}

  void OnScanStart(dsARRAY<fnmFILE_RECORD> &records, bool recursive) override;
  bool HandleFolder(const dsSTRING &folder, dsARRAY<fnmFILE_RECORD> &records, int64_t &counter) override;

private:
  // Removes an empty template folder when allowed; true when it is gone.
  bool RemoveEmpty(const dsSTRING &folder);

  dsHASH_MAP<dsSTRING, int32_t> names_;
  bool deleteEmpty_;
};

// A folder plugin of a configured type: "default" (no filter), "ignoreTpl"
// (the template filter); null for any other type. The caller owns it.
fnmFOLDER_PLUGIN *fnmCreateFolderPluginOfType(const dsSTRING_REF &type, bool deleteEmptyTemplateDuplicates = false);
