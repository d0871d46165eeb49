// A source of files for the file-name search: it lists what it can deliver
// as records and opens one of its records as a stream.
#pragma once

#include <cstdint>

#include "common/ds/ds_array.h"
#include "common/ds/ds_string.h"

class apSTREAM;

// One file a plugin can deliver.
struct fnmFILE_RECORD {
  dsSTRING name;    // without folder
  dsSTRING folder;  // up to and including the last separator (folder plugins end it with '\')
  int64_t value = 0;  // the plugin's own datum, handed back to Open

  // Template folder clean-up (the record's folder is the template folder).
  // Empty: the listing holds nothing but "." and ".."; a folder that cannot
  // be listed is not empty.
  bool IsFolderEmpty() const;
  // Warns that the folder is removed, then removes it; false (reported by
  // the OS layer) when the removal fails.
  bool DeleteEmptyFolder() const;
};

// The same two on a folder path.
bool fnmIsFolderEmpty(const dsSTRING_REF &folder);
bool fnmDeleteEmptyFolder(const dsSTRING_REF &folder);

/*
  fnmPlugin: owned by whoever made it, and kept alive while it is registered
  with a search. The search calls Scan under its exclusive lock and Open
  under its shared lock, so neither may call back into a rescan.
*/
class fnmPlugin {
public:
  virtual ~fnmPlugin() = default;
  // A new reference to a stream at the start of the file, or null when it
  // cannot be opened. record is one of this plugin's records as cached.
  virtual apSTREAM *Open(const fnmFILE_RECORD &record) = 0;
  // Appends one record per deliverable file; recursive asks for sub-folders
  // where the source has any.
  virtual void Scan(dsARRAY<fnmFILE_RECORD> &records, bool recursive) = 0;
};
