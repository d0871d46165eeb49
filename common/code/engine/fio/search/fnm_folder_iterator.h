// Walks every file below a folder whose name ends with an extension, across
// all plugins of a search: cache by cache in priority order, and within a
// cache in folder order.
#pragma once

#include <cstdint>

#include "common/ds/ds_string.h"
#include "engine/fio/search/fnm_plugin.h"

class fnmSEARCH;

/*
  fnmFOLDER_ITERATOR: takes no lock, so the search must not be rescanned,
  and plugins must not be registered or removed, while one is in use.

    for (fnmFOLDER_ITERATOR it("data\\levels", "lvl"); !it.IsEnd(); it.Next()) ...
*/
class fnmFOLDER_ITERATOR {
public:
  // The folder is normalised and matches as a prefix of record folders;
  // search null means the process-wide one.
  fnmFOLDER_ITERATOR(const dsSTRING &folder, const dsSTRING &extension, const fnmSEARCH *search = nullptr);

  bool IsEnd() const;
  void Next();
  // Folder and name joined (at most 260 characters).
  void GetPath(dsSTRING &out) const;
  const fnmFILE_RECORD &GetRecord() const;
  // Advance without leaving the current cache; true when the position matches.
  bool AdvanceInCache();

private:
  void Seek();
  void Advance();
  bool Matches() const;

  const fnmSEARCH *search_;
  dsSTRING folder_;
  dsSTRING filter_;  // "." + extension
  int32_t cache_ = 0;
  int32_t current_ = 0;
  int32_t last_ = -1;
};
