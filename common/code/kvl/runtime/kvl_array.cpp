// Script arrays: the kvlARRAY record operations, the array class's native
// hooks and the makers engine bindings use.
#include "kvl/runtime/kvl_array.h"

#include <cstring>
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

// dsARRAY::Add re-bases a source inside the storage it grows, so an element
// of this array may be appended to it.
void kvlARRAY::Append(const kvlVAL &value) { values.Add(value); }

void kvlARRAY::SetAt(int32_t index, const kvlVAL &value) { values[index].Assign(value); }

void kvlARRAY::InsertAt(int32_t index, const kvlVAL &value) {
  if (index < 0 || index > values.Length()) return;
  kvlVAL copy(value);  // value may be an element of this array, which the gap moves
  values.Insert(index, kvlVAL()).Swap(copy);
}

void kvlARRAY::PopFront() {
  if (!values.IsEmpty()) values.RemoveAt(0);
}

bool kvlARRAY::Remove(const kvlVAL &value) {
  const int32_t at = IndexOf(value);
  if (at < 0) return false;
  values.RemoveAt(at);
  return true;
}

void kvlARRAY::Resize(int32_t n, const kvlVAL &fill) {
  if (n < 0) return;
  // An empty array takes exactly what is asked; afterwards the growth rule.
  if (values.Capacity() < n && values.IsEmpty()) values.Realloc(n, dsARRAY<kvlVAL>::kElemInfo);
  values.Resize(n, fill);
}

void kvlARRAY::Reserve(int32_t n) {
  if (values.Capacity() < n) values.Realloc(n, dsARRAY<kvlVAL>::kElemInfo);
}

kvlOBJ_REF kvlARRAY::Clone() const {
  kvlOBJ_REF copy = kvlArrayCreate(GetElementType());
  kvlARRAY *other = kvlArrayFromRef(copy);
  if (!other) return kvlOBJ_REF();
  other->Reserve(values.Length());
  for (const kvlVAL &v : values) other->Append(v);
  return copy;
}

// The record operations leave range checks to their callers; an empty pop or
// a range outside the array still changes nothing rather than writing
// outside the storage.
void kvlARRAY::PopBack() {
  if (!values.IsEmpty()) values.RemoveAt(values.Length() - 1);
}

void kvlARRAY::RemoveRange(int32_t index, int32_t count) {
  if (index < 0 || count <= 0 || index >= values.Length()) return;
  if (count > values.Length() - index) count = values.Length() - index;
  for (int32_t i = index; i < index + count; ++i) values[i].Release();
  // The released slots hold tag 0, so closing the gap is a plain byte move.
  kvlVAL *data = values.Begin();
  std::memmove(static_cast<void *>(data + index), data + index + count,
               sizeof(kvlVAL) * size_t(values.Length() - index - count));
  for (int32_t i = values.Length() - count; i < values.Length(); ++i) new (data + i) kvlVAL();
  values.Resize(values.Length() - count);
}

void kvlARRAY::Clear() { values.Clear(); }

bool kvlARRAY::Set(int32_t index, const kvlVAL &value) {
  if (index < 0 || index >= values.Length())
    return kvlReportRuntimeErrorF("index %d is out of range, array length %d", index, values.Length());
  values[index].Assign(value);
  return false;
}

bool kvlARRAY::CheckIndex(int32_t index) const {
  if (index >= 0 && index < values.Length()) return false;
  return kvlReportRuntimeErrorF("index %d is out of range, array length %d", index, values.Length());
}

bool kvlARRAY::CheckInsertIndex(int32_t index) const {
  if (index >= 0 && index <= values.Length()) return false;
  return kvlReportRuntimeErrorF("index %d is out of range, array length %d", index, values.Length());
}

bool kvlARRAY::CheckRange(int32_t index, int32_t count) const {
  if (CheckIndex(index)) return true;
  if (count >= 0 && count <= values.Length() - index) return false;
  return kvlReportRuntimeErrorF("index %d is out of range, array length %d", index + count, values.Length());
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

kvlARRAY *kvlArrayOfSelf(kvlOBJECT *self) {
  kvlARRAY *array = self ? kvlGetNative<kvlARRAY>(self) : nullptr;
  if (!array) kvlReportRuntimeError("null object");
  return array;
}

kvlARRAY *kvlArrayFromRef(const kvlOBJ_REF &ref) {
  kvlSYSTEM *system = kvlGetSystem();
  if (ref.IsDead() || !system || ref->GetClass() != system->GetArrayClass()) return nullptr;
  return static_cast<kvlARRAY *>(ref->GetHost());
}
