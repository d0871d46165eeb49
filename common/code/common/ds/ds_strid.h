// String ids: every distinct text is stored once for the life of the process
// and a dsSTRID is the address of that stored copy, so ids are equal exactly
// when their texts are equal, and copying, comparing or hashing one costs a
// pointer. Configuration keys, log channels, member, property, section and
// object names are held as ids.
#pragma once

#include <cstdint>

#include "common/ds/ds_hash.h"
#include "common/ds/ds_string_ref.h"

class dsSTRING;

/*
  dsSTRID: the canonical text pointer of an interned text. The default id is
  the empty id (the id of ""). Ids never change and are read without a lock.
*/
class dsSTRID {
public:
  dsSTRID();
  const char *CStr() const { return m_text; }
  bool EqualsCStr(const char *text) const;
  bool EqualsStr(const dsSTRING &text) const;
  // False only for the empty id.
  bool IsSet() const;
  // True for the empty id and for any id whose text is empty.
  bool IsEmpty() const { return m_text[0] == 0; }
  bool operator==(const dsSTRID &o) const { return m_text == o.m_text; }
  bool operator!=(const dsSTRID &o) const { return m_text != o.m_text; }

  // Only the table makes ids from canonical pointers.
  static dsSTRID FromCanonical(const char *canonical) { return dsSTRID(canonical); }

private:
  explicit dsSTRID(const char *canonical) : m_text(canonical) {}
  const char *m_text;
};

// Maps keyed by ids hash the pointer, never the text.
inline uint32_t dsHashKey(const dsSTRID &id) { return dsHashKey(id.CStr()); }

// An id from a text: the empty id at once for an empty text, else the
// interned id, or with findOnly the id of an existing text (the empty id
// when the text was never interned).
dsSTRID dsStrIdFromCStr(const char *text, bool findOnly = false);
dsSTRID dsStrIdFromRef(const dsSTRING_REF &text, bool findOnly = false);

class dsSTRID_TABLE;
// The process's table, created on first use and never destroyed.
dsSTRID_TABLE &dsGetStrIdTable();
