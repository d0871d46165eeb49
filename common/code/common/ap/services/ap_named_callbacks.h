// apNAMED_CALLBACKS: a list of named callbacks that publishes a plain
// {count, pointer} view of itself for readers that only walk it.
#pragma once

#include <cstdint>

#include "common/ds/ds_array.h"
#include "common/ds/ds_callable.h"
#include "common/ds/ds_strid.h"

template <typename SIGNATURE> struct apNAMED_CALLBACKS {
  struct ENTRY {
    dsSTRID key;
    dsCALLABLE<SIGNATURE> callable;
  };

  // The published view: the storage after the last addition. Not locked:
  // readers must not run while an entry is added.
  int32_t publishedCount = 0;
  const ENTRY *publishedEntries = nullptr;
  dsARRAY<ENTRY> entries;

  void Add(dsSTRID key, const dsCALLABLE<SIGNATURE> &callable) {
    entries.Add(ENTRY{key, callable});
    publishedCount = entries.Length();
    publishedEntries = entries.Begin();
  }
};
