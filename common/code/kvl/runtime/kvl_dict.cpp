// Script dictionaries: the kvlDICT record operations, the dict class's
// native hooks and the makers engine bindings use.
#include "kvl/runtime/kvl_dict.h"

#include <new>

#include "kvl/runtime/kvl_array.h"
#include "kvl/runtime/kvl_class.h"
#include "kvl/runtime/kvl_error.h"
#include "kvl/runtime/kvl_system.h"

int32_t kvlDICT::GetExtraMemory() const { return map.BucketCount() * 8 + map.Count() * 64; }

const kvlVAL *kvlDICT::GetOr(const dsSTRING &key, const kvlVAL *fallback) const {
  const kvlVAL *v = map.FindValue(key);
  return v ? v : fallback;
}

void kvlDICT::Set(const dsSTRING &key, const kvlVAL &value) {
  kvlVAL copy(value);  // value may be an entry of this dictionary, which a rehash keeps but Set overwrites
  map.FindOrAdd(key).Value().MoveAssign(copy);
}

void kvlDICT::Insert(const dsSTRING &key, const kvlVAL &value) {
  if (kvlVAL *present = map.FindValue(key)) {
    present->Assign(value);
    return;
  }
  map.FindOrInsertNode(key, value);
}

bool kvlDICT::Remove(const dsSTRING &key) {
  if (!map.FindValue(key)) return false;
  map.Remove(key);
  return true;
}

bool kvlDICT::Get(const dsSTRING &key, kvlVAL &out) const {
  const kvlVAL *v = map.FindValue(key);
  if (!v) return kvlReportRuntimeErrorF("key '%s' is not found in dictionary", key.CStr());
  if (v != &out) out.Assign(*v);
  return false;
}

bool kvlDICT::Add(const dsSTRING &key, const kvlVAL &value) {
  if (map.FindValue(key)) return kvlReportRuntimeErrorF("value with key '%s' already exist in dictionary", key.CStr());
  map.FindOrInsertNode(key, value);
  return false;
}

bool kvlDICT::CheckNotIterating() const {
  if (iterators > 0) return kvlReportRuntimeError("can't modify collection while iterating");
  return false;
}

kvlOBJ_REF kvlDICT::Clone() const {
  kvlOBJ_REF copy = kvlDictCreate(GetElementType());
  kvlDICT *other = kvlDictFromRef(copy);
  if (!other) return kvlOBJ_REF();
  if (map.BucketCount() > 0) other->map.Rehash(map.BucketCount());
  for (MAP::Position p = map.begin(); p; ++p) other->map.AddNew(p.Key(), p.Value());
  return copy;
}

kvlOBJ_REF kvlDICT::Keys() const {
  kvlTYPE_INFO stringType;
  stringType.InitString();
  kvlOBJ_REF keys = kvlArrayCreateOfType(stringType);
  kvlARRAY *array = kvlArrayFromRef(keys);
  if (!array) return kvlOBJ_REF();
  array->Reserve(map.Count());
  for (MAP::Position p = map.begin(); p; ++p) {
    kvlVAL key;
    key.SetString(p.Key().CStr());
    array->PushBack(key);
  }
  return keys;
}

void kvlDictInstallHooks(kvlCLASS &dictClass) {
  dictClass.SetNativeHooks(
      [](kvlCONTEXT *, kvlOBJECT *object) {
        ::new (object->GetHostBlock()) kvlDICT(object);
        return false;
      },
      []() { return uint32_t(sizeof(kvlDICT)); }, []() { return uint32_t(alignof(kvlDICT)); });
}

kvlOBJ_REF kvlDictCreate(const kvlTYPE_REF &valueType) {
  kvlSYSTEM *system = kvlGetSystem();
  kvlOBJ_REF out;
  kvlCLASS *dictClass = system ? system->GetBuiltinClass(kvlSYSTEM::BUILTIN_DICT) : nullptr;
  if (!dictClass) {
    kvlReportRuntimeError("can't create a dict: the script system is not started");
    return out;
  }
  if (system->MakeObj(system->GetMainContext(), dictClass, out)) return kvlOBJ_REF();
  out->SetElementType(valueType);
  return out;
}

kvlOBJ_REF kvlDictCreateOfType(const kvlTYPE_INFO &valueType) { return kvlDictCreate(kvlTYPE_REF::Create(valueType)); }

kvlDICT *kvlDictFromRef(const kvlOBJ_REF &ref) {
  kvlSYSTEM *system = kvlGetSystem();
  if (ref.IsDead() || !system || ref->GetClass() != system->GetBuiltinClass(kvlSYSTEM::BUILTIN_DICT)) return nullptr;
  return static_cast<kvlDICT *>(ref->GetHost());
}

kvlDICT *kvlDictOfSelf(kvlOBJECT *self) {
  kvlDICT *dict = self ? kvlGetNative<kvlDICT>(self) : nullptr;
  if (!dict) kvlReportRuntimeError("null object");
  return dict;
}
