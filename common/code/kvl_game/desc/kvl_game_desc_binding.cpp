// Description bindings of new script objects: the initialiser of objects made
// from a description and the default-description callables of classes.
#include "kvl_game/desc/kvl_game_desc_binding.h"

#include <typeinfo>

#include "common/ap/log/ap_log.h"
#include "engine/resources/desc/core/ds_prop_desc.h"
#include "engine/resources/desc/table/res_desc_table.h"
#include "kvl/host/kvl_brands.h"
#include "kvl/runtime/kvl_class.h"
#include "kvl/runtime/kvl_object.h"
#include "kvl_game/binding/kvl_game_desc_holder.h"
#include "kvl_game/desc/kvl_game_binary_class_table.h"
#include "kvl_game/desc/kvl_game_desc_object.h"

namespace {

// The named description of a class: its name, and the description once a
// lookup found it. Shared by the copies of its callable.
struct NAMED_DESC {
  int32_t refCount = 1;
  dsSTRING name;
  apREF_PTR<gsDESC_OBJECT> cached;
  void AddRef() { ++refCount; }
  void Release() {
    if (--refCount == 0) delete this;
  }
};

// A host that keeps a description gets the one its object is made from,
// before the values are applied, so the description hook already sees it.
// A plain script-bound description carries nothing a native host reads
// (and a host of a kind of its own would refuse it with an error); only
// descriptions of a native kind of their own are handed over.
void AttachToHost(gsDESC_OBJECT *desc, kvlOBJECT *object) {
  if (typeid(*desc) == typeid(gsDESC_OBJECT)) return;
  if (!desc->GetScriptClass() || !kvlClassIsKindOf(object->GetClass(), desc->GetScriptClass())) return;
  kvlDESC_HOLDER *holder = kvlDescHolderOf(object);
  if (!holder) return;
  desc->AddRef();
  holder->AttachDescRef(desc);
}

bool Apply(gsDESC_OBJECT *desc, kvlOBJECT *object) {
  if (!desc || !object) return false;
  AttachToHost(desc, object);
  return desc->ApplyToObject(kvlObjRefMake(object));
}

gsDESC_OBJECT *LookUp(const char *name) {
  dsPROP_DESC *record = kvlFindKvoDesc(name);
  dsDESC *desc = record ? record->GetDefault() : nullptr;
  if (!desc || !desc->IsKindOf("object")) return nullptr;
  return static_cast<gsDESC_OBJECT *>(desc);
}

void BrandBecomesDefault(kvlCLASS *cls, const char *brandName) { kvlClassSetDefaultDescName(cls, brandName); }

// The class table of the binary description load in progress: read from the
// head of the file, installed while the descriptions are read.
gsKVL_BINARY_CLASS_TABLE &LoadTable() {
  static gsKVL_BINARY_CLASS_TABLE table;
  return table;
}

bool ReadClassTable(apSTREAM &stream) {
  gsKVL_BINARY_CLASS_TABLE &table = LoadTable();
  table.Clear();
  if (!table.Read(stream)) return false;
  gsKvlInstallBinaryClassTable(&table);
  return true;
}

void BinaryLoadEnded() {
  gsKvlInstallBinaryClassTable(nullptr);
  LoadTable().Clear();
  kvlPendingObjectMembersResolve();
}

}  // namespace

kvlCREATE_HOOK gsKvlDescBindingInitialiser(gsDESC_OBJECT *desc) {
  apREF_PTR<gsDESC_OBJECT> held(desc);
  return [held](kvlOBJECT *object) {
    Apply(held.Get(), object);
    object->GetClass()->RunNativeCreateHooks(object, false);
    return false;
  };
}

kvlCREATE_HOOK gsKvlDescBindingCallable(gsDESC_OBJECT *desc) {
  apREF_PTR<gsDESC_OBJECT> held(desc);
  return [held](kvlOBJECT *object) { return Apply(held.Get(), object); };
}

kvlCREATE_HOOK gsKvlNamedDescCallable(const char *name) {
  apREF_PTR<NAMED_DESC> record = apREF_PTR<NAMED_DESC>::Adopt(new NAMED_DESC());
  record->name = name ? name : "";
  return [record](kvlOBJECT *object) {
    if (!record->cached) record->cached = LookUp(record->name.CStr());
    return Apply(record->cached.Get(), object);
  };
}

void kvlClassSetDefaultDesc(kvlCLASS *cls, gsDESC_OBJECT *desc) {
  if (cls && desc) cls->SetDefaultDesc(gsKvlDescBindingCallable(desc));
}

bool kvlClassSetDefaultDescIfNone(kvlCLASS *cls, gsDESC_OBJECT *desc) {
  return cls && desc && !cls->HasDefaultDesc() && cls->SetDefaultDescIfNone(gsKvlDescBindingCallable(desc));
}

bool kvlClassSetDefaultDescName(kvlCLASS *cls, const char *name) {
  return cls && name && *name && !cls->HasDefaultDesc() && cls->SetDefaultDescIfNone(gsKvlNamedDescCallable(name));
}

void gsKvlDescBindingHooksInstall() {
  kvlSetClassBrandHook(BrandBecomesDefault);
  resDescSetBindingBlockReader(ReadClassTable);
  resDescSetBinaryLoadEndHook(BinaryLoadEnded);
}

void gsKvlDescBindingHooksRemove() {
  kvlSetClassBrandHook(nullptr);
  resDescSetBindingBlockReader(nullptr);
  resDescSetBinaryLoadEndHook(nullptr);
}
