// Script dictionaries: kvlDICT, the native part of every object of the
// built-in `dict` class (string keys to kvlVAL values and a count of live
// iterators), and the operations engine bindings use to build and read them.
#pragma once

#include <cstdint>

#include "common/ds/ds_hash_map.h"
#include "common/ds/ds_string.h"
#include "kvl/runtime/kvl_object.h"
#include "kvl/runtime/kvl_value.h"

/*
 * kvlDICT
 *
 * The entries live in a dsHASH_MAP, so the order of a dictionary (Keys,
 * iterators, Clone) is the bucket order: buckets by index, each chain from
 * its head. Set links a new key at the head of its chain, Add and Insert at
 * the tail; a rehash relinks every node. Keys compare byte for byte, so
 * letter case matters. The value type is the owning object's generic
 * argument. The record operations do not test the iterator count: the
 * natives and the interpreter's instructions call CheckNotIterating first.
 */
class kvlDICT : public kvlNATIVE_HOST {
public:
  typedef dsHASH_MAP<dsSTRING, kvlVAL> MAP;

  explicit kvlDICT(kvlOBJECT *ownerObject) : owner(ownerObject) {}
  ~kvlDICT() override = default;
  // 8 bytes per bucket slot and 64 per entry.
  int32_t GetExtraMemory() const override;

  // Reading
  int32_t Count() const { return map.Count(); }
  int32_t BucketCount() const { return map.BucketCount(); }
  bool Contains(const dsSTRING &key) const { return map.FindValue(key) != nullptr; }
  // The key's value; the caller tests Contains first.
  kvlVAL *Find(const dsSTRING &key) const { return map.FindValue(key); }
  // The key's value, or the fallback when the key is absent.
  const kvlVAL *GetOr(const dsSTRING &key, const kvlVAL *fallback) const;
  const kvlTYPE_REF &GetElementType() const { return owner->GetElementType(); }
  kvlOBJECT *GetOwner() const { return owner; }
  MAP &GetMap() { return map; }
  const MAP &GetMap() const { return map; }

  // Changing (no iterator test)
  // Finds the key or links it at the head of its chain, then stores a copy.
  void Set(const dsSTRING &key, const kvlVAL &value);
  // Replaces the value of a present key, else links key and value at the
  // tail of the key's chain.
  void Insert(const dsSTRING &key, const kvlVAL &value);
  // False when the key was not there.
  bool Remove(const dsSTRING &key);
  // Every entry and the buckets go; the next insertion makes 17 buckets.
  void Clear() { map.Clear(); }

  // Checked operations (true when an error was raised)
  // "key '%s' is not found in dictionary"
  bool Get(const dsSTRING &key, kvlVAL &out) const;
  // "value with key '%s' already exist in dictionary"; the old value stays.
  bool Add(const dsSTRING &key, const kvlVAL &value);
  // "can't modify collection while iterating" while an iterator is alive.
  bool CheckNotIterating() const;

  // New objects
  // A dict of the same value type with the same bucket count, the entries
  // copied in this dictionary's order, each linked at the head of its chain.
  kvlOBJ_REF Clone() const;
  // An array<string> of the keys in entry order.
  kvlOBJ_REF Keys() const;

  // Live DictIterator records over this dictionary.
  int32_t iterators = 0;

private:
  kvlOBJECT *owner;  // the record lives inside it, so it cannot outlive it
  MAP map;
};

// A new dict object of the value type (through kvlSYSTEM::MakeObj on the
// current system's main context); null when the system has no dict class.
kvlOBJ_REF kvlDictCreate(const kvlTYPE_REF &valueType);
kvlOBJ_REF kvlDictCreateOfType(const kvlTYPE_INFO &valueType);
// The record of a dict object, null for anything else.
kvlDICT *kvlDictFromRef(const kvlOBJ_REF &ref);
// The dict record of a script `this`; raises "null object" when there is none.
kvlDICT *kvlDictOfSelf(kvlOBJECT *self);
// Installs the dict class's native hooks (the script system's start).
void kvlDictInstallHooks(kvlCLASS &dictClass);
