// The folder scan plugin: delivers every file of chosen folders on disk to
// the file-name search, and opens a found file as a file stream.
#pragma once

#include <cstdint>

#include "common/ds/ds_array.h"
#include "common/ds/ds_string.h"
#include "engine/fio/search/fnm_plugin.h"

class fnmSEARCH;

// Folders deeper than this below a root are not walked: links are followed,
// and a link to a parent folder would otherwise nest without end.
constexpr int32_t fnmFOLDER_SCAN_MAX_DEPTH = 64;

/*
  fnmFOLDER_FILTER: takes over chosen folders during a walk, recording
  something else for them instead of their files.
*/
class fnmFOLDER_FILTER {
public:
  virtual ~fnmFOLDER_FILTER() = default;
  // Once at the start of every scan, before any folder is listed.
  virtual void OnScanStart(dsARRAY<fnmFILE_RECORD> &records, bool recursive) = 0;
  // For every folder before it is listed, as the walk received it. counter
  // is the scan's running record number, which the filter may advance.
  // True: the filter dealt with the folder; it is neither listed nor
  // descended.
  virtual bool HandleFolder(const dsSTRING &folder, dsARRAY<fnmFILE_RECORD> &records, int64_t &counter) = 0;
};

/*
  fnmFOLDER_PLUGIN: its roots as given (relative to the working folder,
  absolute, or ".\" for the executable's folder) and an optional filter it
  owns. Records carry the canonical folder ('\' separators, single, with a
  trailing '\') and the running number of the file in its scan.
*/
class fnmFOLDER_PLUGIN : public fnmPlugin {
public:
  fnmFOLDER_PLUGIN() = default;
  // Takes ownership of filter.
  explicit fnmFOLDER_PLUGIN(fnmFOLDER_FILTER *filter) : filter_(filter) {}
  ~fnmFOLDER_PLUGIN() override;
  fnmFOLDER_PLUGIN(const fnmFOLDER_PLUGIN &) = delete;
  fnmFOLDER_PLUGIN &operator=(const fnmFOLDER_PLUGIN &) = delete;

  // Replaces the roots and rescans this plugin, which must be registered
  // with search (null: the process-wide one).
  void SetRootsAndScan(const dsARRAY<dsSTRING> &roots, bool recursive, bool clear, fnmSEARCH *search = nullptr);
  const dsARRAY<dsSTRING> &Roots() const { return roots_; }
  fnmFOLDER_FILTER *Filter() const { return filter_; }

  apSTREAM *Open(const fnmFILE_RECORD &record) override;
  void Scan(dsARRAY<fnmFILE_RECORD> &records, bool recursive) override;

private:
  void Walk(const dsSTRING &folder, dsARRAY<fnmFILE_RECORD> &records, int64_t &counter, bool recursive,
            int32_t depth);

  dsARRAY<dsSTRING> roots_;
  fnmFOLDER_FILTER *filter_ = nullptr;
};

// The priority every folder plugin registers with.
int32_t fnmFolderPluginPriority();

// The canonical form of a scanned folder: empty becomes ".", a leading ".\"
// or "./" becomes the executable's folder, '/' becomes '\', doubled
// separators collapse, and a trailing '\' is added.
dsSTRING fnmCanonicalFolder(const dsSTRING_REF &folder);
