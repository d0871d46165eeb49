// Comparison of script object handles, shared by value comparison and the
// natives that compare references.
#pragma once

#include "kvl/runtime/kvl_object.h"

// A handle is empty when it is null or its object's native host has been
// detached (disposed). Two empty handles are equal; a live object equals
// only itself.
inline bool kvlObjectHandleIsEmpty(const kvlOBJECT *object) { return object == nullptr || object->IsDisposed(); }
inline bool kvlObjectHandlesEqual(const kvlOBJECT *a, const kvlOBJECT *b) {
  if (!kvlObjectHandleIsEmpty(a)) return a == b;
  return kvlObjectHandleIsEmpty(b);
}
inline bool kvlObjRefEquals(const kvlOBJ_REF &a, const kvlOBJ_REF &b) { return kvlObjectHandlesEqual(a.Get(), b.Get()); }
