// The interpreter's value map and the class-ancestry walks.
#include "kvl/runtime/values/kvl_val_map.h"

#include "kvl/runtime/kvl_class.h"

void kvlVAL_MAP::Set(const dsSTRING &key, const kvlVAL &value) {
  kvlVAL &stored = map.FindOrAdd(key).node->value;
  if (&stored != &value) stored = value;
}

kvlVAL *kvlVAL_MAP::Find(const dsSTRING &key, kvlVAL *fallback) const {
  kvlVAL *stored = map.FindValue(key);
  return stored ? stored : fallback;
}

void kvlClassCollectAncestry(const kvlCLASS *cls, dsARRAY<const kvlCLASS *> &out) {
  if (!cls) return;
  // Root first: collect upwards, then reverse the new part.
  const int32_t start = out.Length();
  for (const kvlCLASS *c = cls; c; c = c->GetParent()) out.Add(c);
  for (int32_t i = start, j = out.Length() - 1; i < j; ++i, --j) {
    const kvlCLASS *t = out[i];
    out[i] = out[j];
    out[j] = t;
  }
}

bool kvlClassDiffersFromAncestry(const kvlCLASS *cls, const dsARRAY<const kvlCLASS *> &chain, int32_t &index) {
  if (!cls) return false;
  if (kvlClassDiffersFromAncestry(cls->GetParent(), chain, index)) return true;
  if (index < 0 || index >= chain.Length() || chain[index] != cls) return true;
  ++index;
  return false;
}
