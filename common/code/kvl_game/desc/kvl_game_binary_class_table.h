// gsKVL_BINARY_CLASS_TABLE: the class tables at the head of a binary
// description file. Per script class they give the member indices whose
// payloads follow in each description of the class, in stream order, and the
// positions of the description's default-flag bytes.
#pragma once

#include <cstdint>

#include "common/ds/ds_array.h"
#include "common/ds/ds_hash_map.h"
#include "common/ds/ds_strid.h"

class apSTREAM;

/*
 * gsKVL_BINARY_CLASS_TABLE
 *
 * Two maps keyed by the interned class name (the id's pointer, mixed with
 * MurmurHash3's 64-bit finalizer). The file gives every count and position,
 * so nothing read is trusted: counts must fit the data that is left, and the
 * lookups that hand indices and positions to the description reader check
 * them against the class and the description they are used on.
 */
class gsKVL_BINARY_CLASS_TABLE {
public:
  gsKVL_BINARY_CLASS_TABLE() = default;
  gsKVL_BINARY_CLASS_TABLE(const gsKVL_BINARY_CLASS_TABLE &) = delete;
  gsKVL_BINARY_CLASS_TABLE &operator=(const gsKVL_BINARY_CLASS_TABLE &) = delete;

  // Reads the block: u32 class count; per class a name (u32 length, then the
  // characters), u32 count and that many u32 member indices, u32 count and
  // that many u32 flag positions. A class listed twice keeps its later lists.
  // On damaged data (a count or length larger than what is left, a cut
  // stream) the table is emptied, the reason logged on "kvl/desc" and false
  // returned.
  bool Read(apSTREAM &stream);
  // Empties both maps.
  void Clear();

  // Lookups: the class's list, or null when the table does not list it.
  const dsARRAY<uint32_t> *FindMemberOrder(dsSTRID className) const { return memberOrder.FindValue(className); }
  const dsARRAY<uint32_t> *FindFlagPositions(dsSTRID className) const {
    return flagPositions.FindValue(className);
  }
  int32_t GetClassCount() const { return memberOrder.Count(); }

  // Checked lookups for the description reader. The member order of the class
  // when every index is below memberCount; false (logged) when one is not or
  // the class is not listed.
  bool GetMemberOrder(dsSTRID className, int32_t memberCount, const dsARRAY<uint32_t> **out) const;
  // The description's default flags: its flag bytes taken at the class's
  // positions, in list order. False (logged, out emptied) when a position
  // lies outside the description's flagByteCount bytes or the class is not
  // listed.
  bool GatherDefaultFlags(dsSTRID className, const uint8_t *flagBytes, int32_t flagByteCount,
                          dsARRAY<uint8_t> &out) const;

private:
  dsHASH_MAP<dsSTRID, dsARRAY<uint32_t>> memberOrder;
  dsHASH_MAP<dsSTRID, dsARRAY<uint32_t>> flagPositions;
};

// The table of the binary description load in progress (null outside one).
void gsKvlInstallBinaryClassTable(const gsKVL_BINARY_CLASS_TABLE *table);
const gsKVL_BINARY_CLASS_TABLE *gsKvlGetBinaryClassTable();
