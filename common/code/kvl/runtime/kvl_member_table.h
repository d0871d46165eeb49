// Member tables: how a native class lists, by name hash, the events, native
// functions and native variables it gives scripts, and receives the member
// index the script class assigned to each. A binder derives from
// kvlMEMBER_TABLE, keeps one int32 slot per member and adds one entry per slot.
#pragma once

#include <cstdint>

#include "common/ds/ds_array.h"
#include "kvl/runtime/kvl_class.h"

class kvlMEMBER_TABLE;

/*
 * kvlMEMBER_ENTRY: one member to bind. Entries refer to their slot by its byte
 * offset inside the binder, so one entry type serves every binder class.
 */
class kvlMEMBER_ENTRY {
public:
  virtual ~kvlMEMBER_ENTRY() = default;
  virtual bool Bind(kvlMEMBER_TABLE &binder, kvlCLASS &scriptClass) = 0;
};

class kvlMEMBER_EVENT : public kvlMEMBER_ENTRY {
public:
  kvlMEMBER_EVENT(uint32_t hash, int32_t slotOffset) : hash(hash), slotOffset(slotOffset) {}
  bool Bind(kvlMEMBER_TABLE &binder, kvlCLASS &scriptClass) override;

  uint32_t hash;
  int32_t slotOffset;
};

class kvlMEMBER_FUNCTION : public kvlMEMBER_ENTRY {
public:
  kvlMEMBER_FUNCTION(uint32_t hash, kvlNATIVE_THUNK thunk, kvlSIGNATURE_CHECKER checker, int32_t slotOffset)
      : hash(hash), thunk(thunk), checker(checker), slotOffset(slotOffset) {}
  bool Bind(kvlMEMBER_TABLE &binder, kvlCLASS &scriptClass) override;

  uint32_t hash;
  kvlNATIVE_THUNK thunk;
  kvlSIGNATURE_CHECKER checker;
  int32_t slotOffset;
};

class kvlMEMBER_VAR : public kvlMEMBER_ENTRY {
public:
  kvlMEMBER_VAR(uint32_t hash, kvlNATIVE_GETTER getter, kvlNATIVE_SETTER setter, int32_t flags, int32_t slotOffset)
      : hash(hash), getter(getter), setter(setter), flags(flags), slotOffset(slotOffset) {}
  bool Bind(kvlMEMBER_TABLE &binder, kvlCLASS &scriptClass) override;

  uint32_t hash;
  kvlNATIVE_GETTER getter;
  kvlNATIVE_SETTER setter;
  int32_t flags;  // bits 0 and 1 reach the script variable
  int32_t slotOffset;
};

/*
 * kvlMEMBER_TABLE: the owned entries of a binder, in the order they were added.
 */
class kvlMEMBER_TABLE {
public:
  kvlMEMBER_TABLE() = default;
  virtual ~kvlMEMBER_TABLE();
  kvlMEMBER_TABLE(const kvlMEMBER_TABLE &) = delete;
  kvlMEMBER_TABLE &operator=(const kvlMEMBER_TABLE &) = delete;

  void AddEvent(uint32_t hash, int32_t slotOffset);
  void AddFunction(uint32_t hash, kvlNATIVE_THUNK thunk, kvlSIGNATURE_CHECKER checker, int32_t slotOffset);
  void AddVar(uint32_t hash, kvlNATIVE_GETTER getter, kvlNATIVE_SETTER setter, int32_t flags, int32_t slotOffset);

  // The byte offset of one of the binder's slots, for the Add calls.
  int32_t SlotOffset(const int32_t &slot) const {
    return int32_t(reinterpret_cast<const char *>(&slot) - reinterpret_cast<const char *>(this));
  }
  int32_t *SlotAt(int32_t offset) { return reinterpret_cast<int32_t *>(reinterpret_cast<char *>(this) + offset); }

  int32_t EntryCount() const { return entries.Length(); }
  kvlMEMBER_ENTRY *Entry(int32_t i) const { return entries[i]; }

private:
  void Append(kvlMEMBER_ENTRY *entry);

  dsARRAY<kvlMEMBER_ENTRY *> entries;
};

// Binds every entry in order (all of them, even after a failure), then checks
// the class for natives left unbound; true only when every entry bound.
bool kvlBindMemberTable(kvlMEMBER_TABLE &table, kvlCLASS &scriptClass);
