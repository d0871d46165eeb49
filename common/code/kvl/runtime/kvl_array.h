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
  void PushFront(const kvlVAL &value) { InsertAt(0, value); }
  // Opens a gap at index (0 to Count) and stores a copy there.
  void InsertAt(int32_t index, const kvlVAL &value);
  void PopBack();
  void PopFront();
  void RemoveRange(int32_t index, int32_t count);
  // Removes the first element equal to the value; false when none is.
  bool Remove(const kvlVAL &value);
  void Clear();
  // Count becomes n: copies of fill are appended, elements past n released.
  // The first growth of an empty array takes exactly n slots.
  void Resize(int32_t n, const kvlVAL &fill);
  // Capacity becomes exactly n when it is below n.
  void Reserve(int32_t n);
  // A new array object of the same element type holding copies of the
  // elements, its capacity exactly the count; null when none can be made.
  kvlOBJ_REF Clone() const;

  // Checked access (true when an error was raised)
  // Inline: the interpreter's element reads come here.
  bool Get(int32_t index, kvlVAL &out) const {
    if (uint32_t(index) >= uint32_t(values.Length())) return CheckIndex(index);
    if (&out != &values[index]) out.Assign(values[index]);
    return false;
  }
  bool Set(int32_t index, const kvlVAL &value);
  // "can't modify collection while iterating" while an iterator is alive.
  bool CheckNotIterating() const;
  // Script-passed positions: "index %d is out of range, array length %d"
  // unless 0 <= index < Count (CheckIndex) or 0 <= index <= Count
  // (CheckInsertIndex); a range must lie inside the array.
  bool CheckIndex(int32_t index) const;
  bool CheckInsertIndex(int32_t index) const;
  bool CheckRange(int32_t index, int32_t count) const;
  // Live ArrayIterator records over this array.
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
// The array record of a script `this`: raises "null object" for a null or
// disposed object (null is then returned).
kvlARRAY *kvlArrayOfSelf(kvlOBJECT *self);
// The element's address; no check.
inline kvlVAL *kvlArrayAt(kvlARRAY *array, int32_t index) { return array->At(index); }
