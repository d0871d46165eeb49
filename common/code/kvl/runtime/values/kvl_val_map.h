// kvlVAL_MAP: the interpreter's map from text keys to script values, and the
// walks of a class's ancestry that the type checks compare.
#pragma once

#include "common/ds/ds_array.h"
#include "common/ds/ds_hash_map.h"
#include "common/ds/ds_string.h"
#include "kvl/runtime/kvl_value.h"

class kvlCLASS;

/*
 * kvlVAL_MAP: values by name. A stored value is released when it is
 * replaced; Find hands out the stored value's address, which stays valid
 * until the key is set again, removed or the map grows.
 */
class kvlVAL_MAP {
public:
  // Stores a copy of value under key (replacing what was there).
  void Set(const dsSTRING &key, const kvlVAL &value);
  // The stored value, or fallback itself when the key is absent.
  kvlVAL *Find(const dsSTRING &key, kvlVAL *fallback) const;
  int32_t Count() const { return map.Count(); }

private:
  dsHASH_MAP<dsSTRING, kvlVAL> map;
};

// The class's chain from its root class down to itself, appended to out.
void kvlClassCollectAncestry(const kvlCLASS *cls, dsARRAY<const kvlCLASS *> &out);
// Walks the class's chain from the root alongside chain (another class's
// ancestry, from kvlClassCollectAncestry) starting at index: true at the
// first class where the two differ (or where chain has run out), false when
// the whole chain of cls matches; index ends past the matching classes.
bool kvlClassDiffersFromAncestry(const kvlCLASS *cls, const dsARRAY<const kvlCLASS *> &chain, int32_t &index);
