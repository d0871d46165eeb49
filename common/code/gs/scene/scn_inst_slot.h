// The extension table of a scene instance's slot: up to four objects that
// other modules (water, effects) hang on an instance, each under its type
// index. Modules above the scene find their own extension by that index.
#pragma once

#include <cstdint>

struct scnINST_EXTENSION {
  int32_t typeIndex = -1;
  void *object = nullptr;
};

// Installed by the water module at start-up: stores the water extension type
// index in out and returns it. The scene cannot reach the water module.
typedef int32_t &(*scnWATER_EXT_TYPE_INDEX_FN)(int32_t &out);
void scnSetWaterExtTypeIndexHook(scnWATER_EXT_TYPE_INDEX_FN fn);

/*
  scnINST_SLOT: one entry of an instance's slot table. used counts the
  entries in use from the front; a count outside 0..4 is read as the nearest
  bound, never past the table.
*/
struct scnINST_SLOT {
  static constexpr int32_t kMaxExtensions = 4;

  scnINST_EXTENSION extensions[kMaxExtensions];
  int32_t used = 0;

  // The object of the first entry of this type, null when none.
  void *FindExtension(int32_t typeIndex) const;
  // The water extension, null when none or when no water module is installed.
  void *FindWaterExtension() const;
};
