// Record object factories over the script system's object creation.
#include "backend/backend_record_factory.h"

#include <new>

#include "backend/backend_record_stats.h"
#include "kvl/runtime/kvl_runtime.h"

namespace {

// The initialiser copy-constructs the host from the record, which lives for
// the whole (synchronous) creation.
template <typename RECORD>
kvlOBJ_REF &MakeOfClass(kvlOBJ_REF &out, kvlCLASS *cls, const RECORD &record) {
  out.Reset();
  kvlSYSTEM *system = kvlGetSystem();
  // Creation reads the class at once: without one there is nothing to make.
  if (!system || !cls) return out;
  kvlCLASS *held = nullptr;
  kvlClassPtrAssign(held, cls);
  kvlOBJECT_INIT init;
  const RECORD *source = &record;
  init.nativeInit = [source](kvlCONTEXT *, kvlOBJECT *object) {
    new (object->GetHostBlock()) RECORD(*source);
    object->ChangeFlags(kvlOBJ_HAS_HOST, true);
    return false;
  };
  system->CreateObject(system->GetCurrentContext(), held, init, out);
  kvlClassPtrRelease(held);
  return out;
}

}  // namespace

kvlOBJ_REF &kvlMakeRecordObj(kvlOBJ_REF &out, const backendDATA_CENTER_STAT &record) {
  return MakeOfClass(out, backendDataCenterStatClass().Get(), record);
}

kvlOBJ_REF &kvlMakeRecordObj(kvlOBJ_REF &out, const backendPLAYLIST_STAT &record) {
  return MakeOfClass(out, backendPlaylistStatClass().Get(), record);
}

kvlOBJ_REF &kvlMakeRecordObjOfClass(kvlOBJ_REF &out, kvlCLASS *cls, const backendDATA_CENTER_STAT &record) {
  return MakeOfClass(out, cls, record);
}

kvlOBJ_REF &kvlMakeRecordObjOfClass(kvlOBJ_REF &out, kvlCLASS *cls, const backendPLAYLIST_STAT &record) {
  return MakeOfClass(out, cls, record);
}
