// Script arrays: the kvlARRAY record operations, the array class's native
// hooks and the makers engine bindings use.
#include "kvl/runtime/kvl_array.h"

#include <new>

#include "kvl/runtime/kvl_class.h"
#include "kvl/runtime/kvl_error.h"
#include "kvl/runtime/kvl_system.h"

int32_t kvlARRAY::GetExtraMemory() const {
  int32_t bytes = values.Capacity() * int32_t(sizeof(kvlVAL));
  for (const kvlVAL &v : values)
    if (v.GetTag() == kvlVAL_STRING) bytes += v.GetString().GetHeapSize();
  return bytes;
}

const kvlTYPE_REF &kvlARRAY::GetElementType() const { return owner->GetElementType(); }

int32_t kvlARRAY::IndexOf(const kvlVAL &value) const {
  for (int32_t i = 0; i < values.Length(); ++i)
    if (kvlVAL::Equal(values[i], value)) return i;
  return -1;
}

void kvlARRAY::PushBack(kvlVAL &value) {
  // Taken out first: value may be an element of this array, which the
  // growth below moves.
  kvlVAL taken;
  taken.Swap(value);
  values.Add(kvlVAL()).Swap(taken);
}

void kvlARRAY::Append(const kvlVAL &value) {
  kvlVAL copy(value);  // value may be an element of this array, which the growth moves
  PushBack(copy);
}

void kvlARRAY::SetAt(int32_t index, const kvlVAL &value) { values[index].Assign(value); }

// The record operations leave range checks to their callers; an empty pop or
// a range outside the array still changes nothing rather than writing
// outside the storage.
void kvlARRAY::PopBack() {
  if (!values.IsEmpty()) values.RemoveAt(values.Length() - 1);
}

void kvlARRAY::RemoveRange(int32_t index, int32_t count) {
  if (index < 0 || count <= 0 || index >= values.Length()) return;
  if (count > values.Length() - index) count = values.Length() - index;
  for (int32_t i = 0; i < count; ++i) values.RemoveAt(index);
}

void kvlARRAY::Clear() { values.Clear(); }

bool kvlARRAY::Get(int32_t index, kvlVAL &out) const {
  if (index < 0 || index >= values.Length())
    return kvlReportRuntimeErrorF("index %d is out of range, array length %d", index, values.Length());
  if (&out != &values[index]) out.Assign(values[index]);
  return false;
}

bool kvlARRAY::Set(int32_t index, const kvlVAL &value) {
  if (index < 0 || index >= values.Length())
    return kvlReportRuntimeErrorF("index %d is out of range, array length %d", index, values.Length());
  values[index].Assign(value);
  return false;
}

bool kvlARRAY::CheckNotIterating() const {
  if (iterators > 0) return kvlReportRuntimeError("can't modify collection while iterating");
  return false;
}

void kvlArrayInstallHooks(kvlCLASS &arrayClass) {
  arrayClass.SetNativeHooks(
      [](kvlCONTEXT *, kvlOBJECT *object) {
        ::new (object->GetHostBlock()) kvlARRAY(object);
        return false;
      },
      []() { return uint32_t(sizeof(kvlARRAY)); }, []() { return uint32_t(alignof(kvlARRAY)); });
}

kvlOBJ_REF kvlArrayCreate(const kvlTYPE_REF &elementType) {
  kvlSYSTEM *system = kvlGetSystem();
  kvlOBJ_REF out;
  if (!system || !system->GetArrayClass()) {
    kvlReportRuntimeError("can't create an array: the script system is not started");
    return out;
  }
  if (system->MakeObj(system->GetMainContext(), system->GetArrayClass(), out)) return kvlOBJ_REF();
  out->SetElementType(elementType);
  return out;
}

kvlOBJ_REF kvlArrayCreateOfType(const kvlTYPE_INFO &elementType) {
  return kvlArrayCreate(kvlTYPE_REF::Create(elementType));
}

kvlARRAY *kvlArrayFromRef(const kvlOBJ_REF &ref) {
  kvlSYSTEM *system = kvlGetSystem();
  if (ref.IsDead() || !system || ref->GetClass() != system->GetArrayClass()) return nullptr;
  return static_cast<kvlARRAY *>(ref->GetHost());
}
