// The native records of the built-in iterator classes: kvlARRAY_ITERATOR
// (ArrayIterator), kvlDICT_ITERATOR (DictIterator) and kvlENUM_ITERATOR
// (EnumIterator).
#pragma once

#include <cstdint>

#include "kvl/runtime/kvl_dict.h"
#include "kvl/runtime/kvl_object.h"

class kvlARRAY;
class kvlCLASS;

/*
 * kvlARRAY_ITERATOR
 *
 * A position in an array it holds a counted reference to. While it holds a
 * live array it keeps that array's iterator count raised by exactly one, so
 * the array refuses changes of its length until the iterator goes.
 */
class kvlARRAY_ITERATOR : public kvlNATIVE_HOST {
public:
  kvlARRAY_ITERATOR() = default;
  kvlARRAY_ITERATOR(const kvlARRAY_ITERATOR &other);
  kvlARRAY_ITERATOR &operator=(const kvlARRAY_ITERATOR &) = delete;
  ~kvlARRAY_ITERATOR() override;

  // Holds the array (releasing the one held), raises its count, index 0.
  void Init(const kvlOBJ_REF &arrayObject);
  // The held array's record, null when none or disposed.
  kvlARRAY *GetArray() const;
  bool IsDone() const;
  // "index %d is out of range, array length %d" when done; else index + 1.
  bool Next();
  // The element at the index, with the array's range error.
  bool Value(kvlVAL &out) const;

  int32_t index = -1;
  kvlOBJ_REF array;

private:
  void Lock(int32_t delta) const;
};

/*
 * kvlDICT_ITERATOR
 *
 * A position {map, node, bucket} in a dictionary it holds a counted
 * reference to; no node means done (or never started). Like the array
 * iterator it keeps the dictionary's iterator count raised while it holds it.
 */
class kvlDICT_ITERATOR : public kvlNATIVE_HOST {
public:
  kvlDICT_ITERATOR() = default;
  kvlDICT_ITERATOR(const kvlDICT_ITERATOR &other);
  kvlDICT_ITERATOR &operator=(const kvlDICT_ITERATOR &) = delete;
  ~kvlDICT_ITERATOR() override;

  // Holds the dictionary, raises its count and stands on its first entry
  // (done at once when it has none).
  void Init(const kvlOBJ_REF &dictObject);
  bool IsDone() const { return pos.node == nullptr; }
  // Each raises its invalid-iterator message when done.
  bool Value(kvlVAL &out) const;
  bool Key(kvlVAL &out) const;
  bool Next();

  kvlDICT::MAP::Position pos;
  kvlOBJ_REF dict;

private:
  void Lock(int32_t delta) const;
};

/*
 * kvlENUM_ITERATOR
 *
 * Two positions in the member list of an enum class: the current member and
 * one past the last. It walks the class's own members in member order and
 * touches no collection.
 */
class kvlENUM_ITERATOR : public kvlNATIVE_HOST {
public:
  // Stands on the first own member of the enum class (nothing for no class).
  void Init(const kvlCLASS *enumClass);
  bool IsDone() const { return current >= end; }
  bool Value(kvlVAL &out) const;
  bool Key(kvlVAL &out) const;
  bool Next();

  const kvlCLASS *cls = nullptr;
  int32_t current = 0;
  int32_t end = 0;
};

// Installs the native hooks of the three iterator classes.
void kvlArrayIteratorInstallHooks(kvlCLASS &cls);
void kvlDictIteratorInstallHooks(kvlCLASS &cls);
void kvlEnumIteratorInstallHooks(kvlCLASS &cls);
