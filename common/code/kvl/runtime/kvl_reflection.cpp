// Reflection of types and fields, and the native records of the reflection
// classes.
#include "kvl/runtime/kvl_reflection.h"

#include <cstring>
#include <new>

#include "common/ds/ds_name_hash.h"
#include "common/ds/ds_weak_ref.h"
#include "kvl/runtime/kvl_class.h"
#include "kvl/runtime/kvl_error.h"
#include "kvl/runtime/kvl_system.h"

namespace {

// The loaded reflection classes; empty until the library loads them and
// again once they are destroyed.
dsWEAK_PTR<kvlCLASS> g_typeInfoClass;
dsWEAK_PTR<kvlCLASS> g_fieldInfoClass;
dsWEAK_PTR<kvlCLASS> g_fieldIteratorClass;

// A new object of a reflection class with its record; null when the class
// is not loaded.
template <typename RECORD>
RECORD *MakeObject(const dsWEAK_PTR<kvlCLASS> &holder, kvlOBJ_REF &out) {
  kvlCLASS *cls = holder.Get();
  kvlSYSTEM *system = cls ? cls->GetSystem() : nullptr;
  if (!system || system->MakeObj(system->GetMainContext(), cls, out)) return nullptr;
  RECORD *record = kvlGetNative<RECORD>(out.Get());
  if (!record) out.Reset();
  return record;
}

const kvlCLASS *ClassOf(const kvlTYPE_INFO &type) {
  return type.GetKind() == kvlTYPE_CLASS ? type.GetClass() : nullptr;
}

// The member index of the n-th kind-5 member, -1 when there are fewer.
int32_t NthField(const kvlCLASS *cls, int32_t n) {
  for (int32_t i = 0; cls && i < cls->GetMemberCount(); ++i)
    if (cls->IsSlotVar(i) && n-- == 0) return i;
  return -1;
}

kvlOBJ_REF FieldObject(const kvlTYPE_REF &type, const char *name) {
  kvlOBJ_REF out;
  if (kvlFIELD_INFO *f = MakeObject<kvlFIELD_INFO>(g_fieldInfoClass, out)) kvlReflMakeFieldRecord(*f, type, name, -1);
  return out;
}

template <typename RECORD>
void InstallRecord(kvlCLASS &cls, dsWEAK_PTR<kvlCLASS> &holder) {
  holder.Set(&cls);
  cls.SetNativeHooks(
      [](kvlCONTEXT *, kvlOBJECT *object) {
        ::new (object->GetHostBlock()) RECORD();
        return false;
      },
      []() { return uint32_t(sizeof(RECORD)); }, []() { return uint32_t(alignof(RECORD)); });
  cls.SetCreateHook([](kvlOBJECT *) { return false; });
  kvlReflBindMembers(cls);
}

}  // namespace

void kvlReflMakeFieldRecord(kvlFIELD_INFO &out, const kvlTYPE_REF &type, const char *name, int32_t length) {
  if (!name) name = "";
  if (length < 0) length = int32_t(std::strlen(name));
  out.type = type;
  out.name = dsSTRING(dsSTRING_REF(name, length));
  out.nameHash = kvlNameHash(out.name.CStr());
}

int32_t kvlReflFieldCount(const kvlTYPE_INFO &type) {
  const kvlCLASS *cls = ClassOf(type);
  return cls ? cls->GetSlotCount() : 0;
}

int32_t kvlFieldIteratorNext(kvlFIELD_ITERATOR &it) {
  const int32_t count = it.cls ? it.cls->GetMemberCount() : 0;
  int32_t i = it.index + 1;
  while (i < count && !it.cls->IsSlotVar(i)) ++i;
  it.index = i < count ? i : count;
  return it.index;
}

bool kvlFieldIteratorIsDone(const kvlFIELD_ITERATOR &it) {
  return !(it.cls && it.index >= 0 && it.index < it.cls->GetMemberCount() && it.cls->IsMember(it.index));
}

bool kvlFieldGetValue(const kvlFIELD_INFO &field, const kvlOBJ_REF &object, kvlVAL &out) {
  if (object.IsDead()) return kvlReportRuntimeError("null object");
  const kvlOBJ_REF keep = object;
  return keep->GetVarByHash(field.nameHash, out);
}

bool kvlFieldSetValue(const kvlFIELD_INFO &field, const kvlOBJ_REF &object, const kvlVAL &value) {
  if (object.IsDead()) return kvlReportRuntimeError("null object");
  const kvlOBJ_REF keep = object;
  return keep->SetVarByHash(field.nameHash, value);
}

kvlOBJ_REF kvlReflTypeInfoOf(const kvlTYPE_REF &type) {
  kvlOBJ_REF out;
  if (kvlREFL_TYPE_INFO *t = MakeObject<kvlREFL_TYPE_INFO>(g_typeInfoClass, out)) t->type = type;
  return out;
}

kvlOBJ_REF kvlReflFieldInfoAt(const kvlFIELD_ITERATOR &it) {
  if (!it.cls || !it.cls->IsMember(it.index)) return kvlOBJ_REF();
  kvlOBJ_REF out;
  if (kvlFIELD_INFO *f = MakeObject<kvlFIELD_INFO>(g_fieldInfoClass, out)) {
    const kvlTYPE_REF fieldType = kvlTYPE_REF::Create(it.cls->GetMemberType(it.index));
    kvlReflMakeFieldRecord(*f, fieldType, it.cls->GetMemberName(it.index), -1);
  }
  return out;
}

kvlOBJ_REF kvlReflFieldByIndex(const kvlTYPE_REF &type, int32_t n) {
  const kvlCLASS *cls = type.Get() ? ClassOf(*type.Get()) : nullptr;
  const int32_t index = n >= 0 ? NthField(cls, n) : -1;
  if (index < 0) return kvlOBJ_REF();
  return FieldObject(type, cls->GetMemberName(index));
}

kvlOBJ_REF kvlReflFieldByName(const kvlTYPE_REF &type, const char *name) {
  const kvlCLASS *cls = type.Get() ? ClassOf(*type.Get()) : nullptr;
  const int32_t index = cls ? cls->FindMemberByName(name ? name : "") : -1;
  if (!cls || !cls->IsSlotVar(index)) return kvlOBJ_REF();
  return FieldObject(type, name);
}

kvlOBJ_REF kvlReflFieldsOf(const kvlTYPE_INFO &type) {
  kvlOBJ_REF out;
  if (kvlFIELD_ITERATOR *it = MakeObject<kvlFIELD_ITERATOR>(g_fieldIteratorClass, out)) {
    it->cls = ClassOf(type);
    it->index = -1;
    if (it->cls) kvlFieldIteratorNext(*it);
  }
  return out;
}

kvlOBJ_REF kvlTypeInfoObjectByName(kvlCONTEXT *, const char *name, int32_t length) {
  kvlSYSTEM *system = kvlGetSystem();
  if (!system || !name) return kvlOBJ_REF();
  const dsSTRING text(length < 0 ? dsSTRING_REF(name) : dsSTRING_REF(name, length));
  const uint32_t hash = kvlNameHash(text.CStr());
  if (kvlCLASS *cls = *system->FindClassByHash(hash)) {
    kvlTYPE_INFO t;
    t.InitClass(cls);
    return kvlReflTypeInfoOf(kvlTYPE_REF::Create(t));
  }
  const kvlTYPE_INFO &builtin = system->FindBuiltinType(hash);
  if (builtin.GetKind() != kvlTYPE_UNKNOWN) return kvlReflTypeInfoOf(kvlTYPE_REF::Create(builtin));
  return kvlOBJ_REF();
}

void kvlReflRegister(kvlSYSTEM &system) {
  system.AddClassLoadedCallback(kvlREFL_TYPE_INFO_HASH,
                                [](kvlCLASS &cls) { InstallRecord<kvlREFL_TYPE_INFO>(cls, g_typeInfoClass); });
  system.AddClassLoadedCallback(kvlREFL_FIELD_INFO_HASH,
                                [](kvlCLASS &cls) { InstallRecord<kvlFIELD_INFO>(cls, g_fieldInfoClass); });
  system.AddClassLoadedCallback(kvlREFL_FIELD_ITERATOR_HASH,
                                [](kvlCLASS &cls) { InstallRecord<kvlFIELD_ITERATOR>(cls, g_fieldIteratorClass); });
}
