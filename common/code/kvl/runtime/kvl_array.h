// Script arrays: kvlARRAY, the native part of every object of the built-in
// `array` class (a vector of kvlVAL elements and a count of live iterators),
// and the operations engine bindings use to build and read arrays.
#pragma once

#include <cstdint>

#include "common/ds/ds_array.h"
#include "kvl/runtime/kvl_object.h"
#include "kvl/runtime/kvl_value.h"

/*
 * kvlARRAY
 *
 * Elements are stored inline; the element type is not here but the owning
 * object's generic argument, and elements are not tested against it when
 * stored. The record operations do not test the iterator count: their
 * callers do (CheckNotIterating). Destroying the record releases every
 * element.
 */
class kvlARRAY : public kvlNATIVE_HOST {
public:
  explicit kvlARRAY(kvlOBJECT *ownerObject) : owner(ownerObject) {}
  ~kvlARRAY() override = default;
  int32_t GetExtraMemory() const override;

  // Reading
  int32_t Count() const { return values.Length(); }
  int32_t Capacity() const { return values.Capacity(); }
  kvlVAL *At(int32_t index) { return &values[index]; }
  // The owning object's element type (null reference when none was set).
  const kvlTYPE_REF &GetElementType() const;
  kvlOBJECT *GetOwner() const { return owner; }
  int32_t IndexOf(const kvlVAL &value) const;
  bool Contains(const kvlVAL &value) const { return IndexOf(value) != -1; }

  // Changing (no checks)
  // Appends the value, leaving the source invalid.
  void PushBack(kvlVAL &value);
  // Appends a copy.
  void Append(const kvlVAL &value);
  void SetAt(int32_t index, const kvlVAL &value);
  void PopBack();
  void RemoveRange(int32_t index, int32_t count);
  void Clear();

  // Checked access (true when an error was raised)
  bool Get(int32_t index, kvlVAL &out) const;
  bool Set(int32_t index, const kvlVAL &value);
  // "can't modify collection while iterating" while an iterator is alive.
  bool CheckNotIterating() const;
  int32_t iterators = 0;

private:
  kvlOBJECT *owner;  // the record lives inside it, so it cannot outlive it
  dsARRAY<kvlVAL> values;
};

// A new array object of the element type (through kvlSYSTEM::MakeObj on the
// current system's main context); null when the system has no array class.
kvlOBJ_REF kvlArrayCreate(const kvlTYPE_REF &elementType);
kvlOBJ_REF kvlArrayCreateOfType(const kvlTYPE_INFO &elementType);
// The record of an array object, null for anything else.
kvlARRAY *kvlArrayFromRef(const kvlOBJ_REF &ref);
// Installs the array class's native hooks (the script system's start).
void kvlArrayInstallHooks(kvlCLASS &arrayClass);
// The element's address; no check.
inline kvlVAL *kvlArrayAt(kvlARRAY *array, int32_t index) { return array->At(index); }
